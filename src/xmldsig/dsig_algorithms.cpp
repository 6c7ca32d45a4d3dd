/*
 * Translates between the identifier URIs of XML signatures and the hash, key type and padding they
 * stand for, in both directions. Reading searches a URI for known fragments, so it accepts more
 * than the listed URIs, while SHA-3 is taken only on an exact match. Signing goes from a digest
 * name to a hash, and from that hash to a URI. signingHashFor and referenceSigningHash return only
 * hashes that have a row in the URI tables, so the URI then names the hash in use. Row order
 * matters, both for first matches and for fallbacks.
 */
#include "xmldsig/dsig_algorithms.h"

#include <array>
#include <optional>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/xml_escape.h"
#include "crypto/hash/hash.h"
#include "crypto/pubkey/random/prng.h"
#include "crypto/pubkey/random/random_text.h"

namespace vantrel {
namespace {

struct NamedHash {
    std::string_view name;
    HashId hash;
};

// Signature method URIs name their hash after '-' or '#': "rsa-sha256", "xmldsig#sha1-rsa-MGF1".
constexpr std::array kSignatureHashes{
    NamedHash{"sha256", HashId::Sha256},
    NamedHash{"sha1", HashId::Sha1},
    NamedHash{"sha384", HashId::Sha384},
    NamedHash{"sha512", HashId::Sha512},
    NamedHash{"ripemd160", HashId::Ripemd160},
    NamedHash{"ripemd128", HashId::Ripemd128},
    NamedHash{"md5", HashId::Md5},
    NamedHash{"md2", HashId::Md2},
};

// SHA-1 is left out because it is what a text with none of these names means.
constexpr std::array kReferenceHashes{
    NamedHash{"sha256", HashId::Sha256}, NamedHash{"sha512", HashId::Sha512},       NamedHash{"sha384", HashId::Sha384},
    NamedHash{"md5", HashId::Md5},       NamedHash{"ripemd160", HashId::Ripemd160},
};

// SHA-1 is listed here, so that naming it can be told from naming no known hash.
constexpr std::array kMethodHashes{
    NamedHash{"sha256", HashId::Sha256}, NamedHash{"sha1", HashId::Sha1}, NamedHash{"sha512", HashId::Sha512},
    NamedHash{"sha384", HashId::Sha384}, NamedHash{"md5", HashId::Md5},   NamedHash{"ripemd160", HashId::Ripemd160},
};

struct KeyTypeMarker {
    std::string_view marker;
    DSigKeyType keyType;
};

// The character before the name matters: "#dsa-" does not match inside "#ecdsa-sha256". The form
// "-rsa-" covers the MGF1 identifiers, such as "#sha256-rsa-MGF1".
constexpr std::array kKeyTypeMarkers{
    KeyTypeMarker{"#dsa-", DSigKeyType::Dsa},   KeyTypeMarker{"#rsa-", DSigKeyType::Rsa},
    KeyTypeMarker{"-rsa-", DSigKeyType::Rsa},   KeyTypeMarker{"/rsa-", DSigKeyType::Rsa},
    KeyTypeMarker{"#hmac-", DSigKeyType::Hmac}, KeyTypeMarker{"#ecdsa-", DSigKeyType::Ecdsa},
};

struct DigestUri {
    HashId hash;
    std::string_view uri;
};

// SHA-1 must stay last, here and in kSignatureUris, because the lookups fall back to the last row.
constexpr std::array kDigestUris{
    DigestUri{HashId::Sha256, "http://www.w3.org/2001/04/xmlenc#sha256"},
    DigestUri{HashId::Sha384, "http://www.w3.org/2001/04/xmldsig-more#sha384"},
    DigestUri{HashId::Sha512, "http://www.w3.org/2001/04/xmlenc#sha512"},
    DigestUri{HashId::Md5, "http://www.w3.org/2001/04/xmldsig-more#md5"},
    DigestUri{HashId::Ripemd160, "http://www.w3.org/2001/04/xmlenc#ripemd160"},
    DigestUri{HashId::Sha1, "http://www.w3.org/2000/09/xmldsig#sha1"},
};

/// One row per hash: RSA, RSA-PSS, DSA, ECDSA and HMAC.
struct SignatureUris {
    HashId hash;
    // signatureMethodUri picks from these by position, and an empty entry means that there is no
    // identifier.
    std::array<std::string_view, 5> uris;
};

constexpr std::array kSignatureUris{
    SignatureUris{
        HashId::Sha256,
        {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "http://www.w3.org/2007/05/xmldsig-more#sha256-rsa-MGF1",
         "http://www.w3.org/2009/xmldsig11#dsa-sha256", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256",
         "http://www.w3.org/2001/04/xmldsig-more#hmac-sha256"}},
    SignatureUris{
        HashId::Sha384,
        {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384", "http://www.w3.org/2007/05/xmldsig-more#sha384-rsa-MGF1",
         "http://www.w3.org/2009/xmldsig11#dsa-sha384", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384",
         "http://www.w3.org/2001/04/xmldsig-more#hmac-sha384"}},
    SignatureUris{
        HashId::Sha512,
        {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", "http://www.w3.org/2007/05/xmldsig-more#sha512-rsa-MGF1",
         "", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512",
         "http://www.w3.org/2001/04/xmldsig-more#hmac-sha512"}},
    SignatureUris{
        HashId::Md5,
        {"http://www.w3.org/2001/04/xmldsig-more#rsa-md5", "http://www.w3.org/2007/05/xmldsig-more#md5-rsa-MGF1",
         "http://www.w3.org/2009/xmldsig11#dsa-md5", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-md5",
         "http://www.w3.org/2001/04/xmldsig-more#hmac-md5"}},
    SignatureUris{
        HashId::Ripemd160,
        {"http://www.w3.org/2001/04/xmldsig-more#rsa-ripemd160",
         "http://www.w3.org/2007/05/xmldsig-more#ripemd160-rsa-MGF1", "http://www.w3.org/2009/xmldsig11#dsa-ripemd160",
         "http://www.w3.org/2007/05/xmldsig-more#ecdsa-ripemd160",
         "http://www.w3.org/2001/04/xmldsig-more#hmac-ripemd160"}},
    SignatureUris{HashId::Sha1,
                  {"http://www.w3.org/2000/09/xmldsig#rsa-sha1", "http://www.w3.org/2007/05/xmldsig-more#sha1-rsa-MGF1",
                   "http://www.w3.org/2000/09/xmldsig#dsa-sha1", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha1",
                   "http://www.w3.org/2000/09/xmldsig#hmac-sha1"}},
};

struct Sha3Method {
    std::string_view uri;
    HashId hash;
    DSigKeyType keyType;
    bool pss;
};

// SHA-3 is taken only under the identifiers that name it: RSASSA-PSS and ECDSA.
constexpr std::array kSha3SignatureMethods{
    Sha3Method{"http://www.w3.org/2007/05/xmldsig-more#sha3-224-rsa-MGF1", HashId::Sha3_224, DSigKeyType::Rsa, true},
    Sha3Method{"http://www.w3.org/2007/05/xmldsig-more#sha3-256-rsa-MGF1", HashId::Sha3_256, DSigKeyType::Rsa, true},
    Sha3Method{"http://www.w3.org/2007/05/xmldsig-more#sha3-384-rsa-MGF1", HashId::Sha3_384, DSigKeyType::Rsa, true},
    Sha3Method{"http://www.w3.org/2007/05/xmldsig-more#sha3-512-rsa-MGF1", HashId::Sha3_512, DSigKeyType::Rsa, true},
    Sha3Method{"http://www.w3.org/2021/04/xmldsig-more#ecdsa-sha3-224", HashId::Sha3_224, DSigKeyType::Ecdsa, false},
    Sha3Method{"http://www.w3.org/2021/04/xmldsig-more#ecdsa-sha3-256", HashId::Sha3_256, DSigKeyType::Ecdsa, false},
    Sha3Method{"http://www.w3.org/2021/04/xmldsig-more#ecdsa-sha3-384", HashId::Sha3_384, DSigKeyType::Ecdsa, false},
    Sha3Method{"http://www.w3.org/2021/04/xmldsig-more#ecdsa-sha3-512", HashId::Sha3_512, DSigKeyType::Ecdsa, false},
};

constexpr std::array kSha3DigestUris{
    DigestUri{HashId::Sha3_224, "http://www.w3.org/2007/05/xmldsig-more#sha3-224"},
    DigestUri{HashId::Sha3_256, "http://www.w3.org/2007/05/xmldsig-more#sha3-256"},
    DigestUri{HashId::Sha3_384, "http://www.w3.org/2007/05/xmldsig-more#sha3-384"},
    DigestUri{HashId::Sha3_512, "http://www.w3.org/2007/05/xmldsig-more#sha3-512"},
};

// The order of the rows decides, not the order in the text: with kMethodHashes, "md5 sha256" gives
// SHA-256, since that row comes first. A name counts anywhere in the text and in any case.
template <size_t N>
HashId firstNamedNoCase(std::string_view text, const std::array<NamedHash, N>& rows, HashId otherwise) {
    for (const NamedHash& row : rows) {
        if (containsSubstringNoCase(text, row.name)) return row.hash;
    }
    return otherwise;
}

// Needs the separator in front of the name, and the exact case. "xmldsig-more#rsa-sha256" matches
// by "-sha256" and "xmldsig-more#md5-rsa-MGF1" by "#md5". SHA-3 names such as "#sha3-256" match no
// row.
HashId signatureHashOf(std::string_view uri) {
    for (const NamedHash& row : kSignatureHashes) {
        const std::string dashed = std::string("-").append(row.name);
        const std::string hashed = std::string("#").append(row.name);
        if (containsSubstring(uri, dashed) || containsSubstring(uri, hashed)) return row.hash;
    }
    return HashId::None;
}

}  // namespace

DSigSignatureMethod parseSignatureMethod(std::string_view uri) {
    DSigSignatureMethod method;
    for (const Sha3Method& row : kSha3SignatureMethods) {
        if (uri == row.uri) return {.hash = row.hash, .keyType = row.keyType, .pss = row.pss};
    }
    method.hash = signatureHashOf(uri);
    // "#sha3-256-rsa-MGF1" under an unlisted base gets no hash and sets this flag, and the steps
    // below still make it RSA with PSS.
    method.sha3 = method.hash == HashId::None && containsSubstring(uri, "#sha3");
    for (const KeyTypeMarker& row : kKeyTypeMarkers) {
        if (containsSubstring(uri, row.marker)) {
            method.keyType = row.keyType;
            break;
        }
    }
    method.pss = method.keyType == DSigKeyType::Rsa && containsSubstring(uri, "MGF1");
    return method;
}

HashId referenceDigestHash(std::string_view digestMethod) {
    for (const DigestUri& row : kSha3DigestUris) {
        if (digestMethod == row.uri) return row.hash;
    }
    // "xmlenc#sha512" gives SHA-512, while "xmldsig#sha1" and an empty text match no row and give
    // SHA-1.
    return firstNamedNoCase(digestMethod, kReferenceHashes, HashId::Sha1);
}

HashId signingHash(std::string_view digestName) {
    const HashId hash = _vnHash::hashId(digestName);
    // Keeps the result within the six hashes of kDigestUris and kSignatureUris. A SHA-3, MD2 or
    // other hash becomes SHA-1, which is why the two functions below deal with SHA-3 before they
    // come here.
    switch (hash) {
        case HashId::Sha256:
        case HashId::Sha384:
        case HashId::Sha512:
        case HashId::Md5:
        case HashId::Ripemd160: return hash;
        default: return HashId::Sha1;
    }
}

HashId referenceSigningHash(std::string_view digestName) {
    const std::optional<HashId> named = _vnHash::hashIdOfOwnName(digestName);
    if (named) {
        // The URI table doubles as the list of SHA-3 hashes. The name of another hash passes on to
        // signingHash.
        for (const DigestUri& row : kSha3DigestUris) {
            if (row.hash == *named) return row.hash;
        }
    }
    return signingHash(digestName);
}

HashId signingHashFor(DSigKeyType keyType, bool pss, std::string_view digestName) {
    const std::optional<HashId> named = _vnHash::hashIdOfOwnName(digestName);
    // Plain RSA, DSA and HMAC have no SHA-3 identifier here, so for them even a SHA-3 name goes on
    // to signingHash, which returns no SHA-3 hash.
    if (named && (keyType == DSigKeyType::Ecdsa || (keyType == DSigKeyType::Rsa && pss))) {
        // Comparing by hash alone is enough, because RSASSA-PSS and ECDSA both have rows for all
        // four SHA-3 sizes.
        for (const Sha3Method& row : kSha3SignatureMethods) {
            if (row.hash == *named) return row.hash;
        }
    }
    return signingHash(digestName);
}

std::string_view digestMethodUri(HashId hash) {
    for (const DigestUri& row : kSha3DigestUris) {
        if (row.hash == hash) return row.uri;
    }
    for (const DigestUri& row : kDigestUris) {
        if (row.hash == hash) return row.uri;
    }
    return kDigestUris.back().uri;
}

std::string_view signatureMethodUri(DSigKeyType keyType, bool pss, HashId hash) {
    for (const Sha3Method& row : kSha3SignatureMethods) {
        if (row.hash == hash && row.keyType == keyType && row.pss == pss) return row.uri;
    }
    // The SHA-1 row stands until the loop finds the hash, so HMAC with SHA3-256 would get the
    // hmac-sha1 URI. Pass the hash that signingHashFor chose for the same key type and padding, so
    // that the URI and the digest agree.
    const SignatureUris* row = &kSignatureUris.back();
    for (const SignatureUris& candidate : kSignatureUris) {
        if (candidate.hash == hash) row = &candidate;
    }
    switch (keyType) {
        case DSigKeyType::Rsa: return row->uris[pss ? 1 : 0];
        case DSigKeyType::Dsa: return row->uris[2];
        case DSigKeyType::Ecdsa: return row->uris[3];
        case DSigKeyType::Hmac: return row->uris[4];
        default: return {};
    }
}

std::string digestBase64ByMethod(std::string_view method, ByteView data, LogBase& log) {
    const HashId hash = firstNamedNoCase(method, kMethodHashes, HashId::None);
    // The failure shows only in the log: the text returned is then the SHA-1 digest of the data.
    // This includes the SHA-3 identifiers, as kMethodHashes has no row for them.
    if (hash == HashId::None) {
        log.LogError("Unsupported digest method");
        log.LogData("digestMethod", method);
    }
    return toBase64(_vnHash::hashBytes(data, hash == HashId::None ? HashId::Sha1 : hash));
}

void appendRandomId(std::string& out) {
    // Appends to what is there, so a prefix from the caller stays. The bounds keep each number at
    // four digits, which makes the added text 19 characters long, as in "4821-1093-7750-2206".
    for (int group = 0; group < 4; ++group) {
        if (group > 0) out += '-';
        out += std::to_string(randomInteger(1000, 9998, systemPrng()));
    }
}

std::string xmlEscapedKeepingRefs(std::string_view text) {
    std::string escaped(text);
    xmlEntityEncode(escaped);
    // Double quotes get a step of their own after the encoding, so that the value can stand inside
    // a double-quoted attribute.
    replaceAllOccurances(escaped, "\"", "&quot;");
    return escaped;
}

}  // namespace vantrel
