/*
 * Moves Ed25519 keys between the two 32-byte halves of _vnEd25519 and DER, XML and JWK. The
 * readers find the key bytes in their container and then make one of two calls,
 * Ed25519::genKeyPair for a seed or ed25519PublicKey for a public key; an empty result becomes a
 * log entry and a failed load. For DER, the tag of the first element decides between the public
 * and the private reader. The PKCS#8 writers share seedDer, and both JWK writers start from
 * publicJwk.
 */
#include "crypto/keys/ed25519_formats.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/pubkey/ed25519/ed25519.h"
#include "json/json_object.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

constexpr size_t kKeyBytes = _vnEd25519::kKeyBytes;
constexpr std::string_view kCommentOid = "1.2.840.113549.1.9.9.20";  // as in the example of RFC 8410 10.3
constexpr std::string_view kInvalidAsn = "Invalid ed25519 ASN.1";

// The log names the check that failed by its number.
enum class Check {
    // The values are logged as they stand, so renumbering them would change the meaning of a
    // logged number.
    PublicOid = 1,
    PublicAlgorithm = 3,
    PublicKeyPresent = 4,
    PublicKeyType = 5,
    AlgorithmPresent = 6,
    PrivateOid = 7,
    ShortSeedPresent = 9,
    ShortSeedSize = 11,
    SeedPresent = 12,
    SeedSize = 14,
    StoredPublicKeySize = 15,
};

// The returned Failure becomes an empty optional or, in checkStoredPublicKey, false, so a check
// can log and leave in one statement.
Failure failed(Check check, LogBase& log) {
    log.LogError(kInvalidAsn);
    log.LogDataLong("returnPoint", static_cast<int>(check));
    return {};
}

Failure wrongByteCount(size_t count, LogBase& log) {
    log.LogError("Unexpected number of key bytes");
    log.LogDataLong("numBytes", count);
    return {};
}

std::optional<_vnEd25519> readPublicKeyInfo(const DerElements& elements, LogBase& log) {
    // The caller has made sure that elements[0] exists and is a SEQUENCE. Its content begins with
    // the algorithm OID; whatever follows that OID is not looked at.
    const std::string oid = DerReader(elements[0].content).oid();
    if (oid.empty()) return failed(Check::PublicOid, log);
    if (oid != kEd25519Oid) return failed(Check::PublicAlgorithm, log);
    if (elements.size() < 2) return failed(Check::PublicKeyPresent, log);
    if (elements[1].tag != asn::kBitString) return failed(Check::PublicKeyType, log);
    auto key = ed25519PublicKey(bitStringOf(elements[1]));
    if (!key) log.LogError("ed25519 public key is not 32 bytes.");
    return key;
}

// The first value of the first attribute, whatever its type.
std::string commentOf(const DerElement& attributes) {
    // The [0] tag stands in place of the SET tag, so the content begins directly with the first
    // attribute, a SEQUENCE of a type and a SET of values. The type is skipped.
    DerReader attribute = DerReader(attributes.content).sequence();
    attribute.skip();
    // A primitive element cannot hold attributes and gives an empty comment.
    return attributes.tag.constructed ? std::string(asText(attribute.set().element().content)) : std::string();
}

bool checkStoredPublicKey(ByteView stored, const _vnEd25519& key, LogBase& log) {
    // The content of a BIT STRING starts with an octet that counts unused bits, which makes 33
    // bytes; a bare key of 32 is accepted too. Taking the last 32 serves both.
    if (stored.size() != kKeyBytes && stored.size() != kKeyBytes + 1) return failed(Check::StoredPublicKeySize, log);
    stored = stored.last(kKeyBytes);
    if (equalBytes(stored, key.publicKey)) return true;
    log.LogError("Computed ed25519 public key does not equal the PKCS8 stored public key");
    log.LogDataHex("storedPubKey", stored);
    log.LogDataHex("computedPubKey", key.publicKey);
    return false;
}

std::optional<_vnEd25519> readPrivateKeyInfo(const DerElements& elements, std::string& comment, LogBase& log) {
    if (elements.size() < 2) return failed(Check::AlgorithmPresent, log);
    const std::string oid = DerReader(elements[1].content).oid();
    if (oid.empty()) return failed(Check::PrivateOid, log);
    const bool isShort = oid == kX25519Oid;
    if (!isShort && oid != kEd25519Oid) {
        log.LogData("invalid_oid", oid);
        return std::nullopt;
    }
    if (elements.size() < 3) return failed(isShort ? Check::ShortSeedPresent : Check::SeedPresent, log);

    // RFC 8410 puts the seed in an OCTET STRING inside this one, but a seed stored directly is
    // read as well.
    const ByteView seed = withoutOctetStringHeader(elements[2].content);
    auto key = Ed25519::genKeyPair(seed);
    if (!key && isShort) log.LogDataLong("privKeyNumBytes", seed.size());
    if (!key) return failed(isShort ? Check::ShortSeedSize : Check::SeedSize, log);
    // The short form ends here: a comment or a stored public key is read for kEd25519Oid alone.
    if (isShort) return key;

    // Attributes and public key are found by position, after the version, the algorithm and the
    // seed.
    if (elements.size() > 3) comment = commentOf(elements[3]);
    if (!comment.empty()) log.LogData("ed25519_key_comment", comment);
    if (elements.size() > 4 && !checkStoredPublicKey(elements[4].content, *key, log)) return std::nullopt;
    return key;
}

// The CurvePrivateKey of RFC 8410.
DataBuffer seedDer(const _vnEd25519& key) {
    // Gives 34 bytes for a 32-byte seed, 04 20 and the seed itself. The callers wrap this in the
    // outer OCTET STRING.
    DerWriter out;
    out.octetString(key.privateKey);
    return out.take();
}

JwkWriter publicJwk(const _vnEd25519& key, JwkOrder order) {
    JwkWriter jwk;
    // A thumbprint needs the members sorted by name: crv, kty, x.
    if (order == JwkOrder::Usual) jwk.text("kty", "OKP").text("crv", "Ed25519");
    if (order == JwkOrder::Thumbprint) jwk.text("crv", "Ed25519").text("kty", "OKP");
    jwk.bytes("x", key.publicKey);
    return jwk;
}

}  // namespace

ByteView withoutOctetStringHeader(ByteView seed) {
    // Both tests are needed. A bare seed of 32 bytes may happen to start with 04 20 and must stay
    // whole, while a wrapped one has 34.
    const bool wrapped = seed.size() == kKeyBytes + 2 && asText(seed).starts_with("\x04\x20");
    return wrapped ? seed.last(kKeyBytes) : seed;
}

std::optional<_vnEd25519> ed25519PublicKey(ByteView bytes) {
    if (bytes.size() != kKeyBytes) return std::nullopt;
    _vnEd25519 key;
    key.publicKey.assign(bytes);
    return key;
}

std::optional<_vnEd25519> loadEd25519Asn(ByteView der, std::string& comment, LogBase& log) {
    LogContextExitor context(log, "loadEd25519Asn");
    // Cleared before anything can fail, so the caller is not left with the comment of an earlier
    // key.
    comment.clear();
    const DerElements elements = sequenceElements(der);
    if (elements.empty()) return log.fail(kInvalidAsn);
    return elements[0].tag == asn::kSequence ? readPublicKeyInfo(elements, log)
                                             : readPrivateKeyInfo(elements, comment, log);
}

std::optional<_vnEd25519> ed25519_loadAnyXml(const TreeNode& element, LogBase& log) {
    LogContextExitor context(log, "ed25519_loadAnyXml");
    const DataBuffer text = takeSecret(element.getContent());
    if (!isBase64(text.text())) return log.fail("Content was not properly base64 encoded.");
    const DataBuffer bytes = decodeSecretBase64(text.text());
    // The length tells the kind: 64 bytes are a seed followed by its public key, of which the seed
    // alone is used, and 32 bytes are a public key. A seed by itself would therefore be read as a
    // public key.
    auto key =
        bytes.size() == 2 * kKeyBytes ? Ed25519::genKeyPair(bytes.view().first(kKeyBytes)) : ed25519PublicKey(bytes);
    if (!key) return wrongByteCount(bytes.size(), log);
    return key;
}

std::optional<_vnEd25519> loadAnyJwk_ed25519(const JsonObject& jwk, LogBase& log) {
    LogContextExitor context(log, "loadAnyJwk_ed25519");
    const auto curve = jwk.stringOfPath("crv");
    if (!curve) return log.fail("JWK crv member in OKP key is missing");
    if (!equalsIgnoreCase(*curve, "Ed25519")) {
        log.LogError("Unsupported OKP curve name");
        log.LogData("crv", *curve);
        return std::nullopt;
    }
    const bool isPrivate = jwk.findAtPath("d");
    // When d is present it is the sole source of the key, and x is not read.
    const DataBuffer bytes = jsonBase64UrlBytes(jwk, isPrivate ? "d" : "x");
    auto key = isPrivate ? Ed25519::genKeyPair(bytes) : ed25519PublicKey(bytes);
    if (!key) return wrongByteCount(bytes.size(), log);
    return key;
}

DataBuffer toEd25519PublicKeyDer(const _vnEd25519& key) {
    // No parameters are passed, since RFC 8410 requires them to be absent.
    return subjectPublicKeyInfo(kEd25519Oid, {}, key.publicKey);
}

DataBuffer toEd25519PrivateKeyDer(const _vnEd25519& key) {
    return privateKeyInfo(kX25519Oid, {}, seedDer(key));
}

DataBuffer toEd25519Pkcs8PrivateKeyDer(const _vnEd25519& key, std::string_view comment) {
    if (comment.empty()) return privateKeyInfo(kEd25519Oid, {}, seedDer(key));
    DerWriter out;
    out.sequence([&] {
        // Version 1 means the second version, which RFC 5958 requires once a public key is
        // included.
        out.integer(1);
        out.algorithm(kEd25519Oid);
        out.octetString(seedDer(key));
        out.context(0, [&] {
            out.sequence([&] {
                out.oid(kCommentOid);
                out.set([&] { out.string(asn::kUtf8String, comment); });
            });
        });
        // The context tag replaces the BIT STRING tag, but the octet for 0 unused bits remains, so
        // checkStoredPublicKey finds 33 bytes.
        out.bitString(key.publicKey, 0, asn::contextPrimitive(1));
    });
    return out.take();
}

std::string toEd25519PrivateKeyXml(const _vnEd25519& key) {
    DataBuffer pair = key.privateKey;
    pair.append(key.publicKey);
    std::string xml;
    // The pair of 64 bytes reserves 128 characters; 88 of base64 and 35 for the two tags make 123,
    // so a longer element name would need more room.
    xml.reserve(2 * pair.size());  // growing would leave copies of the key in freed memory
    appendXmlNumber(xml, "Ed25519KeyValue", pair);
    return xml;
}

std::string toEd25519PublicKeyXml(const _vnEd25519& key) {
    std::string xml;
    appendXmlNumber(xml, "Ed25519PublicKey", key.publicKey);
    return xml;
}

std::string toEd25519PrivateKeyJwk(const _vnEd25519& key) {
    return publicJwk(key, JwkOrder::Usual).bytes("d", key.privateKey).text("use", "sig").finish();
}

std::string toEd25519PublicKeyJwk(const _vnEd25519& key, JwkOrder order) {
    return publicJwk(key, order).finish();
}

}  // namespace vantrel
