// What a certificate says in its extensions. One that is malformed counts as absent from the fault on.
#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "core/base64.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "pki/x509/x509.h"
#include "xml/xml_emitter.h"
#include "xml/xml_handle.h"

namespace vantrel {
namespace {

constexpr std::string_view kSubjectKeyIdOid = "2.5.29.14";
constexpr std::string_view kKeyUsageOid = "2.5.29.15";
constexpr std::string_view kBasicConstraintsOid = "2.5.29.19";
constexpr std::string_view kCrlDistributionPointsOid = "2.5.29.31";
constexpr std::string_view kAuthorityKeyIdOid = "2.5.29.35";
constexpr std::string_view kExtendedKeyUsageOid = "2.5.29.37";
constexpr std::string_view kAuthorityInfoAccessOid = "1.3.6.1.5.5.7.1.1";
constexpr std::string_view kOcspAccessOid = "1.3.6.1.5.5.7.48.1";

constexpr AsnTag kRfc822Name = asn::contextPrimitive(1);
constexpr AsnTag kDnsName = asn::contextPrimitive(2);
constexpr AsnTag kUri = asn::contextPrimitive(6);

struct PurposeRow {
    KeyPurpose purpose;
    std::string_view oid;
    std::string_view name;
};

constexpr PurposeRow kPurposes[] = {
    {KeyPurpose::ServerAuth, "1.3.6.1.5.5.7.3.1", "serverAuth"},
    {KeyPurpose::ClientAuth, "1.3.6.1.5.5.7.3.2", "clientAuth"},
    {KeyPurpose::CodeSigning, "1.3.6.1.5.5.7.3.3", "codeSigning"},
    {KeyPurpose::EmailProtection, "1.3.6.1.5.5.7.3.4", "emailProtection"},
    {KeyPurpose::TimeStamping, "1.3.6.1.5.5.7.3.8", "timeStamping"},
    {KeyPurpose::OcspSigning, "1.3.6.1.5.5.7.3.9", "OCSPSigning"},
};

// For an absent extension it is a reader on which every read fails.
DerReader readExtension(const VantrelX509& certificate, std::string_view oid) {
    return DerReader(certificate.getExtensionDer(oid).value_or(ByteView()));
}

std::string nameText(const DerElement& name) {
    return name.tag.constructed ? std::string() : asnDisplayText(asn::kUtf8String, name.content);
}

void addOtherName(TreeNode& list, ByteView content) {
    DerReader fields(content);
    const std::string oid = fields.oid();
    if (!fields.ok()) return;
    TreeNode& node = list.newChild("name");
    node.addAttribute("type", "oid");
    node.addAttribute("oid", oid);
    const DerElement value = fields.context(0).element();
    for (const AsnTag shown : {asn::kOctetString, asn::kUtf8String, asn::kIa5String, asn::kPrintableString}) {
        if (value.tag == shown) node.setContent(nameText(value));
    }
}

}  // namespace

std::optional<ByteView> findExtension(ByteView extensions, std::string_view oid) {
    for (DerReader list = DerReader(extensions).sequence(); list.hasMore();) {
        DerReader extension = list.sequence();
        if (extension.oid() != oid) continue;
        extension.optionalElement(asn::kBoolean);
        const ByteView value = extension.octetString();
        if (extension.ok()) return value;
    }
    return std::nullopt;
}

std::optional<ByteView> VantrelX509::getExtensionDer(std::string_view oid) const {
    return findExtension(extensions_, oid);
}

std::optional<std::string> VantrelX509::getExtensionXml(std::string_view oid, LogBase& log) const {
    const std::optional<ByteView> der = getExtensionDer(oid);
    std::string xml;
    if (!der || !der_to_xml(*der, {}, xml, log)) return std::nullopt;
    return xml;
}

ByteView VantrelX509::subjectKeyIdBytes() const {
    return readExtension(*this, kSubjectKeyIdOid).octetString();
}

ByteView VantrelX509::authorityKeyIdBytes() const {
    DerReader value = readExtension(*this, kAuthorityKeyIdOid);
    if (value.nextIs(asn::kOctetString)) return value.octetString();
    return value.sequence().octetString(asn::contextPrimitive(0));
}

std::string VantrelX509::getSubjectKeyId() const {
    return toBase64(subjectKeyIdBytes());
}

std::string VantrelX509::getAuthorityKeyId() const {
    return toBase64(authorityKeyIdBytes());
}

uint32_t VantrelX509::getIntendedKeyUsage(LogBase& log) const {
    const ByteView bits = readExtension(*this, kKeyUsageOid).bitString();
    if (bits.empty()) return 0;
    log.LogHex("intendedKeyUsage", bits[0]);
    return bits[0];
}

bool VantrelX509::hasKeyPurpose(KeyPurpose purpose) const {
    const std::string_view oid = kPurposes[static_cast<size_t>(purpose)].oid;
    for (DerReader list = readExtension(*this, kExtendedKeyUsageOid).sequence(); list.hasMore();) {
        if (list.oid() == oid) return true;
    }
    return false;
}

bool VantrelX509::isForSecureEmail() const {
    if (!getExtensionDer(kExtendedKeyUsageOid)) return false;
    return hasKeyPurpose(KeyPurpose::EmailProtection) ||
           containsChar(dnValueByOid(subject_, dnOid::kEmailAddress).value_or(""), '@');
}

std::string VantrelX509::getExtendedKeyUsage() const {
    std::vector<std::string> names;
    for (const PurposeRow& row : kPurposes) {
        if (hasKeyPurpose(row.purpose)) names.emplace_back(row.name);
    }
    return join(names, ",");
}

bool VantrelX509::isCertificateAuthority() const {
    return readExtension(*this, kBasicConstraintsOid).sequence().boolean();
}

std::string VantrelX509::getSubjectAlternativeNameXml(LogBase& log) const {
    if (!getExtensionDer(kSubjectAltNameOid)) return {};
    if (log.verbose()) log.LogData("sbXml", getExtensionXml(kSubjectAltNameOid, log).value_or(""));
    const XmlHandle list("SubjectAltName");
    for (DerReader names = readExtension(*this, kSubjectAltNameOid).sequence(); names.hasMore();) {
        const DerElement name = names.element();
        if (name.tag.constructed) addOtherName(*list, name.content);
        if (name.tag == kRfc822Name) list->newChildWithContent("rfc822Name", nameText(name));
        if (name.tag == kDnsName) list->newChildWithContent("dnsName", nameText(name));
        if (name.tag == kUri) list->newChildWithContent("uniformResourceIdentifier", nameText(name));
    }
    return getXmlUtf8(*list);
}

std::string VantrelX509::getRfc822Name(LogBase& log) const {
    const std::optional<ByteView> der = getExtensionDer(kSubjectAltNameOid);
    if (!der) return {};
    const auto xml = [&] { return getExtensionXml(kSubjectAltNameOid, log).value_or(""); };
    if (log.verbose()) log.LogData("SAN_xml", xml());
    const DerElement value = DerReader(*der).element();
    if (!value.tag.constructed || value.content.empty()) return nameText(value);

    std::vector<std::string> addresses;
    for (DerReader names(value.content); names.hasMore();) {
        if (const DerElement name = names.element(); name.tag == kRfc822Name) addresses.push_back(nameText(name));
    }
    if (addresses.empty()) {
        log.LogError("Unexpected SubjectAltName");
        log.LogData("SubjectAltNameXml", xml());
    }
    return join(addresses, ",");
}

std::string VantrelX509::getEmailAddress() const {
    LogNull quiet;
    const std::string address = dnValueByOid(subject_, dnOid::kEmailAddress).value_or("");
    return address.empty() ? getRfc822Name(quiet) : address;
}

std::string VantrelX509::getOcspUrl(LogBase& log) const {
    if (!getExtensionDer(kAuthorityInfoAccessOid)) {
        log.LogInfo("No AuthorityAccessInfo (OCSP) extension.");
        return {};
    }
    for (DerReader list = readExtension(*this, kAuthorityInfoAccessOid).sequence(); list.hasMore();) {
        DerReader access = list.sequence();
        if (access.oid() == kOcspAccessOid) return nameText(access.element());
    }
    log.LogInfo("No OCSP OID.");
    log.LogData("AuthorityAccessInfo", getExtensionXml(kAuthorityInfoAccessOid, log).value_or(""));
    return {};
}

std::string VantrelX509::getCrlDistPointUrl(LogBase& log) const {
    if (!getExtensionDer(kCrlDistributionPointsOid)) {
        log.LogInfo("No CRL Distribution Points extension.");
        return {};
    }
    DerReader firstPoint = readExtension(*this, kCrlDistributionPointsOid).sequence().sequence();
    return nameText(firstPoint.context(0).context(0).element());
}

}  // namespace vantrel
