// The container's readers for one form each, which hand over to the reader of the key's kind.
#include "crypto/keys/dsa_formats.h"
#include "crypto/keys/ecc_formats.h"
#include "crypto/keys/ed25519_formats.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/public_key.h"
#include "crypto/keys/rsa_formats.h"
#include "crypto/pubkey/ed25519/ed25519.h"
#include "json/json_object.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

constexpr std::string_view kGostOid = "1.2.804.2.1.1.1.1.3.1.1";

// The content may be a secret, so the log gets only the outline.
Failure invalidStructure(ByteView der, const DerElements& elements, LogBase& log) {
    log.LogError("Invalid ASN.1 for public/private key");
    log.LogDataLong("szDer", der.size());
    log.LogDataLong("numElements", elements.size());
    return {};
}

}  // namespace

// Tells the forms apart by the outer sequence alone: the number of its elements and the tags of
// the first two. The order of tests matters, since the later ones rely on there being no algorithm
// identifier.
bool _vnPublicKey::loadAnyDer(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadAnyDer");
    constexpr size_t kDsaElements = 6;
    constexpr size_t kRsaPublicElements = 2;
    constexpr size_t kRsaPrivateElements = 9;
    clearPublicKey();
    const DerElements elements = sequenceElements(der);
    if (elements.size() < 2) return invalidStructure(der, elements, log);

    // A PKCS8 private key starts with a version and has the algorithm second; a public key info
    // starts with the algorithm. Index 1 exists because fewer than two elements were refused
    // above.
    const bool hasVersion = elements[0].tag == asn::kInteger;
    if (const DerElement& algorithm = elements[hasVersion ? 1 : 0]; algorithm.tag == asn::kSequence) {
        return loadByAlgorithm(der, algorithm.raw, log) || invalidStructure(der, elements, log);
    }
    if (!hasVersion) return invalidStructure(der, elements, log);
    // The traditional DSA key is a version followed by p, q, g, y and x, which makes six elements.
    if (elements.size() == kDsaElements) return adopt(loadDsaPkcs1Asn(der, log));

    // An ECPrivateKey without its optional parts has two elements too, but not two numbers.
    const bool isPkcs1 = elements.size() == kRsaPublicElements || elements.size() >= kRsaPrivateElements;
    // A PKCS1 public key is n and e; a private one is a version and eight numbers, so nine or
    // more. The tag test keeps out a two-element ECPrivateKey, whose second element is an octet
    // string.
    if (isPkcs1 && elements[1].tag != asn::kOctetString) return adopt(loadRsaPkcs1Asn(der, log));
    // What remains can only be an ECPrivateKey, whose version is 1.
    if (DerReader(elements[0].raw).smallInteger() != 1) return invalidStructure(der, elements, log);
    return adopt(loadEccDer(der, log));
}

// Reads just the OID from the identifier and hands the whole DER to the loader for that kind,
// which parses it again from the start. A false result makes loadAnyDer log the outline of the
// structure as well.
bool _vnPublicKey::loadByAlgorithm(ByteView der, ByteView algorithmIdentifier, LogBase& log) {
    DerReader algorithm = DerReader(algorithmIdentifier).sequence();
    if (!algorithm.nextIs(asn::kOid)) return log.fail("No PKCS8 \tAlgorithmIdentifier");
    const std::string oid = algorithm.oid();
    if (oid.empty()) return log.fail("Failed to get OID.");

    if (isRsaKeyOid(oid)) return adopt(loadRsaPkcs8Asn(der, log));
    if (oid == kEccKeyOid) return adopt(loadEccDer(der, log));
    if (oid == kDsaKeyOid) return adopt(loadDsaPkcs8Asn(der, log));
    if (oid == kEd25519Oid || oid == kX25519Oid) {
        // Kept in a local until adopt has succeeded, so a key that fails to load does not bring
        // its comment into the container.
        std::string storedComment;
        if (!adopt(loadEd25519Asn(der, storedComment, log))) return false;
        comment = std::move(storedComment);
        return true;
    }
    log.LogError("Unrecognized PKCS8 OID.");
    log.LogData("oid", oid);
    // This OID is known only to give a clearer message; the load fails as for other unrecognized
    // OIDs.
    if (oid == kGostOid) log.LogError("Vantrel does not support Gost34310WithGost34311");
    return false;
}

bool _vnPublicKey::loadAnyXml(std::string_view xml, LogBase& log) {
    clearPublicKey();
    const XmlHandle root = parseXmlSb(xml);
    if (!root) return log.fail("Failed to load XML");
    // The "*:" prefix is there so that a root element with a namespace prefix matches too.
    const auto is = [&](std::string_view name) { return root->tagMatches("*:" + std::string(name), true); };
    // Public and private forms share one loader. For RSA the child elements, not the root's name,
    // decide which it is.
    if (is("RSAKeyValue") || is("RSAPublicKey")) return adopt(loadRsaXml(*root, log));
    if (is("DSAKeyValue") || is("DSAPublicKey")) return adopt(loadDsaXml(*root, log));
    if (is("ECKeyValue") || is("ECCKeyValue") || is("ECCPublicKey")) return adopt(loadEccXml(*root, log));
    if (is("Ed25519KeyValue") || is("Ed25519PublicKey")) return adopt(ed25519_loadAnyXml(*root, log));
    log.LogError("Unrecognized key XML.");
    log.LogData("rootTag", root->getTag());
    return false;
}

bool _vnPublicKey::loadAnyJwk(std::string_view json, LogBase& log) {
    if (log.verbose()) log.LogInfo("Loading a JWK...");
    clearPublicKey();
    JsonObject jwk;
    if (!jwk.loadJson(json)) return log.fail("Failed to load JSON.");
    const auto type = jwk.stringOfPath("kty");
    if (!type) return log.fail("kty member is missing.");
    // The type is compared exactly, so "rsa" in lower case is not accepted and ends in the log as
    // an unrecognized kty.
    if (type == "RSA") return adopt(loadAnyJwk_rsa(jwk, log));
    if (type == "EC") return adopt(loadAnyJwk_ecc(jwk, log));
    if (type == "DSA") return adopt(loadAnyJwk_dsa(jwk, log));
    if (type == "OKP") return adopt(loadAnyJwk_ed25519(jwk, log));
    log.LogData("kty", *type);
    return false;
}

bool _vnPublicKey::loadEccPublicRaw(ByteView point, LogBase& log) {
    return adopt(loadEccPublicPoint(point, log));
}

// The seed is the private half; the pair is generated from it, so the caller need not supply the
// public key.
bool _vnPublicKey::loadEd25519(ByteView seed) {
    return adopt(Ed25519::genKeyPair(seed));
}

bool _vnPublicKey::loadEd25519Public(ByteView publicKey) {
    return adopt(ed25519PublicKey(publicKey));
}

}  // namespace vantrel
