// RSA keys as DER, XML and JWK. The writers of private forms must be given a private key.
#pragma once

#include "crypto/keys/key_types.h"
#include "crypto/pubkey/rsa/rsa_key.h"

namespace vantrel {

class JsonObject;
class TreeNode;

inline constexpr std::string_view kRsaEncryptionOid = "1.2.840.113549.1.1.1";

/// rsaEncryption, and the two signature algorithms that some writers of keys put in its place.
bool isRsaKeyOid(std::string_view oid);

/// RSAPublicKey or RSAPrivateKey.
std::optional<rsa_key> loadRsaPkcs1Asn(ByteView der, LogBase& log);
/// SubjectPublicKeyInfo or PrivateKeyInfo.
std::optional<rsa_key> loadRsaPkcs8Asn(ByteView der, LogBase& log);
/// Any of the four.
std::optional<rsa_key> loadRsaDer(ByteView der, LogBase& log);
/// These give a public key when a private number is missing.
std::optional<rsa_key> loadRsaXml(const TreeNode& element, LogBase& log);
std::optional<rsa_key> loadAnyJwk_rsa(const JsonObject& jwk, LogBase& log);

DataBuffer toRsaPkcs1PrivateKeyDer(const rsa_key& key);
DataBuffer toRsaPkcs1PublicKeyDer(const rsa_key& key);
DataBuffer toRsaPkcs8PrivateKeyDer(const rsa_key& key);
DataBuffer toRsaPkcs8PublicKeyDer(const rsa_key& key);
std::string toRsaPrivateKeyXml(const rsa_key& key);
std::string toRsaPublicKeyXml(const rsa_key& key);
std::string toRsaPrivateKeyJwk(const rsa_key& key);
std::string toRsaPublicKeyJwk(const rsa_key& key, JwkOrder order);

}  // namespace vantrel
