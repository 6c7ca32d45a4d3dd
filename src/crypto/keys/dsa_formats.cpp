#include "crypto/keys/dsa_formats.h"

#include "crypto/keys/key_encoding.h"
#include "crypto/pubkey/bignum/modular.h"
#include "crypto/pubkey/dsa/dsa.h"
#include "json/json_object.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

constexpr std::string_view kInvalidPkcs8 = "Invalid PKCS8 ASN.1 for DSA key";
constexpr size_t kParameterCount = 3;

struct Number {
    mp_int dsa_key::*value;
    std::string_view xmlName;
    std::string_view jwkName;
};

constexpr Number kNumbers[] = {
    {&dsa_key::p, "P", "p"}, {&dsa_key::q, "Q", "q"}, {&dsa_key::g, "G", "g"},
    {&dsa_key::y, "Y", "y"}, {&dsa_key::x, "X", "x"},
};

std::span<const Number> numbersOf(KeyHalf half) {
    return std::span(kNumbers).first(std::size(kNumbers) - (half == KeyHalf::Public ? 1 : 0));
}

DataBuffer integerDer(const mp_int& value) {
    DerWriter out;
    out.unsignedInteger(value.toBytes());
    return out.take();
}

std::optional<mp_int> integerOfDer(ByteView der) {
    DerReader in(der);
    const ByteView magnitude = in.unsignedInteger();
    return in.finished() ? std::optional(mp_int::fromBytes(magnitude)) : std::nullopt;
}

bool readPrivateValue(const DerElement& data, dsa_key& key, LogBase& log) {
    if (data.tag != asn::kOctetString) return log.fail("Failed to get octet string from ASN.1");
    if (data.content.empty()) return log.fail("ASN.1 is empty.");
    // RFC 3279 has an INTEGER here, but there are files that hold the bare bytes of x.
    key.x = integerOfDer(data.content).value_or(mp_int::fromBytes(data.content));
    if (!Dsa::checkKeySize(key, log)) return false;
    const auto y = mp_exptmod(key.g, key.x, key.p);
    key.y = y.value_or(0);
    return y.has_value();
}

bool readPublicValue(const DerElement& data, dsa_key& key, LogBase& log) {
    if (data.tag != asn::kBitString) return log.fail("Failed to get bit string from ASN.1");
    if (bitStringOf(data).empty()) return log.fail("ASN.1 is empty.");
    const auto y = integerOfDer(bitStringOf(data));
    key.y = y.value_or(0);
    return y.has_value();
}

template <class Encoder>
std::string xmlOf(const dsa_key& key, KeyHalf half, std::string_view root, Encoder bytesOf) {
    std::string xml;
    xml.reserve(6 * key.p.byteCount() + 256);  // growing would leave copies of the key in freed memory
    xml.append("<").append(root).append(">");
    for (const Number& number : numbersOf(half)) appendXmlNumber(xml, number.xmlName, bytesOf(key.*number.value));
    xml.append("</").append(root).append(">");
    return xml;
}

std::string jwkOf(const dsa_key& key, KeyHalf half) {
    JwkWriter jwk;
    jwk.text("kty", "DSA");
    for (const Number& number : numbersOf(half)) jwk.bytes(number.jwkName, textFormBytes(key.*number.value));
    return jwk.number("qord", key.qord).finish();
}

}  // namespace

std::optional<dsa_key> loadDsaPkcs1Asn(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadDsaPkcs1Asn");
    const DerElements elements = sequenceElements(der);
    if (elements.size() != 1 + std::size(kNumbers)) return log.fail("Invalid ASN.1 for DSA key");
    dsa_key key;
    if (!readIntegers(elements, 1, {&key.p, &key.q, &key.g, &key.y, &key.x})) {
        return log.fail("Failed to parse DSA bignums");
    }
    key.isPrivate = true;
    return key;
}

std::optional<dsa_key> loadDsaPkcs8Asn(ByteView der, LogBase& log) {
    LogContextExitor context(log, "loadDsaPkcs8Asn");
    const DerElements elements = sequenceElements(der);
    dsa_key key;
    key.isPrivate = !elements.empty() && elements[0].tag != asn::kSequence;
    const size_t dataIndex = key.isPrivate ? 2 : 1;
    if (elements.size() <= dataIndex) return log.fail(kInvalidPkcs8);

    const AsnAlgorithm algorithm = DerReader(elements[dataIndex - 1].raw).algorithm();
    if (algorithm.oid.empty()) return log.fail(kInvalidPkcs8);
    if (algorithm.oid != kDsaKeyOid) return log.fail("The OID is not for DSA.");
    const DerElements parameters = sequenceElements(algorithm.parameters);
    if (parameters.size() != kParameterCount) return log.fail(kInvalidPkcs8);
    if (!readIntegers(parameters, 0, {&key.p, &key.q, &key.g})) return log.fail("Failed to parse DSS param bignums");

    if (key.isPrivate && !readPrivateValue(elements[dataIndex], key, log)) {
        return log.fail("Failed to parse DSA private key from octet string.");
    }
    if (!key.isPrivate && !readPublicValue(elements[dataIndex], key, log)) {
        return log.fail("Failed to parse DSA public key from bitstring.");
    }
    return key;
}

std::optional<dsa_key> loadDsaXml(const TreeNode& element, LogBase& log) {
    LogContextExitor context(log, "loadAnyXml");
    dsa_key key;
    for (const Number& number : numbersOf(KeyHalf::Public)) {
        if (xmlBase64ToMpInt(element, number.xmlName, key.*number.value, log)) continue;
        if (number.value == &dsa_key::p) log.LogError("Unable to find P");
        return std::nullopt;
    }
    LogNull quiet;
    key.isPrivate = xmlBase64ToMpInt(element, "X", key.x, quiet);
    return key;
}

std::optional<dsa_key> loadAnyJwk_dsa(const JsonObject& jwk, LogBase& log) {
    LogContextExitor context(log, "loadAnyJwk_dsa");
    dsa_key key;
    for (const Number& number : numbersOf(KeyHalf::Public)) {
        if (!jsonBase64UrlToMpInt(jwk, number.jwkName, key.*number.value)) return std::nullopt;
    }
    if (jwk.findAtPath("qord")) key.qord = jwk.intOfPath("qord");
    key.isPrivate = jsonBase64UrlToMpInt(jwk, "x", key.x);
    return key;
}

DataBuffer toDsaPkcs1PrivateKeyDer(const dsa_key& key) {
    return integerSequence({0, key.p, key.q, key.g, key.y, key.x});
}

DataBuffer toDsaPkcs8PrivateKeyDer(const dsa_key& key) {
    return privateKeyInfo(kDsaKeyOid, integerSequence({key.p, key.q, key.g}), integerDer(key.x));
}

DataBuffer toDsaPkcs8PublicKeyDer(const dsa_key& key) {
    return subjectPublicKeyInfo(kDsaKeyOid, integerSequence({key.p, key.q, key.g}), integerDer(key.y));
}

std::string toDsaKeyXml(const dsa_key& key, KeyHalf half) {
    return xmlOf(key, half, half == KeyHalf::Private ? "DSAKeyValue" : "DSAPublicKey",
                 [](const mp_int& value) { return value.toBytes(value.bitCount() / 8 + 1); });
}

std::string toDsaPrivateKeyJwk(const dsa_key& key) {
    return jwkOf(key, KeyHalf::Private);
}

std::string toDsaPublicKeyJwk(const dsa_key& key, JwkOrder order) {
    if (order == JwkOrder::Usual) return jwkOf(key, KeyHalf::Public);
    JwkWriter jwk;
    jwk.bytes("g", textFormBytes(key.g)).text("kty", "DSA").bytes("p", textFormBytes(key.p));
    jwk.bytes("q", textFormBytes(key.q)).number("qord", key.qord).bytes("y", textFormBytes(key.y));
    return jwk.finish();
}

std::optional<Dsa::Parameters> Dsa::DsaDerToKeyParams(ByteView der, LogBase& log) {
    LogContextExitor context(log, "DsaDerToKeyParams");
    if (!DerReader(der).nextIs(asn::kSequence)) return log.fail("Invalid ASN.1 for DSA key params");
    const DerElements elements = sequenceElements(der);
    if (elements.empty()) return log.fail("Invalid ASN.1 for DSA key params.");
    Parameters parameters;
    if (elements.size() != kParameterCount ||
        !readIntegers(elements, 0, {&parameters.p, &parameters.q, &parameters.g})) {
        return log.fail("Invalid ASN.1 for DSA key params..");
    }
    return parameters;
}

std::optional<std::string> Dsa::toDsaKeyValueXml(const dsa_key& key, KeyHalf half) {
    for (const Number& number : numbersOf(half)) {
        if ((key.*number.value).isZero()) return std::nullopt;
    }
    return xmlOf(key, half, "DSAKeyValue", [](const mp_int& value) { return value.toBytes(); });
}

}  // namespace vantrel
