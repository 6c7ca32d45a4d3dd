// The signature algorithms of RFC 7518, section 3, for JWS and JWT alike.
#pragma once

#include "crypto/keys/public_key.h"

namespace vantrel {

/// The values are those that Jws.Validate returns.
enum class JoseVerdict { Error = -1, Invalid = 0, Valid = 1 };

struct JoseAlgorithm {
    enum class Family { None, Hmac, Rsa, RsaPss, Ecdsa, EdDsa };

    /// Names are trimmed and in lower case. Nothing for one that is not in the table.
    static std::optional<JoseAlgorithm> named(std::string_view name);

    bool isElliptic() const { return family == Family::Ecdsa || family == Family::EdDsa; }
    /// For RSA and ECDSA, with a key of the right kind.
    std::optional<DataBuffer> sign(std::string_view input, const _vnPublicKey& key, LogBase& log) const;
    /// For an RSA, EC or Ed25519 key.
    JoseVerdict verify(std::string_view input, ByteView signature, const _vnPublicKey& key, LogBase& log) const;
    bool checkKeyKind(const _vnPublicKey& key, LogBase& log) const;
    DataBuffer mac(std::string_view input, ByteView key) const;
    bool macMatches(std::string_view input, ByteView signature, ByteView key) const;

    Family family;
    HashId hash = HashId::Sha256;
    std::string_view curve;  ///< that the algorithm is defined for, if it names one
};

/// The form in which names are compared.
std::string normalisedAlg(std::string_view alg);

}  // namespace vantrel
