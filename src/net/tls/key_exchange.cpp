#include "net/tls/key_exchange.h"

#include <algorithm>

#include "core/log_base.h"
#include "net/tls/wire_writer.h"
#include "platform/entropy.h"

namespace vantrel::tls {
namespace {

constexpr uint8_t kNamedCurve = 3;
constexpr size_t kRsaPremasterSize = 48;
constexpr size_t kVersionSize = 2;
constexpr int kServerDhGroup = 14;
constexpr int kServerDhExponentBits = 2048;
/// Beyond this an exponentiation would keep the client busy for minutes.
constexpr size_t kMaxDhBits = 16384;
constexpr NamedGroup kServerGroups[] = {NamedGroup::Secp256r1, NamedGroup::Secp384r1, NamedGroup::Secp521r1,
                                        NamedGroup::Secp256k1};

DataBuffer randomPremaster(Version version) {
    DataBuffer premaster = secretBuffer();
    premaster.appendUint16_be(static_cast<uint16_t>(version));
    fillRandom(premaster.extend(kRsaPremasterSize - kVersionSize));
    return premaster;
}

/// Without leading zeros (RFC 5246 section 8.1.2).
DataBuffer dhPremaster(const mp_int& secret) {
    DataBuffer premaster = secret.toBytes();
    premaster.setSecure();
    return premaster;
}

DigestValue composeVerifyData(HashId hash, const LegacyKeySchedule& session, ByteView parameters) {
    return handshakeHash(hash, {session.clientRandom, session.serverRandom, parameters});
}

bool readEcdheParameters(ByteReader& in, TlsServerKeyExchange& exchange, LogBase& log) {
    LogContextExitor context(log, "processEcDheKx");
    if (in.u8() != kNamedCurve) return log.fail("Unsupported curve type.");
    exchange.group = NamedGroup{in.u16()};
    if (!isClientGroup(exchange.group)) {
        log.LogDataLong("namedCurve", static_cast<int>(exchange.group));
        return log.fail("Unsupported named curve.");
    }
    exchange.publicValue.assign(in.prefixed8());
    trace(log, "namedCurve", groupName(exchange.group));
    trace(log, "ecPointLen", exchange.publicValue.size());
    return true;
}

void readDheParameters(ByteReader& in, TlsServerKeyExchange& exchange, LogBase& log) {
    const auto readNumber = [&](const std::string& name) {
        const ByteView number = in.prefixed16();
        trace(log, name + "_len", number.size());
        if (log.verboseTls()) log.LogDataHex(name, number);
        return number;
    };
    exchange.p = mp_int::fromBytes(readNumber("dh_p"));
    exchange.g = mp_int::fromBytes(readNumber("dh_g"));
    exchange.publicValue.assign(readNumber("dh_Ys"));
}

bool keyFitsScheme(const _vnPublicKey& key, SignatureScheme scheme, LogBase& log) {
    if (scheme.signatureCode == 0 || scheme.keyType() == key.getKeyType()) return true;
    switch (scheme.keyType()) {
        case KeyType::Rsa: return log.fail("Unable to parse RSA public key.");
        case KeyType::Dsa: return log.fail("Unable to parse DSA public key.");
        case KeyType::Ecc: return log.fail("Unable to parse ECC public key.");
        default:
            log.LogError("Unsupported kex signature algorithm.");
            log.LogDataLong("sigAlg", scheme.signatureCode);
            return false;
    }
}

std::optional<TlsClientKeyExchange> buildClientKeyExchangeDh(const TlsServerKeyExchange& exchange, LogBase& log) {
    LogContextExitor context(log, "buildClientKeyExchangeDh");
    if (exchange.p.bitCount() > kMaxDhBits) return log.fail("The server's Diffie-Hellman group is too large.");
    VantrelDh dh;
    const auto exponentBits = static_cast<int>(8 * exchange.publicValue.size());
    if (!dh.setPG(exchange.p, exchange.g) || !dh.create_E(exponentBits, log)) return std::nullopt;
    const auto secret = dh.find_K(mp_int::fromBytes(exchange.publicValue), log);
    if (!secret) return std::nullopt;
    WireWriter out;
    out.prefixed16(dh.E().toBytes());
    return TlsClientKeyExchange{out.take(), dhPremaster(*secret)};
}

std::optional<TlsClientKeyExchange> buildClientKeyExchangeECDHE(const TlsServerKeyExchange& exchange, LogBase& log) {
    LogContextExitor context(log, "buildClientKeyExchangeECDHE");
    const KeyShare share(exchange.group);
    auto secret = share.sharedSecret(exchange.publicValue, log);
    if (!secret) {
        if (exchange.group != NamedGroup::X25519) return log.fail("Failed to load server's ECDH public key.");
        const bool rightSize = exchange.publicValue.size() == share.publicKey().size();
        return log.fail(rightSize ? "Invalid shared secret." : "Server's x25519 public key is missing or not valid.");
    }
    WireWriter out;
    out.prefixed8(share.publicKey());
    return TlsClientKeyExchange{out.take(), std::move(*secret)};
}

}  // namespace

std::optional<TlsServerKeyExchange> processServerKeyExchange(ByteView body, const LegacyKeySchedule& session,
                                                             LogBase& log) {
    LogContextExitor context(log, "processServerKeyExchange");
    if (body.size() < 3) return log.fail("Invalid ServerKeyExchange message");
    TlsServerKeyExchange exchange;
    ByteReader in(body);
    if (session.suite->isEcdhe()) {
        if (!readEcdheParameters(in, exchange, log)) return std::nullopt;
    } else if (session.suite->isDhe()) {
        readDheParameters(in, exchange, log);
    } else {
        return log.fail("Unexpected ServerKeyExchange message.");
    }
    exchange.signedParameters.assign(body.first(body.size() - in.remaining()));

    const size_t signatureHeaderSize = session.version == Version::Tls12 ? 4 : 2;
    if (in.remaining() < signatureHeaderSize) return log.fail("ServerKeyExchange message too short");
    exchange.signature = DigitallySigned::read(in, session.version);
    if (!in.finished()) {
        log.LogError(session.suite->isEcdhe() ? "Invalid ECDHE signature length." : "Invalid signature length.");
        log.LogDataLong("msgLen", body.size());
        return std::nullopt;
    }
    trace(log, "selectHashAlg", exchange.signature.scheme.hashCode);
    trace(log, "selectSignAlg", exchange.signature.scheme.signatureCode);
    trace(log, "signatureLen", exchange.signature.signature.size());
    return exchange;
}

bool verifyServerKeyExchange(const TlsServerKeyExchange& exchange, const LegacyKeySchedule& session,
                             const _vnPublicKey& serverKey, int minRsaKeySize, LogBase& log) {
    LogContextExitor context(log, "verifyServerKeyExchange");
    const HashId hash = exchange.signature.hash(session.version);
    if (hash == HashId::None) {
        log.LogError("Unsupported server key exchange hash algorithm");
        log.LogDataLong("hashAlg", exchange.signature.scheme.hashCode);
        return false;
    }
    if (!keyFitsScheme(serverKey, exchange.signature.scheme, log)) return false;
    if (!checkRsaKeySize(serverKey, minRsaKeySize, log)) return false;

    const DigestValue digest = composeVerifyData(hash, session, exchange.signedParameters);
    const SignatureCheck check = verifyDigest(serverKey, exchange.signature, session.version, digest, log);
    if (check == SignatureCheck::Unusable)
        return log.fail("Failed to verify server key exchange signature with server certificate's public key.");
    if (check != SignatureCheck::Valid) return log.fail("Server key exchange signature was not valid.");
    trace(log, "ServerKeyExchange signature is valid.");
    return true;
}

std::optional<TlsClientKeyExchange> buildClientKeyExchangeRsa(const _vnPublicKey& serverKey, Version offered,
                                                              Version negotiated, int minRsaKeySize, LogBase& log) {
    LogContextExitor context(log, "buildClientKeyExchangeRsa");
    if (!serverKey.isRsa()) return log.fail("Expected an RSA key here..");
    if (!checkRsaKeySize(serverKey, minRsaKeySize, log)) return log.fail("RSA key size is not correct.");
    DataBuffer premaster = randomPremaster(offered);
    const auto encrypted = serverKey.encrypt(premaster, {}, log);
    if (!encrypted) return log.fail("Failed to encrypt with server certificate's public key.");
    trace(log, "Encrypted pre-master secret with server certificate RSA public key is OK.");
    WireWriter out;
    negotiated == Version::Ssl30 ? out.bytes(*encrypted) : out.prefixed16(*encrypted);
    return TlsClientKeyExchange{out.take(), std::move(premaster)};
}

std::optional<TlsClientKeyExchange> buildClientKeyExchangeEphemeral(const TlsServerKeyExchange& exchange,
                                                                    LogBase& log) {
    if (exchange.group == NamedGroup::None) return buildClientKeyExchangeDh(exchange, log);
    return buildClientKeyExchangeECDHE(exchange, log);
}

bool ServerKeyAgreement::sharesGroup() const {
    return std::ranges::find_first_of(kServerGroups, hello_.groups) != std::end(kServerGroups);
}

std::optional<DataBuffer> ServerKeyAgreement::buildServerKeyExchange(HashId hash, int minRsaKeySize, LogBase& log) {
    const bool isEcdhe = session_.suite->isEcdhe();
    LogContextExitor context(log, isEcdhe ? "addServerEcDheEx" : "addServerDheEx");
    WireWriter out;
    if (!(isEcdhe ? addServerEcDheEx(out, log) : addServerDheEx(out, log))) return std::nullopt;
    DataBuffer body = out.take();

    if (!privateKey_.canSign()) return log.fail("Failed to get the server certificate private key.");
    if (!privateKey_.isRsa()) return log.fail("Non-RSA keys not supported.");
    if (!checkRsaKeySize(privateKey_, minRsaKeySize, log)) return std::nullopt;
    const auto signature = signDigest(privateKey_, hash, composeVerifyData(hash, session_, body), log);
    if (!signature) return std::nullopt;
    WireWriter trailer;
    signature->write(trailer, session_.version);
    body.append(trailer.take());
    trace(log, "ServerKeyExchangeSize", body.size());
    return body;
}

bool ServerKeyAgreement::addServerEcDheEx(WireWriter& out, LogBase& log) {
    const auto group = std::ranges::find_first_of(kServerGroups, hello_.groups);
    if (group == std::end(kServerGroups))
        return log.fail("Client does not support any ECC curves supported by this server.");
    trace(log, "namedCurve", groupName(*group));
    ecdh_.emplace(*group);
    out.u8(kNamedCurve);
    out.u16(*group);
    out.prefixed8(ecdh_->publicKey());
    return true;
}

bool ServerKeyAgreement::addServerDheEx(WireWriter& out, LogBase& log) {
    dh_.useKnownPrime(kServerDhGroup);
    if (!dh_.create_E(kServerDhExponentBits, log)) return false;
    trace(log, "e_numBytes", dh_.E().byteCount());
    for (const mp_int* number : {&dh_.p(), &dh_.g(), &dh_.E()}) out.prefixed16(number->toBytes());
    return true;
}

std::optional<ByteView> ServerKeyAgreement::processClientKeyExchange(ByteView body, LogBase& log) const {
    LogContextExitor context(log, "processClientKeyExchange");
    if (body.size() < 2) return log.fail("Zero-length ClientKeyExchange message");
    trace(log, "ClientKeyExchangeMsgLen", body.size());
    if (session_.version == Version::Ssl30 && session_.suite->keyExchange == KeyExchange::Rsa) return body;
    ByteReader in(body);
    const ByteView exchangeKeys = session_.suite->isEcdhe() ? in.prefixed8() : in.prefixed16();
    if (!in.finished()) return log.fail("Invalid length in the ClientKeyExchange message.");
    // dh_Yc and the point have at least one byte (RFC 5246 section 7.4.7.2, RFC 8422 section 5.4); an empty
    // encrypted secret fails later, at the Finished, as any other bad one does.
    if (exchangeKeys.empty() && session_.suite->keyExchange != KeyExchange::Rsa)
        return log.fail("The ClientKeyExchange holds no public value.");
    trace(log, "exchangeKeysLen", exchangeKeys.size());
    return exchangeKeys;
}

bool ServerKeyAgreement::checkClientPublicValue(ByteView exchangeKeys, LogBase& log) const {
    constexpr uint8_t kUncompressedPoint = 4;
    if (session_.suite->isDhe()) {
        const mp_int value = mp_int::fromBytes(exchangeKeys);
        if (exchangeKeys.size() <= dh_.p().byteCount() && value > 1 && value < dh_.p() - 1) return true;
        return log.fail("The client's Diffie-Hellman value is out of range.");
    }
    if (!ecdh_) return true;
    const bool rightSize = exchangeKeys.size() == ecdh_->publicKey().size();
    if (rightSize && (ecdh_->group() == NamedGroup::X25519 || exchangeKeys[0] == kUncompressedPoint)) return true;
    return log.fail("The client's ECDH public key is not an uncompressed point of the curve.");
}

std::optional<DataBuffer> ServerKeyAgreement::premasterSecret(ByteView exchangeKeys, LogBase& log) const {
    if (session_.suite->isDhe()) {
        const auto secret = dh_.find_K(mp_int::fromBytes(exchangeKeys), log);
        return secret ? dhPremaster(*secret) : randomPremaster(hello_.version);
    }
    if (ecdh_) return ecdh_->sharedSecret(exchangeKeys, log);
    if (!privateKey_.canSign()) return log.fail("Server certificate does not have a private key.");
    if (!privateKey_.isRsa()) return log.fail("Failed to parse RSA DER key.");
    return decryptPremaster(exchangeKeys, log);
}

/// Whatever is wrong with the block, the handshake goes on with a random secret and fails at the Finished, so that the
/// client learns nothing about the plaintext (RFC 5246 section 7.4.7.1). For the same reason nothing branches on it.
DataBuffer ServerKeyAgreement::decryptPremaster(ByteView encrypted, LogBase& log) const {
    trace(log, "Decrypting encrypted pre-master secret...");
    trace(log, "EncryptedPreMasterSecretLen", encrypted.size());
    DataBuffer premaster = randomPremaster(hello_.version);
    // A token or card strips the padding by itself.
    const bool padded = privateKey_.isPrivateKey();
    auto block = privateKey_.decrypt(encrypted, {.raw = padded}, log);
    if (!block || block->size() < kRsaPremasterSize + (padded ? kVersionSize + 1 : 0)) {
        log.LogError("Failed to decrypt premaster secret, but proceeding as described in section 7.4.7.1 of RFC 5256.");
        return premaster;
    }
    block->setSecure();
    const ByteView padding = block->view().first(block->size() - kRsaPremasterSize);
    const ByteView candidate = block->view().last(kRsaPremasterSize);
    unsigned valid = loadBe16(candidate.data()) == loadBe16(premaster.data());
    if (padded) {
        valid &= loadBe16(padding.data()) == static_cast<uint8_t>(Pkcs1::BlockType::Encryption);
        valid &= padding.back() == 0;
        for (size_t i = 2; i + 1 < padding.size(); ++i) valid &= padding[i] != 0;
    } else {
        valid &= padding.empty();
    }
    const auto mask = static_cast<uint8_t>(0 - valid);
    for (size_t i = 0; i < kRsaPremasterSize; ++i) premaster[i] ^= (premaster[i] ^ candidate[i]) & mask;
    return premaster;
}

}  // namespace vantrel::tls
