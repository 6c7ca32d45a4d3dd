#include "pki/x509/cert_summary.h"

#include "asn1/asn_xml.h"
#include "compress/deflate/vantrel_deflate.h"
#include "core/base64.h"
#include "core/json_escape.h"
#include "text/encoding/base64_forms.h"
#include "text/time/date_text.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

void addName(TreeNode& node, std::string_view serial, ByteView name) {
    static constexpr std::pair<std::string_view, std::string_view> kParts[] = {
        {"CN", dnOid::kCommonName}, {"O", dnOid::kOrganization}, {"OU", dnOid::kOrganizationalUnit},
        {"C", dnOid::kCountry},     {"S", dnOid::kState},        {"L", dnOid::kLocality},
    };
    node.newChildWithContent("Serial", serial);
    for (const auto& [tag, oid] : kParts) node.newChildWithContent(tag, dnValueByOid(name, oid).value_or(""));
}

bool addPublicKey(TreeNode& node, const VantrelX509& certificate, LogBase& log) {
    node.newChildWithContent("alg", certificate.getPublicKeyAlgOid());
    std::string xml;
    return der_to_xml(certificate.subjectPublicKeyInfo(), {}, xml, log) && node.appendTree(*parseXmlSb(xml));
}

bool addCompressedDer(TreeNode& node, ByteView der, LogBase& log) {
    DataBuffer deflated;
    if (!VantrelDeflate::deflateDb(DeflateFormat::Raw, der, deflated, kDefaultDeflateLevel, log)) return false;
    std::string lines;
    encodeBase64Lines(deflated, lines);
    node.setRawContent(std::move(lines));
    return true;
}

}  // namespace

void appendDescriptiveJson(const VantrelX509& certificate, std::string& out, LogBase& log) {
    LogContextExitor context(log, "cert_appendDescriptiveJson");
    const auto localTime = [](const auto& time) { return time ? sysTimeToIso8601(*time, true, false) : std::string(); };
    const bool hasSerial = !certificate.serialBytes().empty();
    if (hasSerial) appendJsonMember(out, false, "serial", certificate.getSerialNumber());
    appendJsonMember(out, hasSerial, "validFrom", localTime(certificate.getValidFrom(log)));
    appendJsonMember(out, true, "validTo", localTime(certificate.getValidTo(log)));
    out += certificate.isExpired(log) ? R"(,"expired":true)" : R"(,"expired":false)";

    out += R"(,"subject": {)";
    appendDnJson(certificate.subjectDer(), out, log);
    out += R"(}, "issuer": {)";
    appendDnJson(certificate.issuerDer(), out, log);
    out += '}';

    LogNull quiet;
    if (const std::string san = certificate.getRfc822Name(quiet); !san.empty()) appendJsonMember(out, true, "san", san);
    if (const _vnPublicKey* key = certificate.getCertPublicKey(log)) {
        appendJsonMember(out, true, "keyType", key->keyTypeName());
        appendJsonMember(out, true, "keySize", std::to_string(key->getBitLength()));
    }
}

bool x509ToXmlInfo(const VantrelX509& certificate, TreeNode& parent, LogBase& log) {
    const ByteView issuer = certificate.issuerDer();
    addName(parent.newChild("subject"), certificate.getSerialNumber(), certificate.subjectDer());
    addName(parent.newChild("issuer"), dnValueByOid(issuer, dnOid::kSerialNumber).value_or(""), issuer);
    if (const std::string keyId = certificate.getSubjectKeyId(); !keyId.empty()) {
        parent.newChildWithContent("subjectKeyIdentifier", keyId);
    }
    const bool hasKey = addPublicKey(parent.newChild("publicKey"), certificate, log);

    TreeNode& signature = parent.newChild("signature");
    signature.newChildWithContent("algOid", certificate.signatureAlgorithm().oid);
    signature.newChildWithContent("sigBase64", toBase64(certificate.getSignatureBits()));

    const auto rfc822 = [](const auto& time) { return time ? formatRfc822Date(*time) : std::string(); };
    parent.newChildWithContent("validFromUTC", rfc822(certificate.getValidFrom(log)));
    parent.newChildWithContent("validToUTC", rfc822(certificate.getValidTo(log)));
    parent.newChildWithContent("certVersion", std::to_string(certificate.getCertVersion()));
    LogNull quiet;
    if (const std::string address = certificate.getRfc822Name(quiet); !address.empty()) {
        parent.newChildWithContent("rfc822Name", address);
    }
    return addCompressedDer(parent.newChild("compressedDer"), certificate.der(), log) && hasKey;
}

}  // namespace vantrel
