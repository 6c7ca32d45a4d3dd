/*
 * Turns elliptic-curve keys into DER, raw bytes, XML and JWK and back. A reader first settles the
 * curve, from an OID, a name, spelled-out parameters or the length of the input, because neither a
 * point nor a scalar can be interpreted without it. The point is then decoded by _vnEccKey, and a
 * private scalar is either joined to it by withPrivateScalar or, where no point is used, passed to
 * genPubKey. PrivateKeyInfo is unwrapped down to the same SEC1 reader that takes a bare
 * ECPrivateKey. The writers stack the same way: the PKCS#8 and XML private forms both wrap the
 * SEC1 encoding.
 */
#include "crypto/keys/ecc_formats.h"

#include <algorithm>

#include "core/base64.h"
#include "core/hex.h"
#include "core/string_replace.h"
#include "crypto/keys/key_encoding.h"
#include "json/json_object.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

constexpr std::string_view kPrimeFieldOid = "1.2.840.10045.1.1";
constexpr std::string_view kInvalidKey = "Invalid ASN.1 for ECC key.";
constexpr std::string_view kUndecodable = "Failed to decode ECC key ASN.1";
constexpr uint8_t kUncompressedPoint = 0x04;

// fieldBytes is the length of one coordinate, rounded up to whole bytes: 521 bits need 66 bytes,
// as 65 hold just 520.
struct CommonCurve {
    std::string_view name;
    std::string_view jwkName;
    size_t fieldBytes;
};

// The curves whose parameters are written and recognised in full. A bare length means the first that has it.
constexpr CommonCurve kCommonCurves[] = {
    {"secp256r1", "P-256", 32}, {"secp384r1", "P-384", 48}, {"secp521r1", "P-521", 66}, {"secp256k1", "secp256k1", 32}};

// Null for a curve outside the table, which callers also use as a plain yes-or-no test. The
// pointer refers to the static table, so it stays valid.
const CommonCurve* findCommon(const _vnEccCurve& curve) {
    const auto* found = std::ranges::find(kCommonCurves, curve.name, &CommonCurve::name);
    return found == std::end(kCommonCurves) ? nullptr : found;
}

// The search stops at the first match, so 32 gives secp256r1 and not secp256k1, which has the same
// length. A length that is not in the table gives null without a log entry, which leaves the
// message to the caller.
const _vnEccCurve* curveOfFieldSize(size_t fieldBytes, LogBase& log) {
    const auto* found = std::ranges::find(kCommonCurves, fieldBytes, &CommonCurve::fieldBytes);
    return found == std::end(kCommonCurves) ? nullptr : _vnEccCurve::loadCurveByName(found->name, log);
}

// A non-negative INTEGER as a number; nothing for a negative one.
std::optional<mp_int> naturalNumber(DerReader& in) {
    // The top bit of the first byte is the sign of a DER INTEGER: 80 is negative, while 00 80 is
    // 128. The test for empty content must stay ahead of the one that reads content[0].
    const ByteView content = in.integer();
    if (!in.ok() || content.empty() || (content[0] & 0x80) != 0) return std::nullopt;
    return mp_int::fromBytes(content);
}

// Whether explicit parameters (SEC1 C.2) describe this curve field by field: the prime, both coefficients, the base
// point, the order and the cofactor, which is 1 for every curve here. The seed is no part of it. A key may serve ECDH,
// whose parameters must carry the cofactor (RFC 3279 section 2.3.5), so it is never taken as read.
bool describesCurve(ByteView parameters, const _vnEccCurve& curve) {
    // Each result below goes into its own flag instead of one long condition. A read moves `in`
    // forward, so a read skipped by short-circuiting would make the later ones look at the wrong
    // element.
    DerReader in = DerReader(parameters).sequence();
    if (in.smallInteger() != 1) return false;
    DerReader field = in.sequence();
    const bool primeField = field.oid() == kPrimeFieldOid && naturalNumber(field) == curve.p && field.finished();
    DerReader coefficients = in.sequence();
    // The coefficients are compared as numbers, so one written without its leading zeros still
    // matches.
    const mp_int a = mp_int::fromBytes(coefficients.octetString());
    const mp_int b = mp_int::fromBytes(coefficients.octetString());
    // Steps over the optional seed; finished() would otherwise be false for parameters that carry
    // one.
    if (coefficients.hasMore()) coefficients.bitString();
    const bool sameCoefficients = coefficients.finished() && a == curve.a && b == curve.b;
    // The base point is compared as encoded bytes, so the same point in another encoding than that
    // of exportEccPoint does not match.
    const bool sameBase = equalBytes(in.octetString(), curve.base.exportEccPoint(curve.fieldBytes));
    const bool sameOrder = naturalNumber(in) == curve.order;
    const bool sameCofactor = in.hasMore() && naturalNumber(in) == mp_int(1);
    return primeField && sameCoefficients && sameBase && sameOrder && sameCofactor && in.finished();
}

// The OID of the curve that the parameters name, or that they spell out in full; empty when there is none.
std::string curveOidOf(ByteView parameters) {
    // A named OID is returned without asking whether the curve is known; that is left to the
    // lookup by the caller. Spelled-out parameters are compared with the curves of kCommonCurves
    // and no others, which is why toEccPublicKeyDer spells out just those.
    if (DerReader(parameters).nextIs(asn::kOid)) return DerReader(parameters).oid();
    for (const _vnEccCurve& curve : _vnEccCurve::all()) {
        if (findCommon(curve) && describesCurve(parameters, curve)) return std::string(curve.oid);
    }
    return {};
}

// Gives the OID of the curve.
std::optional<std::string> parseAldId(const DerElement& identifier, LogBase& log) {
    const AsnAlgorithm algorithm = DerReader(identifier.raw).algorithm();
    // This message is for an algorithm OID that was read and is a different one. An identifier
    // that yields no OID goes on to the parameters and, if they give no curve either, ends in the
    // ASN.1 errors below.
    if (!algorithm.oid.empty() && algorithm.oid != kEccKeyOid) return log.fail("Not an ECC key.");
    std::string curveOid = curveOidOf(algorithm.parameters);
    if (!curveOid.empty()) return curveOid;
    log.LogError("Failed to parse AlgorithmIdentifier");
    return log.fail(kInvalidKey);
}

// The caller has already checked that `bits` is a BIT STRING. The logged size includes the octet
// that counts unused bits, so an uncompressed P-256 point of 65 bytes shows as 66.
std::optional<_vnEccKey> loadEccPublicAsn(const DerElement& bits, std::string_view curveOid, LogBase& log) {
    LogContextExitor context(log, "loadEccPublicAsn");
    if (log.verbose()) {
        log.LogData("curveOid", curveOid);
        log.LogDataLong("dbPubKeySize", bits.content.size());
    }
    const _vnEccCurve* const curve = _vnEccCurve::loadCurveByOid(curveOid, log);
    return curve ? _vnEccKey::fromEncodedPoint(*curve, bitStringOf(bits), log) : std::nullopt;
}

// The first of the optional elements of an ECPrivateKey that wraps a value of the type.
std::optional<DerElement> findWrapped(const DerElements& elements, AsnTag type) {
    // Skips the version and the scalar, so there must be at least two elements, which readSec1
    // ensures. The number of the context tag is not looked at: the type inside tells the [0]
    // parameters, an OID, from the [1] public key, a BIT STRING.
    for (const DerElement& wrapper : std::span(elements).subspan(2)) {
        // The content of a primitive element is plain data and must not be parsed as nested DER.
        if (!wrapper.tag.constructed) continue;
        if (auto value = DerReader(wrapper.content).optionalElement(type)) return value;
    }
    return std::nullopt;
}

// An OID inside the key takes precedence over the one from the enclosing PrivateKeyInfo. If the
// inner OID is unknown the key is refused, with no second try at the outer one. A bare
// ECPrivateKey comes with an empty outerOid and so has to name its curve itself.
const _vnEccCurve* curveOfPrivateKey(const DerElements& elements, std::string_view outerOid, LogBase& log) {
    if (const auto named = findWrapped(elements, asn::kOid)) {
        if (log.verbose()) log.LogData("curveOid", oidOf(*named));
        const _vnEccCurve* const curve = _vnEccCurve::loadCurveByOid(oidOf(*named), log);
        if (!curve) log.LogError("Failed to load curve by OID.");
        return curve;
    }
    if (!outerOid.empty()) {
        log.LogData("passedInCurveOid", outerOid);
        if (const _vnEccCurve* curve = _vnEccCurve::loadCurveByOid(outerOid, log)) return curve;
        log.LogData("oidNotFound", outerOid);
    }
    return log.fail("curve OID not found.");
}

std::optional<_vnEccKey> readSec1(const DerElements& elements, std::string_view outerOid, LogBase& log) {
    // The size is tested first because elements[0] and elements[1] are read right after, and
    // findWrapped relies on it too.
    if (elements.size() < 2 || DerReader(elements[0].raw).smallInteger() != 1) return std::nullopt;
    if (elements[1].tag != asn::kOctetString) return log.fail("Did not get octets for K");
    if (elements[1].content.empty()) return log.fail("Failed to get K bytes");
    // The octets are read as a number, so their count need not equal the field length of the
    // curve.
    const mp_int d = mp_int::fromBytes(elements[1].content);
    const _vnEccCurve* const curve = curveOfPrivateKey(elements, outerOid, log);
    if (!curve) return std::nullopt;

    // A stored point that does not decode fails the whole key; the computation from d further down
    // is for a key that has no point at all.
    if (const auto point = findWrapped(elements, asn::kBitString)) {
        auto publicKey = _vnEccKey::fromEncodedPoint(*curve, bitStringOf(*point), log);
        return publicKey ? withPrivateScalar(std::move(*publicKey), d, log) : std::nullopt;
    }
    if (log.verbose()) {
        log.LogInfo("No public key bits found (this is not an error)");
        log.LogInfo("computing the public key...");
    }
    return _vnEccKey::genPubKey(*curve, d, log);
}

// Puts one common error after whatever readSec1 logged, which also covers its exits that log
// nothing themselves, such as a version other than 1.
std::optional<_vnEccKey> loadEccPrivateDer(const DerElements& elements, std::string_view outerOid, LogBase& log) {
    LogContextExitor context(log, "loadEccPrivateDer");
    auto key = readSec1(elements, outerOid, log);
    if (!key) return log.fail("Invalid ASN.1 for ECC private key.");
    if (log.verbose()) log.LogInfo("ECC parsing success.");
    return key;
}

DataBuffer namedCurveDer(const _vnEccCurve& curve) {
    DerWriter out;
    out.oid(curve.oid);
    return out.take();
}

// The ECParameters of SEC1 C.2. The coefficients are field elements, so they take the field's full length
// (SEC1 2.3.5); a strict reader refuses the P-521 curve with a shortened b.
DataBuffer explicitCurveDer(const _vnEccCurve& curve) {
    // The order of the elements must agree with describesCurve, or a key written here could not be
    // read back.
    DerWriter out;
    out.sequence([&] {
        out.integer(1);
        out.sequence([&] {
            out.oid(kPrimeFieldOid);
            out.unsignedInteger(curve.p.toBytes());
        });
        out.sequence([&] {
            out.octetString(curve.a.toBytes(curve.fieldBytes));
            out.octetString(curve.b.toBytes(curve.fieldBytes));
            // The seed is optional, and describesCurve accepts the parameters with or without it.
            if (!curve.seed.empty()) out.bitString(curve.seed);
        });
        out.octetString(curve.base.exportEccPoint(curve.fieldBytes));
        out.unsignedInteger(curve.order.toBytes());
        // The cofactor, which describesCurve insists on finding.
        out.integer(1);
    });
    return out.take();
}

// Keeps leading zeros, so the length depends on the curve and not on the value: on P-521 the
// number 5 becomes 65 zero bytes and then 05. JWK and SEC1 both require this fixed length.
DataBuffer fieldBytesOf(const _vnEccKey& key, const mp_int& value) {
    return value.toBytes(key.curve->fieldBytes);
}

// Usual order gives kty, crv, x, y. A thumbprint hashes the text itself, and RFC 7638 wants the
// members sorted by name: crv, kty, x, y. The writer is returned unfinished so that
// toEccPrivateKeyJwk can still add d.
JwkWriter publicJwk(const _vnEccKey& key, JwkOrder order) {
    JwkWriter jwk;
    if (order == JwkOrder::Usual) jwk.text("kty", "EC");
    jwk.text("crv", jwkCurveName(*key.curve));
    if (order == JwkOrder::Thumbprint) jwk.text("kty", "EC");
    jwk.bytes("x", fieldBytesOf(key, key.point.x)).bytes("y", fieldBytesOf(key, key.point.y));
    return jwk;
}

}  // namespace

std::optional<_vnEccKey> loadEccDer(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadAnyEccAsn");
    const DerElements elements = sequenceElements(der);
    if (elements.empty()) return log.fail(kUndecodable);
    // A public key without an AlgorithmIdentifier in front has nothing that tells its curve.
    if (elements[0].tag == asn::kBitString) {
        log.LogError("The ECC curve OID is unknown.");
        return log.fail(kInvalidKey);
    }
    if (elements.size() < 2) return log.fail(kInvalidKey);
    // The tags tell the three forms apart. A SEQUENCE first is SubjectPublicKeyInfo; otherwise the
    // first element is taken as a version, and a SEQUENCE after it means PrivateKeyInfo, anything
    // else ECPrivateKey.
    const bool isPublic = elements[0].tag == asn::kSequence;
    if (!isPublic && elements[1].tag != asn::kSequence) return loadEccPrivateDer(elements, {}, log);

    const auto curveOid = parseAldId(elements[isPublic ? 0 : 1], log);
    if (!curveOid) return std::nullopt;
    if (isPublic) {
        if (elements[1].tag != asn::kBitString) return log.fail("Expected an ASN.1 bitstring.");
        return loadEccPublicAsn(elements[1], *curveOid, log);
    }
    if (elements.size() < 3 || elements[2].tag != asn::kOctetString) return log.fail(kInvalidKey);
    // The OCTET STRING contains a complete ECPrivateKey in DER. That inner key may leave out its
    // curve, so the OID of the outer identifier goes along.
    const DerElements sec1 = sequenceElements(elements[2].content);
    if (sec1.empty()) return log.fail(kUndecodable);
    return loadEccPrivateDer(sec1, *curveOid, log);
}

std::optional<_vnEccKey> loadEccPublicPoint(ByteView point, LogBase& log) {
    LogContextExitor context(log, "_loadEccPublicRaw");
    if (point.empty() || point[0] != kUncompressedPoint) return log.fail("Not a raw ECC public key.");
    log.LogDataLong("szRawPublicKey", point.size());
    // The length is one marker byte and two coordinates: 65 / 2 is 32 and selects P-256, 133 / 2
    // is 66 and selects P-521. The test for an odd length is needed because 64 / 2 would also give
    // 32.
    const _vnEccCurve* const curve = point.size() % 2 == 1 ? curveOfFieldSize(point.size() / 2, log) : nullptr;
    if (!curve) return log.fail("Invalid ECC public key size.");
    return _vnEccKey::fromEncodedPoint(*curve, point, log);
}

// The scalar must come at full length: 31 bytes are refused even if the missing byte was zero. The
// flag decides between the two curves of 32 bytes and changes nothing for 48 or 66.
std::optional<_vnEccKey> loadEccPrivateRaw(ByteView scalar, bool isSecp256k1, LogBase& log) {
    LogContextExitor context(log, "loadEccPrivateRaw");
    const _vnEccCurve* curve = curveOfFieldSize(scalar.size(), log);
    if (!curve) return log.fail("Invalid ECC key size.");
    if (isSecp256k1 && curve->name == "secp256r1") curve = _vnEccCurve::loadCurveByName("secp256k1", log);
    auto key = _vnEccKey::genPubKey(*curve, mp_int::fromBytes(scalar), log);
    if (!key) log.LogError("Failed to generate EC public key from private.");
    return key;
}

std::optional<_vnEccKey> loadSshPubKey(std::string_view curveName, ByteView point, LogBase& log) {
    LogContextExitor context(log, "loadSshPubKey");
    const _vnEccCurve* const curve = _vnEccCurve::loadCurveByName(curveName, log);
    return curve ? _vnEccKey::fromEncodedPoint(*curve, point, log) : std::nullopt;
}

std::optional<_vnEccKey> withPrivateScalar(_vnEccKey publicKey, const mp_int& d, LogBase& log) {
    // Brings d into the range below the order: order + 5 becomes 5, and the order itself becomes
    // 0, which the next line refuses.
    publicKey.d = d % publicKey.curve->order;
    if (!publicKey.isPrivate()) return log.fail("The private key is zero.");
    return publicKey;
}

std::optional<_vnEccKey> loadEccXml(const TreeNode& element, LogBase& log) {
    const TreeNode* const point = element.getChildWithTag("*:PublicKey");
    // Without a PublicKey child the text is the base64 of DER, and loadEccDer finds out whether it
    // is public or private. Until then it is handled as a secret.
    if (!point) return loadEccDer(decodeSecretBase64(takeSecret(element.getContent()).text()), log);

    const TreeNode* const namedCurve = element.getChildWithTag("*:NamedCurve");
    const std::string* const uri = namedCurve ? namedCurve->getAttributeValueByName("URI") : nullptr;
    std::string curveOid = uri ? *uri : std::string();
    // "urn:oid:1.2.840.10045.3.1.7" becomes the bare OID, which loadSshPubKey then looks up in
    // place of a name.
    replaceFirstOccurance(curveOid, "urn:oid:", "");
    return loadSshPubKey(curveOid, decodeBase64(point->getContent()), log);
}

std::optional<_vnEccKey> loadAnyJwk_ecc(const JsonObject& jwk, LogBase& log) {
    LogContextExitor context(log, "loadAnyJwk_ecc");
    const bool isPrivate = jwk.findAtPath("d");
    mp_int d;
    // A d that is present but cannot be decoded fails the key, so a damaged private key does not
    // load as a public one.
    if (isPrivate && !jsonBase64UrlToMpInt(jwk, "d", d)) return std::nullopt;
    const auto curveName = jwk.stringOfPath("crv");
    if (!curveName) return log.fail("JWK crv member in ECC key is missing");
    const _vnEccCurve* const curve = _vnEccCurve::loadCurveByName(*curveName, log);
    if (!curve) {
        log.LogError("Invalid ECC curve name");
        log.LogData("crv", *curveName);
        return std::nullopt;
    }
    _vnEccPoint point;
    if (!jsonBase64UrlToMpInt(jwk, "x", point.x) || !jsonBase64UrlToMpInt(jwk, "y", point.y)) return std::nullopt;
    auto key = _vnEccKey::fromPoint(*curve, std::move(point), log);
    return key && isPrivate ? withPrivateScalar(std::move(*key), d, log) : key;
}

// The optional [1] public key is left out, so readSec1 computes it when it reads this form. The
// [0] element names the curve, which makes the encoding usable without a PrivateKeyInfo around it.
DataBuffer toEccPkcs1PrivateKeyDer(const _vnEccKey& key) {
    DerWriter out;
    out.sequence([&] {
        out.integer(1);
        out.octetString(fieldBytesOf(key, key.d));
        out.context(0, [&] { out.oid(key.curve->oid); });
    });
    return out.take();
}

DataBuffer toEccPkcs8PrivateKeyDer(const _vnEccKey& key) {
    return privateKeyInfo(kEccKeyOid, namedCurveDer(*key.curve), toEccPkcs1PrivateKeyDer(key), key.keyAttributes);
}

DataBuffer toEccPublicKeyDer(const _vnEccKey& key, KeyForm form) {
    // A curve outside kCommonCurves is named by its OID even in the Pkcs8 form, because curveOidOf
    // would not recognise its parameters.
    const bool spellOut = form == KeyForm::Pkcs8 && findCommon(*key.curve);
    const DataBuffer parameters = spellOut ? explicitCurveDer(*key.curve) : namedCurveDer(*key.curve);
    return subjectPublicKeyInfo(kEccKeyOid, parameters, key.exportPubKeyPoint());
}

std::string toEccPrivateKeyXml(const _vnEccKey& key) {
    const DataBuffer der = toEccPkcs1PrivateKeyDer(key);
    std::string xml = "<ECCKeyValue curve=\"" + std::string(key.curve->name) + "\">";
    // For secp256r1 the opening tag has 31 characters and the DER 51 bytes, so 164 are reserved;
    // the tag, 68 characters of base64 and 14 of closing tag need 113.
    xml.reserve(2 * (xml.size() + der.size()));  // growing would leave copies of the key in freed memory
    encodeBase64(der, xml);
    xml += "</ECCKeyValue>";
    return xml;
}

// The attributes repeat what the content says; loadEccXml reads the content alone.
std::string toEccPublicKeyXml(const _vnEccKey& key) {
    return "<ECCPublicKey curve=\"" + std::string(key.curve->name) + "\" x=\"" + toHex(fieldBytesOf(key, key.point.x)) +
           "\" y=\"" + toHex(fieldBytesOf(key, key.point.y)) + "\">" +
           toBase64(toEccPublicKeyDer(key, KeyForm::Pkcs8)) + "</ECCPublicKey>";
}

std::string toEccPublicKeyXmlDSig(const _vnEccKey& key) {
    std::string xml = "<ECKeyValue xmlns=\"http://www.w3.org/2009/xmldsig11#\">";
    xml.append("<NamedCurve URI=\"urn:oid:").append(key.curve->oid).append("\" />");
    appendXmlNumber(xml, "PublicKey", key.exportPubKeyPoint());
    return xml + "</ECKeyValue>";
}

std::string toEccPrivateKeyJwk(const _vnEccKey& key) {
    return publicJwk(key, JwkOrder::Usual).bytes("d", fieldBytesOf(key, key.d)).finish();
}

std::string toEccPublicKeyJwk(const _vnEccKey& key, JwkOrder order) {
    return publicJwk(key, order).finish();
}

std::string_view jwkCurveName(const _vnEccCurve& curve) {
    const CommonCurve* const common = findCommon(curve);
    return common ? common->jwkName : curve.name;
}

}  // namespace vantrel
