/*
 * Checks that the server holds the private half of the host key it presented, by verifying its
 * signature over the exchange hash. The negotiated algorithm number selects a key kind; the key
 * blob is parsed and must be of that kind before the matching verifier runs. Each verifier unpacks
 * its own signature layout and prepares the hash as its scheme needs. The fingerprint and the
 * session line go back to the caller.
 */
#include "net/ssh/ssh_host_key.h"

#include "core/log_base.h"
#include "crypto/hash/digest.h"
#include "crypto/keys/public_key.h"
#include "crypto/keys/ssh_key_blobs.h"
#include "crypto/pubkey/dsa/dsa.h"
#include "crypto/pubkey/dss_signature.h"
#include "crypto/pubkey/ecc/ecdsa.h"
#include "crypto/pubkey/ed25519/ed25519.h"
#include "crypto/pubkey/rsa/rsa_signature.h"
#include "json/last_json_data.h"
#include "net/ssh/ssh_algorithms.h"

namespace vantrel {
namespace {

constexpr size_t kDssHalf = 20;
constexpr size_t kEd25519SignatureBytes = 64;

enum class HostKeyKind { Rsa, Dss, Ecdsa, Ed25519 };

// Numbers not listed here count as RSA, so a new algorithm of another kind needs its own case.
HostKeyKind kindOf(uint32_t algorithm) {
    switch (algorithm) {
        case 2: return HostKeyKind::Dss;
        case 3:
        case 7:
        case 8: return HostKeyKind::Ecdsa;
        case 4: return HostKeyKind::Ed25519;
        default: return HostKeyKind::Rsa;
    }
}

std::string_view curveOfAlgorithm(uint32_t algorithm) {
    return algorithm == 7 ? "secp384r1" : algorithm == 8 ? "secp521r1" : "secp256r1";
}

// The hash grows with the curve: 32-byte coordinates use SHA-256, 48-byte ones SHA-384, and the
// 66-byte ones of secp521r1 SHA-512.
HashId hashOfCoordinate(size_t bytes) {
    return bytes <= 32 ? HashId::Sha256 : bytes <= 48 ? HashId::Sha384 : HashId::Sha512;
}

// The verifiers dereference the key of their kind without a check, so this has to pass first. For
// ECDSA the curve must match as well: algorithm 7 accepts a secp384r1 key only.
bool keyMatchesAlgorithm(const _vnPublicKey& key, uint32_t algorithm) {
    switch (kindOf(algorithm)) {
        case HostKeyKind::Rsa: return key.isRsa();
        case HostKeyKind::Dss: return key.isDsa();
        case HostKeyKind::Ed25519: return key.isEd25519();
        case HostKeyKind::Ecdsa: return key.isEcc() && key.ecc()->curve->name == curveOfAlgorithm(algorithm);
    }
    return false;
}

bool verifyRsa(const _vnPublicKey& key, ByteView signature, ByteView hash, LogBase& log) {
    const LogContextExitor context(log, "rsaHostKeyVerify");
    SshReader in(signature);
    const std::string_view name = in.parseString();
    const ByteView s = in.parseBinaryString(log);
    log.LogData("alg", name);
    if (log.verbose()) log.LogDataLong("hostKeyNumBits", key.getBitLength());
    if (!in.ok() || s.empty()) return false;
    // The hash follows the name inside the signature, because the key type "ssh-rsa" is shared by
    // all the RSA signature variants. Any name other than the two SHA-2 ones selects SHA-1.
    const HashId digestId = name == "rsa-sha2-256"   ? HashId::Sha256
                            : name == "rsa-sha2-512" ? HashId::Sha512
                                                     : HashId::Sha1;
    // The exchange hash is the signed message, not its digest, so it is hashed once more here.
    const DigestValue digest = Digest(digestId).update(hash).finalize();
    return Rsa2::verifyHashSsh(s, digest, *key.rsa(), log) == SignatureCheck::Valid;
}

bool verifyDss(const _vnPublicKey& key, ByteView signature, ByteView hash, LogBase& log) {
    ByteView raw = signature;
    // Exactly 40 bytes are taken as the bare r and s, 20 bytes each. The wrapped form cannot be
    // mistaken for that: with two length fields and the name it has 4 + 7 + 4 + 40 = 55 bytes.
    if (signature.size() != 2 * kDssHalf) {
        SshReader in(signature);
        if (in.parseString() != "ssh-dss") {
            log.LogError("Expected ssh-dss");
            return false;
        }
        raw = in.parseBinaryString(log);
        if (!in.ok() || raw.size() != 2 * kDssHalf) return false;
    }
    const DigestValue digest = Digest(HashId::Sha1).update(hash).finalize();
    SignatureOptions how;
    how.hash = HashId::Sha1;
    how.rawNumbers = true;
    return key.verifyHash(raw, digest, how, log) == SignatureCheck::Valid;
}

// The signature is nested: a name, then a blob that itself holds r and s as two length-prefixed
// numbers.
bool verifyEcdsa(const _vnPublicKey& key, ByteView signature, ByteView hash, LogBase& log) {
    const LogContextExitor context(log, "eccVerifySig");
    const _vnEccKey& ecc = *key.ecc();
    SshReader outer(signature);
    // The name is not compared, but it must be read to bring the reader to the blob; the curve was
    // already matched against the algorithm.
    outer.parseString();
    SshReader inner(outer.parseBinaryString(log));
    ByteView r = inner.parseBinaryString(log);
    ByteView s = inner.parseBinaryString(log);
    if (!outer.ok() || !inner.ok()) return false;
    const size_t width = ecc.curve->fieldBytes;
    if (log.verbose()) {
        log.LogDataLong("r_len", r.size());
        log.LogDataLong("s_len", s.size());
    }
    // SSH puts a zero byte before a number whose top bit is set, so a 32-byte value may arrive as
    // 33 bytes. Only that one byte is dropped; anything still longer than the field is refused.
    // Shorter values are fine, as leading zeros are not sent.
    if (r.size() == width + 1 && r[0] == 0) r = r.subspan(1);
    if (s.size() == width + 1 && s[0] == 0) s = s.subspan(1);
    if (r.size() > width || s.size() > width) return false;
    const DssSignature numbers{mp_int::fromBytes(r), mp_int::fromBytes(s)};
    const DigestValue digest = Digest(hashOfCoordinate(width)).update(hash).finalize();
    const bool valid = eccVerifyHash(ecc, numbers.toRaw(width), digest, log, width) == SignatureCheck::Valid;
    log.LogDataLong("ecdsaSigValid", valid ? 1 : 0);
    return valid;
}

// The exchange hash goes in as it is, because Ed25519 does its own hashing of the message.
bool verifyEd25519(const _vnPublicKey& key, ByteView signature, ByteView hash, LogBase& log) {
    const LogContextExitor context(log, "ed25519VerifyHostKey");
    log.LogData("keyType", "ssh-ed25519");
    log.LogDataLong("keyLen", key.ed25519()->publicKey.size());
    SshReader in(signature);
    log.LogData("sigName", in.parseString());
    const ByteView bytes = in.parseBinaryString(log);
    log.LogDataLong("sigLen", bytes.size());
    if (!in.ok() || bytes.size() != kEd25519SignatureBytes ||
        !Ed25519::verify(bytes, hash, key.ed25519()->publicKey.view())) {
        log.LogError("ed25519 host key failed to verify.");
        return false;
    }
    return true;
}

struct KindTexts {
    std::string_view parseError;
    std::string_view verifyError;
    std::string_view verified;
};

KindTexts textsOf(HostKeyKind kind) {
    switch (kind) {
        case HostKeyKind::Dss:
            return {"Failed to parse DSS host key", "DSS host key signature verification failure",
                    "DSS host key signature verified"};
        case HostKeyKind::Ecdsa:
            return {"Failed to parse ECDSA host key", "ECDSA host key signature verification failure",
                    "ECDSA host key signature verified"};
        case HostKeyKind::Ed25519:
            return {"Failed to parse ED25519 host key", "ED25519 host key signature verification failure",
                    "ED25519 host key signature verified"};
        case HostKeyKind::Rsa:
        default:
            return {"Failed to parse RSA host key", "RSA host key signature verification failure.",
                    "RSA host key signature verified"};
    }
}

}  // namespace

bool verifySshHostKey(const HostKeyCheck& check, std::string& fingerprint, std::string& sessionLine, LogBase& log) {
    const LogContextExitor context(log, "verifyHostKey");
    const HostKeyKind kind = kindOf(check.algorithm);
    const KindTexts texts = textsOf(kind);
    // The recorded name for RSA is the key type, whichever RSA signature algorithm was negotiated.
    const std::string_view name = kind == HostKeyKind::Rsa ? "ssh-rsa" : sshHostKeyName(check.algorithm);
    lastJsonData(log).updateString("hostKeyAlg", name);
    if (kind == HostKeyKind::Ed25519) log.LogInfo("SSH_HOSTKEY_ED25519 ...");

    _vnPublicKey key;
    if (!SshMessage::publicKeyBlobToKey(check.hostKeyBlob, key, log) || !keyMatchesAlgorithm(key, check.algorithm)) {
        log.LogError(texts.parseError);
        return false;
    }
    // Set before the signature is checked, so a filled `fingerprint` does not mean success. It is
    // left untouched when the key fails to parse or does not match; `sessionLine` is written only
    // after a valid signature.
    fingerprint = key.getSshFingerprint();
    bool valid = false;
    switch (kind) {
        case HostKeyKind::Rsa: valid = verifyRsa(key, check.signature, check.exchangeHash, log); break;
        case HostKeyKind::Dss: valid = verifyDss(key, check.signature, check.exchangeHash, log); break;
        case HostKeyKind::Ecdsa: valid = verifyEcdsa(key, check.signature, check.exchangeHash, log); break;
        case HostKeyKind::Ed25519: valid = verifyEd25519(key, check.signature, check.exchangeHash, log); break;
    }
    if (!valid) {
        log.LogError(texts.verifyError);
        return false;
    }
    sessionLine = texts.verified;
    return true;
}

}  // namespace vantrel
