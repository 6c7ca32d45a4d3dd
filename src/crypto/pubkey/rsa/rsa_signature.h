// RSA signatures (RFC 8017). A signature is always as long as the modulus.
#pragma once

#include "crypto/pubkey/rsa/rsa.h"

namespace vantrel {

/// How a hash is signed.
struct RsaSigning {
    HashId hash = HashId::Sha256;
    bool usePss = false;                         ///< PKCS#1 v1.5 otherwise
    HashId mgfHash = hash;                       ///< for verifying PSS; signing always masks with `hash`
    int saltLength = Pkcs1::kDefaultSaltLength;  ///< PSS, both ways; with the default any verifies
    bool onlyNamedMgf = false;                   ///< verifying PSS takes no other mask than that of `mgfHash`
};

/// What a PKCS#1 v1.5 signature holds.
struct DigestInfo {
    HashId hash;
    ByteView digest;

    /// Takes nothing but the DER of a known hash with NULL or no parameters: any slack leaves room for forgery.
    static std::optional<DigestInfo> decode(ByteView der, LogBase& log);
    /// Nothing for a hash without an object identifier.
    std::optional<DataBuffer> encode(LogBase& log) const;
};

namespace Rsa2 {

std::optional<DataBuffer> padAndSignHash(ByteView digest, const RsaSigning& how, const rsa_key& key, LogBase& log);
std::optional<DataBuffer> signPss(ByteView digest, const rsa_key& key, HashId hash, int saltLength, LogBase& log);

/// Valid only when `signedData` is exactly the DigestInfo of `digest` under `hash`, with or without the NULL parameter
/// (RFC 8017, 9.2 note 1). Unusable when it is no DigestInfo of a known hash at all; Invalid when `digest` is not as
/// long as a digest of `hash`.
SignatureCheck checkDigestInfo(ByteView signedData, HashId hash, ByteView digest, LogBase& log);

/// Also takes the byte-reversed signatures of CryptoAPI. A v1.5 signature must hold the DigestInfo of `how.hash`.
SignatureCheck verifyHash(ByteView signature, ByteView digest, const RsaSigning& how, const rsa_key& key, LogBase& log);
/// For a caller with several keys to try: a signature that does not fit the padding is Unusable without a log line,
/// and is not tried again in reverse.
SignatureCheck verifyHashQuietly(ByteView signature, ByteView digest, const RsaSigning& how, const rsa_key& key,
                                 LogBase& log);
/// These two take no reversed signatures.
[[nodiscard]] bool verifyRsaPss(ByteView signature, ByteView digest, HashId hash, HashId mgfHash, const rsa_key& key,
                                LogBase& log);
SignatureCheck verifyHashSsh(ByteView signature, ByteView digest, const rsa_key& key, LogBase& log);

// PKCS#1 v1.5 over data as it is, with no DigestInfo around it.

std::optional<DataBuffer> signSslSig(ByteView data, const rsa_key& key, LogBase& log);
SignatureCheck verifySslSig(ByteView signature, ByteView expected, const rsa_key& key, LogBase& log);
/// The signed data. When that is a DigestInfo, read it with DigestInfo::decode.
std::optional<DataBuffer> unsignSslSig(ByteView signature, const rsa_key& key, LogBase& log);

/// The same with either half of the key; rsa_unsign also takes reversed signatures.
std::optional<DataBuffer> rsa_pad_and_sign(ByteView data, const rsa_key& key, KeyHalf half, LogBase& log);
std::optional<DataBuffer> rsa_unsign(ByteView signature, const rsa_key& key, KeyHalf half, LogBase& log);

}  // namespace Rsa2
}  // namespace vantrel
