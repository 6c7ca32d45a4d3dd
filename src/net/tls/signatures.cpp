#include "net/tls/signatures.h"

#include <algorithm>

#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "net/tls/wire_writer.h"

namespace vantrel::tls {
namespace {

/// Stands in place of a hash code where the second byte names the whole scheme.
constexpr uint8_t kIntrinsicHash = 8;

struct HashCode {
    uint8_t code;
    HashId hash;
};

constexpr HashCode kHashCodes[] = {
    {1, HashId::Md5}, {2, HashId::Sha1}, {4, HashId::Sha256}, {5, HashId::Sha384}, {6, HashId::Sha512}};
constexpr HashCode kPssCodes[] = {{4, HashId::Sha256}, {5, HashId::Sha384},  {6, HashId::Sha512},
                                  {9, HashId::Sha256}, {10, HashId::Sha384}, {11, HashId::Sha512}};

HashId hashOfCode(uint8_t code, std::span<const HashCode> table) {
    for (const HashCode& row : table) {
        if (row.code == code) return row.hash;
    }
    return HashId::None;
}

ByteView signedPartOf(ByteView digest, HashId hash, const _vnPublicKey& key) {
    return hash == HashId::SslShaMd5 && !key.isRsa() ? digest.last(_vnHash::hashLen(HashId::Sha1)) : digest;
}

}  // namespace

// The key types RSA, DSA and ECDSA have the numbers that TLS gives them.
SignatureScheme SignatureScheme::of(HashId hash, KeyType key) {
    SignatureScheme scheme{.signatureCode = static_cast<uint8_t>(key)};
    for (const HashCode& row : kHashCodes) {
        if (row.hash == hash) scheme.hashCode = row.code;
    }
    return scheme;
}

bool SignatureScheme::isPss() const {
    return hashCode == kIntrinsicHash;
}

HashId SignatureScheme::hash() const {
    return isPss() ? hashOfCode(signatureCode, kPssCodes) : hashOfCode(hashCode, kHashCodes);
}

KeyType SignatureScheme::keyType() const {
    if (isPss()) return KeyType::Rsa;
    return KeyType{signatureCode} <= KeyType::Ecc ? KeyType{signatureCode} : KeyType::None;
}

DigitallySigned DigitallySigned::read(ByteReader& in, Version version) {
    DigitallySigned result;
    if (version >= Version::Tls12) result.scheme = {in.u8(), in.u8()};
    result.signature.assign(in.prefixed16());
    return result;
}

void DigitallySigned::write(WireWriter& out, Version version) const {
    if (version >= Version::Tls12) {
        out.u8(scheme.hashCode);
        out.u8(scheme.signatureCode);
    }
    out.prefixed16(signature);
}

std::optional<HashId> chooseServerKeyExchangeHash(const std::optional<std::vector<SignatureScheme>>& offered,
                                                  Version version) {
    constexpr HashId kPreferred[] = {HashId::Sha256, HashId::Sha384, HashId::Sha512, HashId::Sha1};
    if (version < Version::Tls12) return HashId::SslShaMd5;
    if (!offered) return HashId::Sha1;
    for (const HashId hash : kPreferred) {
        const SignatureScheme wanted = SignatureScheme::of(hash, KeyType::Rsa);
        const auto isWanted = [&](SignatureScheme scheme) {
            return scheme.hashCode == wanted.hashCode && scheme.signatureCode == wanted.signatureCode;
        };
        if (std::ranges::any_of(*offered, isWanted)) return hash;
    }
    return std::nullopt;
}

bool checkRsaKeySize(const _vnPublicKey& key, int minimumBits, LogBase& log) {
    if (!key.isRsa()) return true;
    const size_t bits = key.rsa()->get_ModulusBitLen();
    if (std::cmp_greater_equal(bits, minimumBits)) return true;
    log.LogError("RSA key size is too small.");
    log.LogDataLong("minAcceptableRsaSize", minimumBits);
    log.LogDataLong("tooSmallKeySize", bits);
    return false;
}

std::optional<DigitallySigned> signDigest(const _vnPublicKey& key, HashId hash, ByteView digest, LogBase& log) {
    auto signature = key.signHash(signedPartOf(digest, hash, key), {.hash = hash}, log);
    if (!signature) return std::nullopt;
    return DigitallySigned{SignatureScheme::of(hash, key.getKeyType()), std::move(*signature)};
}

SignatureCheck verifyDigest(const _vnPublicKey& key, const DigitallySigned& signature, Version version, ByteView digest,
                            LogBase& log) {
    const SignatureOptions how{.hash = signature.hash(version), .usePss = signature.scheme.isPss()};
    return key.verifyHash(signature.signature, signedPartOf(digest, how.hash, key), how, log);
}

}  // namespace vantrel::tls
