// DSA keys and parameters as DER, XML and JWK. The writers of private forms must be given a private key.
#pragma once

#include "crypto/keys/key_types.h"
#include "crypto/pubkey/dsa/dsa.h"
#include "crypto/pubkey/rsa/rsa.h"

namespace vantrel {

class JsonObject;
class TreeNode;

inline constexpr std::string_view kDsaKeyOid = "1.2.840.10040.4.1";

/// The traditional private key: a version, p, q, g, y and x.
std::optional<dsa_key> loadDsaPkcs1Asn(ByteView der, LogBase& log);
/// SubjectPublicKeyInfo or PrivateKeyInfo.
std::optional<dsa_key> loadDsaPkcs8Asn(ByteView der, LogBase& log);
/// These give a public key when x is missing.
std::optional<dsa_key> loadDsaXml(const TreeNode& element, LogBase& log);
std::optional<dsa_key> loadAnyJwk_dsa(const JsonObject& jwk, LogBase& log);

DataBuffer toDsaPkcs1PrivateKeyDer(const dsa_key& key);
DataBuffer toDsaPkcs8PrivateKeyDer(const dsa_key& key);
DataBuffer toDsaPkcs8PublicKeyDer(const dsa_key& key);
/// DSAKeyValue or DSAPublicKey; a number whose top bit is set has a leading zero.
std::string toDsaKeyXml(const dsa_key& key, KeyHalf half);
std::string toDsaPrivateKeyJwk(const dsa_key& key);
std::string toDsaPublicKeyJwk(const dsa_key& key, JwkOrder order);

namespace Dsa {

/// Reads Dss-Parms.
std::optional<Parameters> DsaDerToKeyParams(ByteView der, LogBase& log);
/// Always DSAKeyValue, and without leading zeros. Nothing when a number is zero, as x is in a public key.
std::optional<std::string> toDsaKeyValueXml(const dsa_key& key, KeyHalf half);

}  // namespace Dsa
}  // namespace vantrel
