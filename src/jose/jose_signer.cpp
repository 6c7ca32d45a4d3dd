/*
 * Maps algorithm names to a family, a hash and a curve, and signs or verifies with them. A caller
 * normalises the name, looks it up with named, and then uses sign and verify for key pairs or mac
 * and macMatches for a shared secret. optionsOf turns the table entry into the settings of the key
 * classes, so signing and verifying agree on padding, salt and signature format.
 */
#include "jose/jose_signer.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"

namespace vantrel {
namespace {

using Family = JoseAlgorithm::Family;

// The names are in lower case because named compares them exactly. EdDSA has no entry, so looking
// it up finds nothing. ES512 goes with P-521: the 512 is the size of the hash, not of the curve.
constexpr std::pair<std::string_view, JoseAlgorithm> kAlgorithms[] = {
    {"hs256", {Family::Hmac, HashId::Sha256}},
    {"hs384", {Family::Hmac, HashId::Sha384}},
    {"hs512", {Family::Hmac, HashId::Sha512}},
    {"rs256", {Family::Rsa, HashId::Sha256}},
    {"rs384", {Family::Rsa, HashId::Sha384}},
    {"rs512", {Family::Rsa, HashId::Sha512}},
    {"ps256", {Family::RsaPss, HashId::Sha256}},
    {"ps384", {Family::RsaPss, HashId::Sha384}},
    {"ps512", {Family::RsaPss, HashId::Sha512}},
    {"es256", {Family::Ecdsa, HashId::Sha256, "P-256"}},
    {"es384", {Family::Ecdsa, HashId::Sha384, "P-384"}},
    {"es512", {Family::Ecdsa, HashId::Sha512, "P-521"}},
    {"none", {Family::None}},
};

// PSS has a salt as long as the digest and masks with the same hash (RFC 7518 section 3.5).
SignatureOptions optionsOf(const JoseAlgorithm& algorithm) {
    // For "ps256" the salt is 32 bytes, the length of a SHA-256 digest. The raw form matters for
    // ECDSA, where JOSE joins the two numbers at fixed width instead of wrapping them in DER: 64
    // bytes for P-256.
    const bool usePss = algorithm.family == Family::RsaPss;
    return {.hash = algorithm.hash,
            .usePss = usePss,
            .saltLength = usePss ? static_cast<int>(_vnHash::hashLen(algorithm.hash)) : Pkcs1::kDefaultSaltLength,
            .rawNumbers = true,
            .onlyNamedMgf = usePss};
}

}  // namespace

std::optional<JoseAlgorithm> JoseAlgorithm::named(std::string_view name) {
    for (const auto& [known, algorithm] : kAlgorithms) {
        if (known == name) return algorithm;
    }
    return std::nullopt;
}

std::optional<DataBuffer> JoseAlgorithm::sign(std::string_view input, const _vnPublicKey& key, LogBase& log) const {
    std::optional<DataBuffer> signature = key.signData(asBytes(input), optionsOf(*this), log);
    if (!signature) log.LogError(isElliptic() ? "ECC signature failed." : "RSA signature failed.");
    return signature;
}

JoseVerdict JoseAlgorithm::verify(std::string_view input, ByteView signature, const _vnPublicKey& key,
                                  LogBase& log) const {
    // A key of the wrong kind is an Error, not Invalid, because the signature has not been
    // examined at all.
    if (!checkKeyKind(key, log)) return JoseVerdict::Error;
    const SignatureCheck check = key.verifyData(signature, asBytes(input), optionsOf(*this), log);
    if (check == SignatureCheck::Valid) return JoseVerdict::Valid;
    const std::string kind = key.isRsa() ? "RSA" : key.isEcc() ? "ECC" : "Ed25519";
    // Only a completed check that found a difference counts as a mismatch; another failure becomes
    // an Error.
    const bool mismatch = check == SignatureCheck::Invalid;
    log.LogError(kind + (mismatch ? " signature does not match." : " signature verification failed."));
    return mismatch ? JoseVerdict::Invalid : JoseVerdict::Error;
}

bool JoseAlgorithm::checkKeyKind(const _vnPublicKey& key, LogBase& log) const {
    // The two must differ: an RSA key needs a family that is not elliptic, and another key needs
    // one that is. An RSA key with "es256" compares true with true and fails.
    if (key.isRsa() != isElliptic()) return true;
    return log.fail(key.isRsa() ? "RSA key provided, but alg indicates ECC."
                                : "ECC key provided, but alg indicates RSA.");
}

DataBuffer JoseAlgorithm::mac(std::string_view input, ByteView key) const {
    return DataBuffer(Hmac::doHMAC(asBytes(input), key, hash).view());
}

bool JoseAlgorithm::macMatches(std::string_view input, ByteView signature, ByteView key) const {
    // The comparison takes constant time, so its duration does not tell how much of a guessed MAC
    // was right.
    return constantTimeEqual(mac(input, key), signature);
}

std::string normalisedAlg(std::string_view alg) {
    return lowerAscii(trimmed(alg));
}

}  // namespace vantrel
