#include "net/tls/key_derivation.h"

#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"

namespace vantrel::tls {
namespace {

constexpr size_t kVerifyDataSize = 12;
constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;

DataBuffer ssl3Pad(HashId hash, uint8_t value) {
    DataBuffer pad;
    pad.appendCharN(value, hash == HashId::Md5 ? 48 : 40);
    return pad;
}

DigestValue ssl3OuterHash(HashId hash, ByteView key, ByteView innerHash) {
    return _vnHash::hashBufferSet({key, ssl3Pad(hash, kOuterPad), innerHash}, hash);
}

DigestValue joined(const DigestValue& first, const DigestValue& second) {
    DigestValue both(first.size() + second.size());
    copyBytes(both.data(), first);
    copyBytes(both.data() + first.size(), second);
    return both;
}

/// XORs P_hash (RFC 5246 section 5) into `out`.
void addPHash(HashId hash, ByteView secret, ByteView label, ByteView seed, MutableByteView out) {
    Hmac hmac(hash, secret);
    DigestValue chain = hmac.doHmacSet({label, seed});
    while (!out.empty()) {
        const DigestValue block = hmac.doHmacSet({chain, label, seed});
        const size_t count = std::min(block.size(), out.size());
        for (size_t i = 0; i < count; ++i) out[i] ^= block[i];
        out = out.subspan(count);
        chain = hmac.doHmacSet({chain});
    }
}

/// RFC 6101 section 6.2.2: one block for each of "A", "BB", "CCC" and so on.
DataBuffer ssl3Expand(ByteView secret, ByteView seed, size_t size) {
    DataBuffer out = secretBuffer();
    for (size_t round = 0; out.size() < size; ++round) {
        const std::string letters(round + 1, static_cast<char>('A' + round));
        const DigestValue inner = _vnHash::hashBufferSet({asBytes(letters), secret, seed}, HashId::Sha1);
        out.append(_vnHash::hashBufferSet({secret, inner}, HashId::Md5));
    }
    out.truncate(size);
    return out;
}

}  // namespace

DigestValue handshakeHash(HashId hash, std::initializer_list<ByteView> pieces) {
    if (hash != HashId::SslShaMd5) return _vnHash::hashBufferSet(pieces, hash);
    return joined(_vnHash::hashBufferSet(pieces, HashId::Md5), _vnHash::hashBufferSet(pieces, HashId::Sha1));
}

DigestValue ssl3Mac(HashId hash, ByteView key, std::initializer_list<ByteView> pieces) {
    Digest inner(hash);
    inner.update(key).update(ssl3Pad(hash, kInnerPad));
    for (const ByteView piece : pieces) inner.update(piece);
    return ssl3OuterHash(hash, key, inner.finalize());
}

void LegacyKeySchedule::computeMasterSecret(ByteView premaster) {
    masterSecret = expand(premaster, "master secret", {clientRandom, serverRandom}, kMasterSecretSize);
}

void LegacyKeySchedule::computeExtendedMasterSecret(ByteView premaster, ByteView transcript) {
    // RFC 7627 section 5.2: the extension means nothing to SSL 3.0, whatever the server echoes.
    if (version == Version::Ssl30) return computeMasterSecret(premaster);
    masterSecret = expand(premaster, "extended master secret", {transcriptHash(transcript)}, kMasterSecretSize);
}

std::unique_ptr<TlsSecurityParams> LegacyKeySchedule::deriveKeys(Role writer) const {
    const size_t blockSize = 2 * (suite->macKeySize() + suite->keySize + suite->fixedIvSize());
    const DataBuffer block = expand(masterSecret, "key expansion", {serverRandom, clientRandom}, blockSize);
    ByteView rest = block;
    // The block consists of pairs, with the client's value first in each.
    const auto takePair = [&](size_t size) {
        const ByteView own = rest.subspan(writer == Role::Client ? 0 : size, size);
        rest = rest.subspan(2 * size);
        return own;
    };
    const TrafficKeys keys{takePair(suite->macKeySize()), takePair(suite->keySize), takePair(suite->fixedIvSize())};
    return TlsSecurityParams::create(*suite, version, keys);
}

DataBuffer LegacyKeySchedule::finishedVerifyData(Role sender, ByteView transcript) const {
    const bool fromClient = sender == Role::Client;
    if (version == Version::Ssl30) return DataBuffer(ssl3HandshakeMac(fromClient ? "CLNT" : "SRVR", transcript));
    const std::string_view label = fromClient ? "client finished" : "server finished";
    return expand(masterSecret, label, {transcriptHash(transcript)}, kVerifyDataSize);
}

DigestValue LegacyKeySchedule::calcCertVerify(HashId hash, ByteView transcript) const {
    if (version == Version::Ssl30) return ssl3HandshakeMac("", transcript);
    return handshakeHash(version == Version::Tls12 ? hash : HashId::SslShaMd5, {transcript});
}

DataBuffer LegacyKeySchedule::expand(ByteView secret, std::string_view label, std::initializer_list<ByteView> seed,
                                     size_t size) const {
    DataBuffer wholeSeed;
    for (const ByteView piece : seed) wholeSeed.append(piece);
    if (version == Version::Ssl30) return ssl3Expand(secret, wholeSeed, size);

    DataBuffer out = secretBuffer();
    out.resize(size);
    if (version == Version::Tls12) {
        addPHash(suite->prfHash, secret, asBytes(label), wholeSeed, out);
    } else {
        const size_t half = (secret.size() + 1) / 2;
        addPHash(HashId::Md5, secret.first(half), asBytes(label), wholeSeed, out);
        addPHash(HashId::Sha1, secret.last(half), asBytes(label), wholeSeed, out);
    }
    return out;
}

DigestValue LegacyKeySchedule::transcriptHash(ByteView transcript) const {
    return handshakeHash(version == Version::Tls12 ? suite->prfHash : HashId::SslShaMd5, {transcript});
}

DigestValue LegacyKeySchedule::ssl3HandshakeMac(std::string_view sender, ByteView transcript) const {
    const auto macWith = [&](HashId hash) {
        const DataBuffer pad = ssl3Pad(hash, kInnerPad);
        const DigestValue inner = _vnHash::hashBufferSet({transcript, asBytes(sender), masterSecret, pad}, hash);
        return ssl3OuterHash(hash, masterSecret, inner);
    };
    return joined(macWith(HashId::Md5), macWith(HashId::Sha1));
}

}  // namespace vantrel::tls
