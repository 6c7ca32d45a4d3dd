/*
 * Converts RSA keys between rsa_key and their DER, XML and JWK forms. The DER loaders build on
 * each other: loadRsaDer picks the wrapped or the bare form, and the PKCS8 loader unwraps its
 * content and passes it to the PKCS1 loader. XML and JWK read the modulus and exponent first and
 * then take the private numbers through one shared table, which the writers use too. The loaders
 * return nothing on failure, while the writers expect a key that is already filled.
 */
#include "crypto/keys/rsa_formats.h"

#include <algorithm>

#include "crypto/keys/key_encoding.h"
#include "json/json_object.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

constexpr std::string_view kInvalidPkcs8 = "Invalid PKCS8 ASN.1 for RSA key";

// Ties a member of rsa_key to its name in each text form, so that readers and writers loop over
// one table instead of repeating the six numbers.
struct PrivateNumber {
    mp_int rsa_key::*value;
    std::string_view xmlName;
    std::string_view jwkName;
};

// In the order in which they are written.
constexpr PrivateNumber kPrivateNumbers[] = {
    {&rsa_key::d, "D", "d"},    {&rsa_key::p, "P", "p"},    {&rsa_key::q, "Q", "q"},
    {&rsa_key::dP, "DP", "dp"}, {&rsa_key::dQ, "DQ", "dq"}, {&rsa_key::qInv, "InverseQ", "qi"},
};

// All or nothing: the first number that cannot be read ends the loop, and the untouched public key
// is returned. A JWK with "d" to "dq" but no "qi" thus loads as a public key, without stray
// private numbers.
template <class Reader>
rsa_key withPrivateNumbers(const rsa_key& publicKey, Reader read) {
    rsa_key key = publicKey;
    key.isPrivate =
        std::ranges::all_of(kPrivateNumbers, [&](const auto& number) { return read(number, key.*number.value); });
    return key.isPrivate ? key : publicKey;
}

Failure invalidPkcs8(std::string_view detail, LogBase& log) {
    log.LogError(kInvalidPkcs8);
    return log.fail(detail);
}

}  // namespace

// Besides the plain RSA OID this accepts those of RSASSA-PSS and of SHA-256 with RSA, as the
// numbers in the key are the same.
bool isRsaKeyOid(std::string_view oid) {
    return oid == kRsaEncryptionOid || oid == "1.2.840.113549.1.1.10" || oid == "1.2.840.113549.1.1.11";
}

std::optional<rsa_key> loadRsaPkcs1Asn(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadRsaPkcs1Asn");
    constexpr size_t kPublicElements = 2;
    constexpr size_t kPrivateElements = 9;
    const DerElements elements = sequenceElements(der);
    rsa_key key;
    // Nine elements are the version and eight numbers. More are accepted, and those after the
    // ninth are ignored.
    key.isPrivate = elements.size() >= kPrivateElements;
    if (!key.isPrivate && elements.size() != kPublicElements) return log.fail("Invalid ASN.1 for PKCS1 RSA key");

    const bool read =
        key.isPrivate ? readIntegers(elements, 1, {&key.n, &key.e, &key.d, &key.p, &key.q, &key.dP, &key.dQ, &key.qInv})
                      : readIntegers(elements, 0, {&key.n, &key.e});
    if (!read) return log.fail("Failed to parse RSA bignums");
    return key;
}

std::optional<rsa_key> loadRsaPkcs8Asn(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadRsaPkcs8Asn");
    const DerElements elements = sequenceElements(der);
    if (elements.empty()) return invalidPkcs8("part 0 is missing.", log);
    // A public key info is the algorithm and a bit string; a private key has a version in front.
    // The data is thus at index 1 or 2, with the algorithm just before it.
    const bool isPublic = elements[0].tag == asn::kSequence;
    const size_t dataIndex = isPublic ? 1 : 2;
    if (elements.size() <= dataIndex) {
        return invalidPkcs8(isPublic ? "BITSTRING is missing." : "OCTETSTRING is missing", log);
    }
    const DerElements algorithm = sequenceElements(elements[dataIndex - 1].raw);
    if (algorithm.empty()) return invalidPkcs8("OID is missing.", log);

    const DerElement& data = elements[dataIndex];
    if (algorithm[0].tag != asn::kOid || (data.tag != asn::kBitString && data.tag != asn::kOctetString)) {
        log.LogError("Unexpected ASN.1 types for OID or BITSTRING/OCTETSTRING.");
        return log.fail(kInvalidPkcs8);
    }
    if (!isRsaKeyOid(oidOf(algorithm[0]))) return log.fail("The OID is not for RSA.");
    // The content of a bit string starts with a count of unused bits, so it cannot be passed on as
    // it stands, unlike that of an octet string.
    const ByteView pkcs1 = isPublic ? bitStringOf(data) : data.content;
    if (pkcs1.empty()) return log.fail(kInvalidPkcs8);

    auto key = loadRsaPkcs1Asn(pkcs1, log);
    // The optional attributes follow the private key under context tag 0. They are kept with their
    // tag, and toRsaPkcs8PrivateKeyDer writes them out again.
    if (key && !isPublic && elements.size() > 3 && elements[3].tag == asn::context(0)) {
        key->keyAttributes.assign(elements[3].raw);
        if (log.verbose()) log.LogDataHex("pkcs8_attrs", key->keyAttributes);
    }
    return key;
}

std::optional<rsa_key> loadRsaDer(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadRsaDer");
    const DerElements elements = sequenceElements(der);
    if (elements.size() < 2) return log.fail("Invalid ASN.1 for RSA key");
    // A sequence among the first two elements is the algorithm identifier: first in a public key,
    // second in a private one. The PKCS1 form has only integers there.
    const bool hasAlgorithm = elements[0].tag == asn::kSequence || elements[1].tag == asn::kSequence;
    return hasAlgorithm ? loadRsaPkcs8Asn(der, log) : loadRsaPkcs1Asn(der, log);
}

std::optional<rsa_key> loadRsaXml(const TreeNode& element, LogBase& log) {
    LogContextExitor context(log, "loadAnyXml");
    rsa_key key;
    if (!xmlBase64ToMpInt(element, "Modulus", key.n, log) || !xmlBase64ToMpInt(element, "Exponent", key.e, log)) {
        return std::nullopt;
    }
    // Without P the key is taken as public straight away, and no read of the private numbers is
    // tried.
    if (!element.getChildWithTag("*:P")) return key;
    return withPrivateNumbers(key, [&](const PrivateNumber& number, mp_int& value) {
        return xmlBase64ToMpInt(element, number.xmlName, value, log);
    });
}

std::optional<rsa_key> loadAnyJwk_rsa(const JsonObject& jwk, LogBase& log) {
    LogContextExitor context(log, "loadAnyJwk_rsa");
    rsa_key key;
    if (!jsonBase64UrlToMpInt(jwk, "n", key.n) || !jsonBase64UrlToMpInt(jwk, "e", key.e)) return std::nullopt;
    // There is no test for a private part beforehand: a public JWK fails at "d", and
    // withPrivateNumbers then returns the public key.
    return withPrivateNumbers(key, [&](const PrivateNumber& number, mp_int& value) {
        return jsonBase64UrlToMpInt(jwk, number.jwkName, value);
    });
}

DataBuffer toRsaPkcs1PrivateKeyDer(const rsa_key& key) {
    // The leading 0 is the version of a key with two primes; loadRsaPkcs1Asn skips it.
    return integerSequence({0, key.n, key.e, key.d, key.p, key.q, key.dP, key.dQ, key.qInv});
}

DataBuffer toRsaPkcs1PublicKeyDer(const rsa_key& key) {
    return integerSequence({key.n, key.e});
}

DataBuffer toRsaPkcs8PrivateKeyDer(const rsa_key& key) {
    return privateKeyInfo(kRsaEncryptionOid, DerWriter::kNullParameters, toRsaPkcs1PrivateKeyDer(key),
                          key.keyAttributes);
}

DataBuffer toRsaPkcs8PublicKeyDer(const rsa_key& key) {
    return subjectPublicKeyInfo(kRsaEncryptionOid, DerWriter::kNullParameters, toRsaPkcs1PublicKeyDer(key));
}

std::string toRsaPrivateKeyXml(const rsa_key& key) {
    const size_t modulusBytes = key.modulusBytes();
    std::string xml = "<RSAKeyValue>";
    // Modulus and D take a full width each and the other five a half: 4.5 widths, or about 6 in
    // base64. For a modulus of 256 bytes that is some 1536 characters out of 2304 reserved, which
    // leaves room for the tags.
    xml.reserve(8 * modulusBytes + 256);  // growing would leave copies of the key in freed memory
    const auto appendLine = [&](std::string_view tag, const mp_int& value, size_t width) {
        xml += "\r\n\t";
        appendXmlNumber(xml, tag, textFormBytes(value, width));
    };
    appendLine("Modulus", key.n, modulusBytes);
    appendLine("Exponent", key.e, 0);
    for (const PrivateNumber& number : kPrivateNumbers) {
        // D is given the width of the modulus and the other numbers half of it, for example 256
        // and 128 bytes with a 2048-bit key. The exponent above has no set width.
        appendLine(number.xmlName, key.*number.value, number.value == &rsa_key::d ? modulusBytes : modulusBytes / 2);
    }
    xml += "\r\n</RSAKeyValue>";
    return xml;
}

std::string toRsaPublicKeyXml(const rsa_key& key) {
    std::string xml = "<RSAPublicKey>";
    appendXmlNumber(xml, "Modulus", textFormBytes(key.n));
    appendXmlNumber(xml, "Exponent", textFormBytes(key.e));
    return xml + "</RSAPublicKey>";
}

std::string toRsaPrivateKeyJwk(const rsa_key& key) {
    JwkWriter jwk;
    jwk.text("kty", "RSA").bytes("n", textFormBytes(key.n)).bytes("e", textFormBytes(key.e));
    for (const PrivateNumber& number : kPrivateNumbers) jwk.bytes(number.jwkName, textFormBytes(key.*number.value));
    return jwk.finish();
}

std::string toRsaPublicKeyJwk(const rsa_key& key, JwkOrder order) {
    const DataBuffer n = textFormBytes(key.n);
    const DataBuffer e = textFormBytes(key.e);
    // A JWK thumbprint is a hash over the members in alphabetical order, so e, kty and n must be
    // written in just this sequence.
    if (order == JwkOrder::Thumbprint) return JwkWriter().bytes("e", e).text("kty", "RSA").bytes("n", n).finish();
    return JwkWriter().text("kty", "RSA").bytes("n", n).bytes("e", e).finish();
}

}  // namespace vantrel
