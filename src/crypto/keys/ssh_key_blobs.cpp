#include "crypto/keys/ssh_key_blobs.h"

#include "core/ascii.h"
#include "core/hex.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/ecc_formats.h"
#include "crypto/keys/ed25519_formats.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/pubkey/ed25519/ed25519.h"

namespace vantrel {
namespace {

using namespace SshMessage;

constexpr std::string_view kRsaType = "ssh-rsa";
constexpr std::string_view kDsaType = "ssh-dss";
constexpr std::string_view kEd25519Type = "ssh-ed25519";
constexpr std::string_view kParseFailure = "Parse failure.";
constexpr size_t kSeedBytes = _vnEd25519::kKeyBytes;

void packNumbers(std::initializer_list<mp_int> numbers, DataBuffer& out) {
    for (const mp_int& number : numbers) pack_bignum(number, out);
}

void packEccPublic(const _vnEccKey& key, std::string_view curveId, DataBuffer& out) {
    pack_string("ecdsa-sha2-" + std::string(curveId), out);
    pack_string(curveId, out);
    pack_binString(key.exportPubKeyPoint(), out);
}

std::string_view nistCurveOfSize(size_t bits) {
    if (bits <= 256) return "nistp256";
    return bits <= 384 ? "nistp384" : "nistp521";
}

// For a container that is not empty.
void packPublic(const _vnPublicKey& key, DataBuffer& out) {
    if (const rsa_key* rsa = key.rsa()) {
        pack_string(kRsaType, out);
        packNumbers({rsa->e, rsa->n}, out);
    } else if (const dsa_key* dsa = key.dsa()) {
        pack_string(kDsaType, out);
        packNumbers({dsa->p, dsa->q, dsa->g, dsa->y}, out);
    } else if (const _vnEccKey* ecc = key.ecc()) {
        packEccPublic(*ecc, nistCurveOfSize(ecc->curve->numBits()), out);
    } else {
        pack_string(kEd25519Type, out);
        pack_binString(key.ed25519()->publicKey, out);
    }
}

bool requirePrivate(const _vnPublicKey& key, LogBase& log) {
    if (key.isEmpty()) return log.fail("Must be a DSA, Ed25519, ECDSA, or RSA key...");
    return key.isPrivateKey() || log.fail(kNotPrivateKey);
}

KeyType readKeyType(SshReader& in, LogBase& log) {
    const std::string_view name = in.parseString();
    if (!in.ok()) {
        log.LogError(kParseFailure);
        return KeyType::None;
    }
    log.LogData("keyType", name);
    if (containsSubstringNoCase(name, "rsa")) return KeyType::Rsa;
    if (name.starts_with("ecdsa-")) return KeyType::Ecc;
    return name == kEd25519Type ? KeyType::Ed25519 : KeyType::Dsa;
}

bool readNumbers(SshReader& in, std::initializer_list<mp_int*> targets, LogBase& log) {
    for (mp_int* target : targets) *target = in.parseMpInt(log);
    return in.ok();
}

std::optional<rsa_key> readRsaPublic(SshReader& in, LogBase& log) {
    rsa_key key;
    return readNumbers(in, {&key.e, &key.n}, log) ? std::optional(key) : std::nullopt;
}

std::optional<dsa_key> readDsaPublic(SshReader& in, LogBase& log) {
    dsa_key key;
    return readNumbers(in, {&key.p, &key.q, &key.g, &key.y}, log) ? std::optional(key) : std::nullopt;
}

std::optional<_vnEccKey> readEccPublic(SshReader& in, const _vnEccCurve* curve, LogBase& log) {
    const std::string_view curveId = in.parseString();
    if (!in.ok()) return log.fail("Failed to parse PuTTY key type.");
    log.LogData("puttyKeyType", curveId);
    const ByteView point = in.parseBinaryString(log);
    return in.ok() ? loadSshPubKey(curve ? curve->name : curveId, point, log) : std::nullopt;
}

std::optional<_vnEd25519> readEd25519Public(SshReader& in, LogBase& log) {
    auto key = ed25519PublicKey(in.parseBinaryString(log));
    if (!key) log.LogError("ed25519 public key size not equal to 32.");
    return key;
}

bool readPublic(KeyType type, SshReader& in, const _vnEccCurve* curve, _vnPublicKey& key, LogBase& log) {
    switch (type) {
        case KeyType::Rsa: return key.adopt(readRsaPublic(in, log));
        case KeyType::Dsa: return key.adopt(readDsaPublic(in, log));
        case KeyType::Ecc: return key.adopt(readEccPublic(in, curve, log));
        case KeyType::Ed25519: return key.adopt(readEd25519Public(in, log));
        case KeyType::None: break;
    }
    key.clearPublicKey();
    return false;
}

std::optional<rsa_key> completed(const rsa_key& key) {
    return Rsa2::keyFromPrimesAndD(key.p, key.q, key.e, key.d, key.qInv);
}

std::optional<_vnEd25519> readSeed(SshReader& in, LogBase& log) {
    const ByteView secret = in.parseBinaryString(log);
    auto key = Ed25519::genKeyPair(secret.size() == 2 * kSeedBytes ? secret.first(kSeedBytes) : secret);
    if (key) return key;
    log.LogDataLong("ed25519_priv_key_size", secret.size());
    return log.fail("ed25519 private key size not equal to 32.");
}

// Completes the public key in the container. But for RSA, PuTTY and OpenSSH store the same.
bool readPrivate(SshReader& in, _vnPublicKey& key, LogBase& log) {
    if (key.isEd25519()) return key.adopt(readSeed(in, log));
    if (key.isRsa()) {
        rsa_key rsa = *key.rsa();
        return key.adopt(readNumbers(in, {&rsa.d, &rsa.p, &rsa.q, &rsa.qInv}, log) ? completed(rsa) : std::nullopt);
    }
    const mp_int secret = in.parseMpInt(log);
    if (!in.ok()) {
        key.clearPublicKey();
        return log.fail("Failed to parse private key mp_int");
    }
    if (key.isEcc()) return key.adopt(withPrivateScalar(*key.ecc(), secret, log));
    dsa_key dsa = *key.dsa();
    dsa.x = secret;
    dsa.isPrivate = true;
    key.setKey(std::move(dsa));
    return true;
}

bool readPublicBlob(ByteView blob, const _vnEccCurve* curve, _vnPublicKey& key, LogBase& log) {
    SshReader in(blob);
    const KeyType type = readKeyType(in, log);
    if (type == KeyType::None) log.LogDataHex("pubKeyBlob", blob);
    return readPublic(type, in, curve, key, log);
}

}  // namespace

std::string_view sshCurveId(const _vnEccCurve& curve) {
    constexpr std::pair<std::string_view, std::string_view> kIdentifiers[] = {
        {"secp224r1", "nistp224"}, {"secp384r1", "nistp384"}, {"secp521r1", "nistp521"}, {"secp256k1", "nistk256"}};
    for (const auto& [name, identifier] : kIdentifiers) {
        if (curve.name == name) return identifier;
    }
    return "nistp256";
}

DataBuffer toSshPublicKeyBlob(const _vnEccKey& key) {
    DataBuffer blob;
    packEccPublic(key, sshCurveId(*key.curve), blob);
    return blob;
}

std::string sshFingerprint(const _vnPublicKey& key) {
    if (key.isEmpty()) return {};
    DataBuffer blob;
    if (key.isEcc()) {
        blob = toSshPublicKeyBlob(*key.ecc());
    } else {
        packPublic(key, blob);
    }
    // An Ed25519 key has no size in the text: two spaces stand between the name and the digest.
    const std::string size = key.isEd25519() ? std::string() : std::to_string(key.getBitLength());
    std::string text = std::string(SshReader(blob).parseString()) + ' ' + size + ' ';
    hexEncodeBytes(_vnHash::hashBytes(blob, HashId::Md5), true, text);
    return lowerAscii(text);
}

bool SshMessage::keyToPublicKeyBlob(const _vnPublicKey& key, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "keyToPublicKeyBlob");
    if (key.isEmpty()) return log.fail("Must be a DSA, Ed25519, ECDSA, or RSA key.");
    packPublic(key, out);
    return true;
}

bool SshMessage::keyToPuttyPrivateKeyBlob(const _vnPublicKey& key, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "keyToPuttyPrivateKeyBlob");
    if (!requirePrivate(key, log)) return false;
    out.setSecure();
    if (const rsa_key* rsa = key.rsa()) packNumbers({rsa->d, rsa->p, rsa->q, rsa->qInv}, out);
    if (key.isDsa()) pack_bignum(key.dsa()->x, out);
    if (key.isEcc()) pack_bignum(key.ecc()->d, out);
    if (key.isEd25519()) pack_binString(key.ed25519()->privateKey, out);
    return true;
}

bool SshMessage::openSshKeyToPrivateKeyBlob(const _vnPublicKey& key, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "openSshKeyToPrivateKeyBlob");
    if (!requirePrivate(key, log)) return false;
    out.setSecure();
    if (const rsa_key* rsa = key.rsa()) {
        pack_string(kRsaType, out);
        packNumbers({rsa->n, rsa->e, rsa->d, rsa->qInv, rsa->p, rsa->q}, out);
        return true;
    }
    packPublic(key, out);
    if (!key.isEd25519()) return keyToPuttyPrivateKeyBlob(key, out, log);
    pack_uint32(2 * kSeedBytes, out);
    out.append(key.ed25519()->privateKey);
    out.append(key.ed25519()->publicKey);
    return true;
}

bool SshMessage::publicKeyBlobToKey(ByteView publicBlob, _vnPublicKey& key, LogBase& log) {
    LogContextExitor context(log, "puttyKeyBlobsToKey");
    return readPublicBlob(publicBlob, nullptr, key, log);
}

bool SshMessage::puttyKeyBlobsToKey(ByteView publicBlob, ByteView privateBlob, const _vnEccCurve* curve,
                                    _vnPublicKey& key, LogBase& log) {
    LogContextExitor context(log, "puttyKeyBlobsToKey");
    SshReader in(privateBlob);
    return readPublicBlob(publicBlob, curve, key, log) && readPrivate(in, key, log);
}

bool SshMessage::openSShPrivKeyBlobToKey(ByteView record, _vnPublicKey& key, LogBase& log) {
    LogContextExitor context(log, "openSShPrivKeyBlobToKey");
    SshReader in(record);
    const KeyType type = readKeyType(in, log);
    if (type != KeyType::Rsa) return readPublic(type, in, nullptr, key, log) && readPrivate(in, key, log);
    rsa_key rsa;
    const bool read = readNumbers(in, {&rsa.n, &rsa.e, &rsa.d, &rsa.qInv, &rsa.p, &rsa.q}, log);
    return key.adopt(read ? completed(rsa) : std::nullopt);
}

}  // namespace vantrel
