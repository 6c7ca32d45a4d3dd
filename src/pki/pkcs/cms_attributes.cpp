/*
 * Reads the attributes of a CMS signer and turns them into report members, a JSON listing or the
 * digest that a signature covers. readCmsAttributes splits the encoded attributes into OIDs and
 * values, and the lookup and report functions work on what it returns. One table supplies the
 * names for both reports and listings. getSignedAttributes starts from a whole message instead,
 * finds the chosen signer itself and then uses the same reader.
 */
#include "pki/pkcs/cms_attributes.h"

#include <algorithm>

#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/cms_report.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

// The two outputs name attributes differently, and an attribute may have a name in just one of
// them. An empty string means that this output shows the OID without a name.
struct AttributeName {
    std::string_view oid;
    std::string_view inReports;
    std::string_view inListings;
};

// The search runs from the top and stops at the first match, so the order of the rows is free but
// a second row for the same OID would have no effect.
constexpr AttributeName kAttributeNames[] = {
    {"1.2.840.113549.1.9.1", "", "Email Address"},
    {"1.2.840.113549.1.9.2", "unstructuredName", "PKCS8 Unstructured Name"},
    {cms::kContentType, "contentType", "Content Type"},
    {cms::kMessageDigest, "messageDigest", "Message Digest"},
    {cms::kSigningTime, "signingTime", "Signing Time"},
    {"1.2.840.113549.1.9.6", "counterSignature", "Counter Signature"},
    {"1.2.840.113549.1.9.7", "", "Challenge Password"},
    {"1.2.840.113549.1.9.8", "", "PKCS9 Unstructured Address"},
    {"1.2.840.113549.1.9.9", "", "Extended Certificate Attributes"},
    {"1.2.840.113549.1.9.13", "", "Signing Description"},
    {"1.2.840.113549.1.9.14", "", "PKCS9 Extension Request"},
    {cms::kSmimeCapabilities, "", "S/MIME Capabilities"},
    {"1.2.840.113549.1.9.16", "", "S/MIME Object Identifier Registry"},
    {"1.2.840.113549.1.9.20", "friendlyName", "Friendly Name"},
    {"1.2.840.113549.1.9.21", "", "Local Key ID"},
    {"1.2.840.113549.1.9.22", "", "Cert Types"},
    {"1.2.840.113549.1.9.23", "", "CRL Types"},
    {"1.2.840.113549.1.9.16.2.1", "", "Receipt Request"},
    {"1.2.840.113549.1.9.16.2.2", "", "Security Label"},
    {"1.2.840.113549.1.9.16.2.3", "", "ML Expansion History"},
    {cms::kContentHint, "contentHint", ""},
    {"1.2.840.113549.1.9.16.2.7", "contentIdentifier", ""},
    {"1.2.840.113549.1.9.16.2.10", "contentReference", ""},
    {cms::kSigningCertificate, "signingCertificate", "Signing Certificate"},
    {cms::kTimestampToken, "timestampToken", "id-aa-timeStampToken"},
    {cms::kSignaturePolicy, "policyId", ""},
    {"1.2.840.113549.1.9.16.2.16", "commitmentType", ""},
    {"1.2.840.113549.1.9.16.2.17", "signerLocation", ""},
    {"1.2.840.113549.1.9.16.2.18", "signerAttr", ""},
    {"1.2.840.113549.1.9.16.2.19", "otherSigCert", ""},
    {"1.2.840.113549.1.9.16.2.20", "contentTimeStamp", ""},
    {"1.2.840.113549.1.9.16.2.21", "certificateRefs", ""},
    {"1.2.840.113549.1.9.16.2.22", "revocationRefs", ""},
    {"1.2.840.113549.1.9.16.2.23", "certValues", ""},
    {"1.2.840.113549.1.9.16.2.24", "revocationValues", ""},
    {"1.2.840.113549.1.9.16.2.25", "escTimeStamp", ""},
    {"1.2.840.113549.1.9.16.2.26", "certCRLTimestamp", ""},
    {"1.2.840.113549.1.9.16.2.27", "archiveTimeStamp", ""},
    {cms::kSigningCertificateV2, "signingCertificateV2", "Signing Certificate V2"},
    {"1.2.840.113549.1.9.16.2.48", "archiveTimestampV2", ""},
    {"0.4.0.1733.2.1", "mimeType", ""},
    {"0.4.0.1733.2.4", "archiveTimestampV3", ""},
    {"1.3.6.1.4.1.311.88.2.2", "capicomDocumentDescription", ""},
    {"2.5.4.5", "serialNumber", ""},
    {"2.5.4.36", "userCertificate", ""},
};

// An unknown OID gives a row of empty names, so callers treat it just like a known attribute
// without a name.
AttributeName namesOf(std::string_view oid) {
    const auto* names = std::ranges::find(kAttributeNames, oid, &AttributeName::oid);
    return names == std::end(kAttributeNames) ? AttributeName{} : *names;
}

std::string textOf(const DerElement& string) {
    return asnDisplayText(string.tag, string.content);
}

// The description is optional and comes before the content type, so it has to be tried first.
void reportContentHint(DerReader hint, const CmsReport& report) {
    if (const auto text = hint.optionalElement(asn::kUtf8String)) report.setTextIfAny("text", textOf(*text));
    report.setTextIfAny("oid", hint.oid());
}

// The fields are read in their encoded order: the policy identifier, the hash of the policy
// document, then the qualifiers.
void reportSignaturePolicy(DerReader policy, const CmsReport& report) {
    report.setTextIfAny("id", policy.oid());
    DerReader policyHash = policy.sequence();
    const std::string hashOid = policyHash.algorithm().oid;
    const HashId hash = _vnHash::oidToHashId(hashOid);
    // A hash that is not recognized is reported by its OID, so the reader of the report can still
    // identify it.
    report.setTextIfAny("hashAlg", hash == HashId::None ? hashOid : _vnHash::hashNameCompact(hash));
    report.setTextIfAny("hash", toBase64(policyHash.octetString()));

    // The outer sequence is the list of qualifiers and the inner one its first entry. Later
    // entries are not looked at, and the first counts only if it is a URI.
    DerReader qualifier = policy.sequence().sequence();
    if (qualifier.oid() != cms::kPolicyUriQualifier) return;
    const DerElement uri = qualifier.element();
    if (uri.tag == asn::kIa5String || uri.tag == asn::kUtf8String || uri.tag == asn::kPrintableString) {
        report.setTextIfAny("uri", textOf(uri));
    }
}

// Under the name that the XML form of ASN.1 gives its type.
void reportSimpleValue(ByteView value, const CmsReport& report) {
    // A value that does not convert is left out of the report, and the log gets no error for it.
    LogNull quiet;
    std::string xml;
    if (!der_to_xml(value, {}, xml, quiet)) return;
    if (const auto element = parseXmlSb(xml)) {
        // An IA5 string is reported as "value". Other types keep the tag name of their XML form as
        // the member name.
        report.setText(element->tagEquals("ia5") ? "value" : element->getTag(), element->getContent());
    }
}

// The SignerInfos of a message, which need not be one that loads.
std::optional<std::vector<ByteView>> findSignerInfos(ByteView message, LogBase& log) {
    DerReader in(message);
    const DerElement root = in.element();
    if (!in.ok()) return log.fail("Failed to load PKCS7 XML.");
    if (root.tag != asn::kSequence) return log.fail("Expected PKCS7 to begin with a sequence tag.");
    // A ContentInfo starts with its content type. That is read just to move on to the SignedData
    // under context tag 0.
    DerReader contentInfo = in.nested(root.content);
    contentInfo.oid();
    DerElement last;
    // The signer infos are the last field of a SignedData. Keeping the last element finds them
    // whether or not the optional certificates and revocation lists come before them.
    for (DerReader signedData = contentInfo.context(0).sequence(); signedData.hasMore();) last = signedData.element();
    if (!in.ok()) return log.fail("Failed to find XML path to SignedData");
    std::vector<ByteView> signers;
    // Each entry is the content of a SignerInfo without its header, so a reader placed on it
    // starts at the version field. The entries are views into the message, which must outlive
    // them.
    for (DerReader set(last.content); set.hasMore();) signers.push_back(set.element().content);
    return signers;
}

// The JSON text is put together by hand, with fixed indentation and CRLF line ends. An attribute
// without a listing name gets just its "oid" member.
void appendListing(const std::vector<CmsAttribute>& attributes, std::string& json) {
    json += "{\r\n  \"signedAttributes\": [\r\n";
    for (const CmsAttribute& attribute : attributes) {
        json += "    {\r\n      \"oid\": \"" + attribute.oid + "\"";
        const std::string name(namesOf(attribute.oid).inListings);
        if (!name.empty()) json += ",\r\n      \"name\": \"" + name + "\"";
        // The last attribute is recognized by its address, not its OID, because an OID may occur
        // twice. It alone gets no comma after it. An empty list never enters the loop, so back()
        // is not called on it.
        json += &attribute == &attributes.back() ? "\r\n    }\r\n" : "\r\n    },\r\n";
    }
    json += "  ]\r\n}";
}

}  // namespace

std::vector<CmsAttribute> readCmsAttributes(ByteView elements) {
    std::vector<CmsAttribute> attributes;
    for (DerReader in(elements); in.hasMore();) {
        // Each attribute gets a reader of its own, so a damaged one is left out while those after
        // it are still read.
        DerReader fields = DerReader(in.element().raw).sequence();
        CmsAttribute attribute{fields.oid()};
        // Just the first value of the set is kept. An attribute with an empty set stays in the
        // list with an empty value.
        if (DerReader values = fields.set(); values.hasMore()) attribute.value = values.element().raw;
        if (fields.ok()) attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// The first attribute with this OID wins. An empty result means either that there is none or that
// it has no value.
ByteView findAttributeValue(const std::vector<CmsAttribute>& attributes, std::string_view oid) {
    const auto attribute = std::ranges::find(attributes, oid, &CmsAttribute::oid);
    return attribute == attributes.end() ? ByteView() : attribute->value;
}

// A SignerInfo stores the signed attributes under context tag 0, but CMS computes the signature
// over them as a SET. A SET header is therefore made and hashed ahead of the same content. For 105
// bytes of content it is 31 69. The caller must pass the attributes without their own header.
DigestValue digestOfAttributes(ByteView attributes, HashId hash) {
    DataBuffer header;
    appendAsnHeader(header, asn::kSet, attributes.size());
    return _vnHash::hashBufferSet({header, attributes}, hash);
}

std::string_view attrOidToName(std::string_view oid) {
    return namesOf(oid).inReports;
}

CmsReport attributeReport(const CmsReport& signer, bool authenticated, std::string_view oid) {
    // The OID is put in quotes because dots separate the members of a JSON path, and without them
    // it would not stand as one name.
    return signer.member(authenticated ? "authAttr" : "unauthAttr").member("\"" + std::string(oid) + "\"");
}

void processAuthAttr(const CmsAttribute& attribute, const CmsReport& report) {
    report.setTextIfAny("name", attrOidToName(attribute.oid));
    DerReader value(attribute.value);
    // This is asked before the branches below, since they read from the same reader and move it
    // past the value.
    const bool isSequence = value.nextIs(asn::kSequence);
    if (attribute.oid == cms::kSigningTime) {
        report.setTextIfAny("utctime", textOf(value.element(asn::kUtcTime)));
    } else if (attribute.oid == cms::kContentType) {
        report.setTextIfAny("oid", value.oid());
    } else if (attribute.oid == cms::kMessageDigest) {
        report.setTextIfAny("digest", toBase64(value.octetString()));
    } else if (attribute.oid == cms::kContentHint) {
        reportContentHint(value.sequence(), report);
    } else if (attribute.oid == cms::kSignaturePolicy) {
        reportSignaturePolicy(value.sequence(), report);
    }
    // A structured value is also reported whole in base64, even if a branch above has picked
    // fields from it, so nothing of it is lost.
    if (isSequence) report.setText("der", toBase64(attribute.value));
}

// Unsigned attributes are not taken apart. A structured one, such as a time-stamp token, is
// reported in base64, and a simple one by its text.
void processUnauthAttr(const CmsAttribute& attribute, const CmsReport& report) {
    report.setTextIfAny("name", attrOidToName(attribute.oid));
    if (DerReader(attribute.value).nextIs(asn::kSequence)) {
        report.setText("der", toBase64(attribute.value));
    } else {
        reportSimpleValue(attribute.value, report);
    }
}

// The index counts from 0, and the listing is appended to the caller's string. When the result is
// false, the string is unchanged.
bool getSignedAttributes(int signerIndex, ByteView message, std::string& json, LogBase& log) {
    LogContextExitor context(log, "getSignedAttributes");
    const auto signers = findSignerInfos(message, log);
    if (!signers) return false;
    log.LogDataLong("numSigners", signers->size());
    if (signerIndex < 0 || static_cast<size_t>(signerIndex) >= signers->size()) {
        log.LogError("signerIndex out of range");
        log.LogDataLong("signerIndex", signerIndex);
        return false;
    }
    DerReader signer((*signers)[signerIndex]);
    signer.skip();  // version
    signer.skip();  // sid
    signer.skip();  // digestAlgorithm
    // The signed attributes are optional and directly follow the three skipped fields. A signer
    // without them is not an error: the listing is then an empty object and the result is true.
    if (const auto attributes = signer.optionalElement(asn::context(0))) {
        appendListing(readCmsAttributes(attributes->content), json);
    } else {
        log.LogInfo("No authenticated attributes");
        json += "{}";
    }
    return true;
}

}  // namespace vantrel
