// Signing, verifying, encrypting and decrypting with whatever key a container holds.
#include "crypto/hash/hash.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/public_key.h"
#include "crypto/pubkey/dsa/dsa.h"
#include "crypto/pubkey/ecc/ecdsa.h"
#include "crypto/pubkey/ed25519/ed25519.h"
#include "crypto/pubkey/rsa/rsa_signature.h"

namespace vantrel {
namespace {

constexpr std::string_view kNotRsa = "Not an RSA key.";

// PKCS#1 v1.5 padding normally wraps the digest in a DigestInfo that names the hash. With None
// there is no hash to name, and the joined MD5 and SHA-1 of older TLS is signed bare. PSS has an
// encoding of its own. Signing and verifying both ask here, so that they agree on the form.
bool lacksDigestInfo(const SignatureOptions& how) {
    return !how.usePss && (how.hash == HashId::None || how.hash == HashId::SslShaMd5);
}

RsaSigning rsaSigning(const SignatureOptions& how) {
    return {how.hash, how.usePss, how.mgfHash, how.saltLength, how.onlyNamedMgf};
}

// FIPS 186-4 4.6
ByteView cutToGroup(ByteView digest, const dsa_key& key) {
    // With a q of 20 bytes, a 32-byte digest keeps its first 20 bytes, while a 16-byte digest
    // stays whole. The minimum keeps first() within the view.
    return digest.first(std::min(digest.size(), key.q.byteCount()));
}

DssSignature halvesOf(ByteView signature) {
    // Takes r and s as equal halves side by side: 64 bytes are split after 32.
    return DssSignature::fromRaw(signature, signature.size() / 2);
}

// The key must have its private half here, which signHash checks. The last return relies on that:
// once RSA, DSA and Ed25519 are ruled out, ecc() is dereferenced without a test.
std::optional<DataBuffer> signInSoftware(const _vnPublicKey& key, ByteView digest, const SignatureOptions& how,
                                         LogBase& log) {
    if (const rsa_key* rsa = key.rsa()) {
        return lacksDigestInfo(how) ? Rsa2::signSslSig(digest, *rsa, log)
                                    : Rsa2::padAndSignHash(digest, rsaSigning(how), *rsa, log);
    }
    if (const dsa_key* dsa = key.dsa()) {
        return how.rawNumbers ? Dsa::dssSignHash(digest, *dsa, log) : Dsa::signHashAsn(digest, *dsa, log);
    }
    if (key.isEd25519()) return Ed25519::sign(digest, *key.ed25519());
    return eccSignHash(*key.ecc(), digest, how.rawNumbers ? EccSignatureForm::Raw : EccSignatureForm::Der, systemPrng(),
                       log);
}

// Tries the digest cut to the length of q, then the whole one. The second try needs an Invalid
// result and a digest that really was cut; with a 20-byte q and a 20-byte digest there is just
// one. Other results are returned as they are.
SignatureCheck verifyDsa(const dsa_key& key, ByteView signature, ByteView digest, bool rawNumbers, LogBase& log) {
    const auto check = [&](ByteView value) {
        return rawNumbers ? Dsa::verifyHashRaw(halvesOf(signature), value, key, log)
                          : Dsa::verifyDerSig(signature, value, key, log);
    };
    const ByteView cut = cutToGroup(digest, key);
    const SignatureCheck result = check(cut);
    // The Dsa type signs the whole digest.
    return result == SignatureCheck::Invalid && cut.size() < digest.size() ? check(digest) : result;
}

// Where DER is the form, as in certificates, CMS and TLS, a signature has that one spelling.
SignatureCheck verifyDerEcdsa(const _vnEccKey& key, ByteView signature, ByteView digest, LogBase& log) {
    // The parse serves as a gate and its numbers are dropped; eccVerifyHash is given the signature
    // as it came.
    if (!DssSignature::fromDer(signature)) return unusableSignature(log, "The ECDSA signature is not in DER.");
    return eccVerifyHash(key, signature, digest, log);
}

// What signHash is given for the data.
DataBuffer digestFor(const _vnPublicKey& key, ByteView data, HashId hash) {
    // Ed25519 hashes the message as part of its own algorithm, so the data must reach it unhashed.
    // None passes the data on as well, for callers whose data is to be signed as it stands.
    if (key.isEd25519() || hash == HashId::None) return DataBuffer(data);
    DataBuffer digest;
    // MD5 has to go into the buffer before SHA-1: older TLS signs the 16 and 20 bytes in that
    // order, 36 in total.
    if (hash == HashId::SslShaMd5) _vnHash::doHash(data, HashId::Md5, digest);
    _vnHash::doHash(data, hash == HashId::SslShaMd5 ? HashId::Sha1 : hash, digest);
    return digest;
}

SignatureCheck verifyTlsDigestInfo(const rsa_key& key, ByteView signature, HashId hash, ByteView digest, LogBase& log) {
    // Undoes the RSA operation first and then compares the recovered DigestInfo with the expected
    // hash and digest. A signature that cannot be undone is reported as unusable, apart from the
    // verdict of that comparison.
    const auto content = Rsa2::unsignSslSig(signature, key, log);
    if (!content) return unusableSignature(log, "Failed to unsign TLS 1.3 signature.");
    return Rsa2::checkDigestInfo(*content, hash, digest, log);
}

}  // namespace

std::optional<DataBuffer> _vnPublicKey::signHash(ByteView digest, const SignatureOptions& how, LogBase& log) const {
    if (!canSign()) return log.fail(kNotPrivateKey);
    // The cut is made before the paths part, so a DSA key here and an external one sign the same
    // bytes. A private half held here takes precedence over an external key.
    if (isDsa()) digest = cutToGroup(digest, *dsa());
    if (isPrivateKey()) return signInSoftware(*this, digest, how, log);

    auto signature = external_->signHash(digest, how, log);
    const bool needsDer = (isDsa() || isEcc()) && !how.rawNumbers;
    // For DSA and EC keys the external signature is taken as r and s side by side and turned into
    // DER, unless the caller wants the raw numbers. RSA and Ed25519 signatures pass through
    // unchanged, as does a failure.
    if (signature && needsDer) return halvesOf(*signature).toDer();
    return signature;
}

SignatureCheck _vnPublicKey::verifyHash(ByteView signature, ByteView digest, const SignatureOptions& how,
                                        LogBase& log) const {
    if (isRsa()) {
        return lacksDigestInfo(how) ? Rsa2::verifySslSig(signature, digest, *rsa(), log)
                                    : Rsa2::verifyHash(signature, digest, rsaSigning(how), *rsa(), log);
    }
    if (isDsa()) return verifyDsa(*dsa(), signature, digest, how.rawNumbers, log);
    if (isEcc()) {
        if (!how.rawNumbers) return verifyDerEcdsa(*ecc(), signature, digest, log);
        const size_t width = ecc()->curve->fieldBytes;
        // The length is tested first, so a raw signature of the right size, 64 bytes on P-256, is
        // not refused because it happens to parse as DER. At another length, DER gets its own
        // message.
        if (signature.size() != 2 * width && DssSignature::fromDer(signature)) {
            return unusableSignature(log, "The ECDSA signature is in DER, where r and s side by side are the form.");
        }
        return eccVerifyHash(*ecc(), signature, digest, log, signature.size() == 2 * width ? width : 0);
    }
    if (isEd25519()) return validIf(Ed25519::verify(signature, digest, ed25519()->publicKey));
    return unusableSignature(log, "No public key.");
}

std::optional<DataBuffer> _vnPublicKey::signData(ByteView data, const SignatureOptions& how, LogBase& log) const {
    return signHash(digestFor(*this, data, how.hash), how, log);
}

SignatureCheck _vnPublicKey::verifyData(ByteView signature, ByteView data, const SignatureOptions& how,
                                        LogBase& log) const {
    // The digest is a temporary that lasts until this statement ends, which is long enough for the
    // view that verifyHash takes.
    return verifyHash(signature, digestFor(*this, data, how.hash), how, log);
}

// Of the options, just hash and usePss are read here: an EC signature has to be in DER even when
// rawNumbers is set.
SignatureCheck _vnPublicKey::verifyTls13Signature(ByteView signature, ByteView signedContent,
                                                  const SignatureOptions& how, LogBase& log) const {
    LogContextExitor context(log, "verifyTls13Signature");
    if (!isRsa() && !isEcc()) return unusableSignature(log, "Need to support non-RSA/EC keys...");
    const DigestValue digest = _vnHash::hashBytes(signedContent, how.hash);
    if (isEcc()) return verifyDerEcdsa(*ecc(), signature, digest, log);
    // TLS 1.3 ties the mask function to the digest's hash, so how.hash is passed twice and
    // how.mgfHash is not consulted.
    if (how.usePss) return validIf(Rsa2::verifyRsaPss(signature, digest, how.hash, how.hash, *rsa(), log));
    return verifyTlsDigestInfo(*rsa(), signature, how.hash, digest, log);
}

std::optional<DataBuffer> _vnPublicKey::encrypt(ByteView plain, const RsaEncryption& how, LogBase& log) const {
    if (!isRsa()) return log.fail(kNotRsa);
    if (how.useOaep && log.verbose()) {
        log.LogData("oaepHashAlg", _vnHash::hashName(how.oaep.hash));
        log.LogData("oaepMgfHashAlg", _vnHash::hashName(how.oaep.mgfHash));
    }
    DataBuffer block;
    if (!Rsa2::rsaEncrypt(plain, how, *rsa(), KeyHalf::Public, block, log)) return std::nullopt;
    return block;
}

std::optional<DataBuffer> _vnPublicKey::decrypt(ByteView block, const RsaEncryption& how, LogBase& log) const {
    if (!isRsa()) return log.fail(kNotRsa);
    // Once canSign has passed, a key without its private half must have an external one, so
    // external_ can be used on the next line without a null test.
    if (!canSign()) return log.fail(kNotPrivateKey);
    if (!isPrivateKey()) return external_->decrypt(block, how, log);
    DataBuffer plain = secretBuffer();
    if (!Rsa2::rsaDecrypt(block, how, *rsa(), KeyHalf::Private, plain, log)) return std::nullopt;
    return plain;
}

}  // namespace vantrel
