// Elliptic-curve keys as DER, raw bytes, XML and JWK. The writers of private forms must be given a private key.
#pragma once

#include "crypto/keys/key_types.h"
#include "crypto/pubkey/ecc/ecc_key.h"

namespace vantrel {

class JsonObject;
class TreeNode;

inline constexpr std::string_view kEccKeyOid = "1.2.840.10045.2.1";

/// SubjectPublicKeyInfo, ECPrivateKey or PrivateKeyInfo.
std::optional<_vnEccKey> loadEccDer(ByteView der, LogBase& log);
/// An uncompressed point whose length tells P-256, P-384 or P-521.
std::optional<_vnEccKey> loadEccPublicPoint(ByteView point, LogBase& log);
/// A scalar whose length tells the curve in the same way.
std::optional<_vnEccKey> loadEccPrivateRaw(ByteView scalar, bool isSecp256k1, LogBase& log);
/// A point on the curve of that name or OID.
std::optional<_vnEccKey> loadSshPubKey(std::string_view curveName, ByteView point, LogBase& log);
/// Adds the private scalar to a public key.
std::optional<_vnEccKey> withPrivateScalar(_vnEccKey publicKey, const mp_int& d, LogBase& log);
/// ECCKeyValue, ECCPublicKey, or the ECKeyValue of XML Signature 1.1.
std::optional<_vnEccKey> loadEccXml(const TreeNode& element, LogBase& log);
std::optional<_vnEccKey> loadAnyJwk_ecc(const JsonObject& jwk, LogBase& log);

/// The ECPrivateKey of SEC1.
DataBuffer toEccPkcs1PrivateKeyDer(const _vnEccKey& key);
DataBuffer toEccPkcs8PrivateKeyDer(const _vnEccKey& key);
/// A SubjectPublicKeyInfo; see KeyForm for the difference.
DataBuffer toEccPublicKeyDer(const _vnEccKey& key, KeyForm form);
std::string toEccPrivateKeyXml(const _vnEccKey& key);
std::string toEccPublicKeyXml(const _vnEccKey& key);
std::string toEccPublicKeyXmlDSig(const _vnEccKey& key);
std::string toEccPrivateKeyJwk(const _vnEccKey& key);
std::string toEccPublicKeyJwk(const _vnEccKey& key, JwkOrder order);

/// "P-256", "P-384", "P-521", or else the curve's own name.
std::string_view jwkCurveName(const _vnEccCurve& curve);

}  // namespace vantrel
