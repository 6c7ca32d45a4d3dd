// The identifiers of XML signatures: digest and signature methods, read for verifying and written for signing.
#pragma once

#include <string>
#include <string_view>

#include "crypto/hash/hash_id.h"

namespace vantrel {

class LogBase;

enum class DSigKeyType { Unsupported, Rsa, Dsa, Hmac, Ecdsa };

/// What a SignatureMethod URI asks for. `hash` is None when no known hash is named.
struct DSigSignatureMethod {
    HashId hash = HashId::None;
    bool sha3 = false;  ///< named SHA-3 under an identifier that no standard defines
    DSigKeyType keyType = DSigKeyType::Unsupported;
    bool pss = false;
};

DSigSignatureMethod parseSignatureMethod(std::string_view uri);

/// The hash of a Reference's DigestMethod when verifying, SHA-3 by its own identifiers; what is not recognised means
/// SHA-1.
HashId referenceDigestHash(std::string_view digestMethod);
/// The hash that a signer's digest name selects: SHA-256, SHA-384, SHA-512, MD5 or RIPEMD-160, and else SHA-1.
HashId signingHash(std::string_view digestName);
/// The hash of a Reference that is signed: a SHA-3 hash by its own name, and else that of signingHash.
HashId referenceSigningHash(std::string_view digestName);
/// The SignedInfo hash of a signer's own key: a SHA-3 hash by its own name where the key signs with RSASSA-PSS or
/// ECDSA, which have identifiers for it, and else that of signingHash.
HashId signingHashFor(DSigKeyType keyType, bool pss, std::string_view digestName);
std::string_view digestMethodUri(HashId hash);
/// Empty when the combination has no identifier (DSA with SHA-512).
std::string_view signatureMethodUri(DSigKeyType keyType, bool pss, HashId hash);

/// The base64 digest of the data by the first of sha256, sha1, sha512, sha384, md5 and ripemd160 that the text names.
std::string digestBase64ByMethod(std::string_view method, ByteView data, LogBase& log);

/// Four random groups of four digits joined by '-'.
void appendRandomId(std::string& out);

/// Escapes a value for an attribute or text of written XML, leaving entity and character references as they stand.
std::string xmlEscapedKeepingRefs(std::string_view text);

}  // namespace vantrel
