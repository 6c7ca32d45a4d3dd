/*
 * Records what a load finds in a bag, both in the log and as JSON members under the bag's own
 * path. The reader makes one report for a bag, enters its type, has its attributes parsed and, for
 * a certificate bag, adds the certificate's details. getSafeBagAttributes does two jobs in one
 * pass: it collects the attributes that the model keeps and reports them one by one. Most values
 * go through record, which leaves out empty ones.
 */
#include "pki/pkcs/pkcs12_report.h"

#include "asn1/asn_xml.h"
#include "core/base64.h"
#include "core/hex.h"
#include "json/last_json_data.h"
#include "text/charset/named_encodings.h"

namespace vantrel {

void SafeBagReport::enter(std::string_view member, std::string_view text) {
    lastJsonData(log_).updateString(path_ + '.' + std::string(member), text);
}

// The log tag and the JSON member are separate because the log uses short names while the JSON
// groups attributes under "attrs.".
void SafeBagReport::record(std::string_view tag, std::string_view member, std::string_view text) {
    if (text.empty()) return;
    log_.LogData(tag, text);
    enter(member, text);
}

void SafeBagReport::type(std::string_view name) {
    enter("type", name);
}

SafeBagAttributes SafeBagReport::getSafeBagAttributes(ByteView set, bool forPrivateKey) {
    LogContextExitor context(log_, "getSafeBagAttributes");
    SafeBagAttributes attributes;
    for (DerReader list(set); list.hasMore();) {
        const DerElement element = list.element();
        if (element.tag != asn::kSequence) continue;
        if (log_.verbose()) logDerAsXml(element.raw, log_);
        DerReader in(element.content);
        const std::string oid = in.oid();
        DerReader values = in.set();
        // Only the first value of the set is reported; an empty set gives an empty view.
        const ByteView value = values.hasMore() ? values.element().content : ByteView();
        // Malformed DER ends the loop, and the attributes read before it are still returned.
        if (!in.ok()) break;
        attributes.addAttribute(element.raw);
        attribute(oid, element.raw, value, forPrivateKey);
    }
    return attributes;
}

void SafeBagReport::attribute(std::string_view oid, ByteView der, ByteView value, bool forPrivateKey) {
    // Holds just this attribute, so that the text decoding of SafeBagAttributes can be used for
    // the name and the provider. The other branches work on the raw value.
    SafeBagAttributes parsed;
    parsed.addAttribute(der);
    const auto recordAttribute = [&](const std::string& name, std::string_view text) {
        record(name, "attrs." + name, text);
    };
    if (oid == SafeBagAttributes::kFriendlyNameOid) {
        // One OID serves both kinds of bag, and the flag picks the name under which it is
        // reported.
        recordAttribute(forPrivateKey ? "keyContainerName" : "friendlyName", parsed.friendlyName);
    } else if (oid == SafeBagAttributes::kLocalKeyIdOid) {
        recordAttribute("localKeyId", encodeDB("decimal", value));
    } else if (oid == SafeBagAttributes::kCspNameOid) {
        recordAttribute("msStorageProvider", parsed.cspName);
    } else if (oid == SafeBagAttributes::kAuthRootSha256HashOid) {
        recordAttribute("authRootSha256Hash", toBase64(value));
    } else if (oid == SafeBagAttributes::kEnhancedKeyUsageOid) {
        enhancedKeyUsage(value);
    } else {
        // The counter runs through the whole bag: the first unknown OID is entered at
        // attrs.unparsedOid[0], the next at [1].
        record("safeBagOid", "attrs.unparsedOid[" + std::to_string(numUnparsed_++) + ']', oid);
    }
}

void SafeBagReport::enhancedKeyUsage(ByteView der) {
    if (log_.verbose()) logDerAsXml(der, log_);
    DerReader usages = DerReader(der).sequence();
    for (int index = 0; usages.nextIs(asn::kOid); ++index) {
        const std::string oid = usages.oid();
        if (!usages.ok()) return;
        const std::string member = "attrs.enhKeyUsage[" + std::to_string(index) + "].";
        // Entered directly and not through record, so both members are there even when the OID has
        // no known name.
        enter(member + "oid", oid);
        enter(member + "usage", enhancedKeyUsageName(oid));
    }
}

void SafeBagReport::certificate(const Certificate& certificate) {
    // A subject without a CN or E is ordinary, so messages from those lookups are dropped.
    LogNull quiet;
    for (const std::string part : {"CN", "E"}) {
        const auto text = certificate.getSubjectPart(part, quiet);
        if (text && !text->empty()) log_.LogData("cert_" + part, *text);
    }
    record("cert_DN", "subject", certificate.getSubjectDN_noTags());
    record("serial", "serialNumber", toHexLower(certificate.serialBytes()));
    // The key identifiers get into the JSON as well only when the log is verbose.
    if (log_.verbose()) keyIdentifiers(certificate);
}

void SafeBagReport::keyIdentifiers(const Certificate& certificate) {
    const ByteView subjectKeyId = certificate.subjectKeyIdBytes();
    record("SubjectKeyIdentifier", "subjectKeyId", toHexLower(subjectKeyId));
    // record writes nothing for an empty identifier, so its absence is logged here.
    if (subjectKeyId.empty()) log_.LogInfo("No subject key identifier extension found.");
    const ByteView authorityKeyId = certificate.authorityKeyIdBytes();
    record("AuthorityKeyIdentifier", "authorityKeyId", toHexLower(authorityKeyId));
    if (authorityKeyId.empty()) log_.LogInfo("No authority key identifier extension found.");
}

}  // namespace vantrel
