// Ed25519 keys as DER, XML and JWK. Every reader derives the public half of a private key from its seed. The writers
// of private forms must be given a private key.
#pragma once

#include "crypto/keys/key_types.h"
#include "crypto/pubkey/ed25519/ed25519_key.h"

namespace vantrel {

class JsonObject;
class TreeNode;

inline constexpr std::string_view kEd25519Oid = "1.3.101.112";
/// The short private form carries this identifier, so a private X25519 key loads as the seed of an Ed25519 key.
inline constexpr std::string_view kX25519Oid = "1.3.101.110";

/// The 32 bytes of a seed that is still inside its OCTET STRING; any other bytes as they are.
ByteView withoutOctetStringHeader(ByteView seed);
/// Nothing unless there are 32 bytes.
std::optional<_vnEd25519> ed25519PublicKey(ByteView bytes);
/// SubjectPublicKeyInfo or PrivateKeyInfo, which may bring a comment.
std::optional<_vnEd25519> loadEd25519Asn(ByteView der, std::string& comment, LogBase& log);
std::optional<_vnEd25519> ed25519_loadAnyXml(const TreeNode& element, LogBase& log);
std::optional<_vnEd25519> loadAnyJwk_ed25519(const JsonObject& jwk, LogBase& log);

DataBuffer toEd25519PublicKeyDer(const _vnEd25519& key);
/// The short form.
DataBuffer toEd25519PrivateKeyDer(const _vnEd25519& key);
/// With a comment it is the second version of RFC 5958, which also holds the public key.
DataBuffer toEd25519Pkcs8PrivateKeyDer(const _vnEd25519& key, std::string_view comment);
std::string toEd25519PrivateKeyXml(const _vnEd25519& key);
std::string toEd25519PublicKeyXml(const _vnEd25519& key);
std::string toEd25519PrivateKeyJwk(const _vnEd25519& key);
std::string toEd25519PublicKeyJwk(const _vnEd25519& key, JwkOrder order);

}  // namespace vantrel
