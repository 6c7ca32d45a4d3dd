/*
 * Turns the DER of a distinguished name into text or JSON, looks up and edits single attributes,
 * and builds such DER from text. Display goes through shownAttributes, which takes one attribute
 * from each RDN, whereas lookups and edits walk every attribute of every RDN. Edits locate the
 * bytes to change and copy the others unchanged into a new name, so the parts left alone keep
 * their exact encoding. Text is cut up by splitDnText, on which both the DER builder and the text
 * helpers rely.
 */
#include "pki/x509/distinguished_name.h"

#include <algorithm>

#include "asn1/asn_string.h"
#include "asn1/der_reader.h"
#include "asn1/der_writer.h"
#include "asn1/oid.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/json_escape.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"

namespace vantrel {
namespace {

// The two flags steer labelOf: hasLowerCaseName marks the names that the DN_Lowercase option
// changes, and hasHexForm those that the Numeric and Prefixed forms write as an OID with a hex
// value.
struct AttributeType {
    std::string_view oid;
    std::string_view name;
    bool hasLowerCaseName = false;
    bool hasHexForm = false;
};

constexpr AttributeType kAttributeTypes[] = {
    {dnOid::kEmailAddress, "E", true, true},
    {dnOid::kCommonName, "CN", true},
    {dnOid::kOrganizationalUnit, "OU", true},
    {dnOid::kOrganization, "O", true},
    {dnOid::kLocality, "L", true},
    {dnOid::kState, "ST", true},
    {dnOid::kStreet, "STREET", true},
    {dnOid::kCountry, "C", true},
    {"2.5.4.17", "PostalCode"},
    {"2.5.4.97", "OrganizationID"},
    {dnOid::kSurname, "SN", true},
    {dnOid::kSerialNumber, "SERIALNUMBER", false, true},
    {dnOid::kTitle, "Title", false, true},
    {"2.5.4.13", "Description"},
    {"2.5.4.14", "SearchGuide"},
    {"2.5.4.15", "BusinessCategory"},
    {"2.5.4.16", "PostalAddress"},
    {"2.5.4.18", "PostOfficeBox"},
    {"2.5.4.19", "PhysicalDeliveryOfficeName"},
    {"2.5.4.20", "TelephoneNumber"},
    {"2.5.4.23", "FaxNumber"},
    {"2.5.4.42", "G", true},
    {dnOid::kDomainComponent, "DC"},
};

// The names that are understood in text.
constexpr AttributeType kParsedTypes[] = {
    {dnOid::kCommonName, "CN"},  {dnOid::kLocality, "L"},         {dnOid::kState, "ST"},
    {dnOid::kState, "S"},        {dnOid::kOrganization, "O"},     {dnOid::kOrganizationalUnit, "OU"},
    {dnOid::kCountry, "C"},      {dnOid::kStreet, "STREET"},      {dnOid::kSurname, "SN"},
    {dnOid::kEmailAddress, "E"}, {dnOid::kDomainComponent, "DC"}, {dnOid::kSerialNumber, "SERIALNUMBER"},
};

struct Attribute {
    std::string oid;
    DerElement value;
};

struct Label {
    std::string text;
    bool hexValue = false;
};

Label labelOf(const std::string& oid, DnOidForm form, bool lowerCase) {
    const auto* type = std::ranges::find(kAttributeTypes, oid, &AttributeType::oid);
    const bool known = type != std::end(kAttributeTypes);
    if (form == DnOidForm::Numeric && (!known || type->hasHexForm)) return {oid, true};
    if (!known) return {"OID." + oid};
    if (form == DnOidForm::Prefixed && type->hasHexForm) return {"OID." + oid, true};
    if (form == DnOidForm::ShortTitle && oid == dnOid::kTitle) return {"T"};
    return {lowerCase && type->hasLowerCaseName ? lowerAscii(type->name) : std::string(type->name)};
}

std::string valueText(const DerElement& value) {
    if (value.tag.constructed) return {};
    if (value.tag == asn::kOid) return oidToString(value.content);
    if (value.tag == asn::kInteger) return toHex(value.content);
    // The content of a BIT STRING begins with a count of unused bits, so it is read through
    // bitString and not dumped like an integer.
    if (value.tag == asn::kBitString) return toHex(DerReader(value.raw).bitString());
    if (value.tag == asn::kOctetString) return toBase64(value.content);
    return asnDisplayText(value.tag, value.content);
}

std::optional<Attribute> firstAttributeOf(DerReader& rdns, LogBase& log) {
    if (!rdns.nextIs(asn::kSet)) {
        // The caller loops until the reader is empty, so the unexpected element has to be consumed
        // here or the loop would meet it again forever.
        rdns.skip();
        return log.fail("DistinguishedName: Expected set.");
    }
    DerReader rdn = rdns.set();
    if (!rdn.hasMore()) return log.fail("DistinguishedName is empty.");
    if (!rdn.nextIs(asn::kSequence)) return log.fail("DistinguishedName: Expected sequence.");
    DerReader pair = rdn.sequence();
    if (!pair.nextIs(asn::kOid)) return log.fail("DistinguishedName: Expected oid.");
    std::string oid = pair.oid();
    if (!pair.hasMore()) return std::nullopt;
    return Attribute{std::move(oid), pair.element()};
}

std::vector<Attribute> shownAttributes(ByteView name, bool reverse, LogBase& log) {
    std::vector<Attribute> attributes;
    for (DerReader rdns = DerReader(name).sequence(); rdns.hasMore();) {
        // An RDN that cannot be read is left out, and the others are still shown.
        if (auto attribute = firstAttributeOf(rdns, log)) attributes.push_back(std::move(*attribute));
    }
    if (reverse) std::ranges::reverse(attributes);
    return attributes;
}

std::string joinAttributes(std::span<const Attribute> attributes, DnFormat format, LogBase& log) {
    const bool lowerCase = log.hasUncommonOption("DN_Lowercase");
    const std::string_view separator = log.hasUncommonOption("DN_NoSpaceAfterComma") ? "," : ", ";
    std::string text;
    for (const auto& [oid, element] : attributes) {
        if (!text.empty()) text += separator;
        const Label label = format.withTags ? labelOf(oid, format.oidForm, lowerCase) : Label();
        if (format.withTags) text.append(label.text).append("=");
        // The hex form covers the whole element, tag and length included: "Dr" as a UTF8String is
        // 0c 02 44 72 and gives "#0c024472".
        const std::string value = label.hexValue ? '#' + toHexLower(element.raw) : valueText(element);
        text += containsChar(value, ',') ? '"' + value + '"' : value;
    }
    return text;
}

// Where the first attribute of a type stands in a name.
struct Place {
    // These are views into the bytes passed to locate, not copies. writeReplacing depends on that
    // to work out offsets, and they are void once that buffer changes.
    DerElement rdn;
    ByteView pair;
    DerElement value;
};

std::optional<Place> locate(ByteView name, std::string_view oid) {
    for (DerReader rdns = DerReader(name).sequence(); rdns.hasMore();) {
        const DerElement rdn = rdns.element();
        for (DerReader pairs(rdn.content); pairs.hasMore();) {
            DerReader pair = pairs.sequence();
            // An attribute with the right OID but no value is passed over, and the search goes on.
            if (pair.oid() == oid && pair.hasMore()) return Place{rdn, pair.raw(), pair.element()};
        }
    }
    return std::nullopt;
}

// Writes `whole` with `write` in place of the part of it that `part` views.
template <class Write>
void writeReplacing(DerWriter& out, ByteView whole, ByteView part, Write write) {
    // The offset comes from the two pointers, so `part` must lie inside `whole`; an equal copy
    // from elsewhere would give a meaningless offset. For a part of 3 bytes at offset 4 in 10
    // bytes, the first 4 and the last 3 are kept.
    const auto offset = static_cast<size_t>(part.data() - whole.data());
    out.raw(whole.first(offset));
    write();
    out.raw(whole.subspan(offset + part.size()));
}

ByteView contentOf(ByteView element) {
    return DerReader(element).element().content;
}

void writeAttribute(DerWriter& out, std::string_view oid, AsnTag stringType, std::string_view value) {
    out.sequence([&] {
        out.oid(oid);
        out.primitive(stringType, encodeAsnString(stringType, value));
    });
}

struct TextPart {
    std::string_view name;
    std::string_view value;
};

std::vector<TextPart> splitDnText(std::string_view text) {
    std::vector<TextPart> parts;
    // Commas inside quotes do not split, so a value that joinAttributes has quoted stays in one
    // piece.
    for (const std::string_view piece : split(text, ',', {.quotes = true, .escapes = true})) {
        const auto [name, value] = splitAtEquals(piece, true);
        parts.push_back({name, value});
    }
    return parts;
}

// The order matters: text beyond ASCII must be UTF8String whatever the attribute, as the other two
// types cannot hold it. So "E=a@b" gives IA5String, "C=US" PrintableString and "O=Org" UTF8String.
AsnTag stringTypeFor(const TextPart& part) {
    if (!is7bit(part.value)) return asn::kUtf8String;
    if (part.name == "DC" || containsAnyOf(part.value, "@&")) return asn::kIa5String;
    return part.name == "C" ? asn::kPrintableString : asn::kUtf8String;
}

}  // namespace

std::string dnToText(ByteView name, DnFormat format, LogBase& log) {
    return joinAttributes(shownAttributes(name, format.reverse, log), format, log);
}

std::string dnToTagFreeText(ByteView name) {
    // The options are read from the log, so the caller's log must not be used here: the same name
    // would then give different keys.
    LogNull withoutOptions;
    return dnToText(name, {.withTags = false}, withoutOptions);
}

void appendDnJson(ByteView name, std::string& out, LogBase& log) {
    bool comma = false;
    for (const auto& [oid, value] : shownAttributes(name, true, log)) {
        appendJsonMember(out, std::exchange(comma, true), labelOf(oid, DnOidForm::Names, false).text, valueText(value));
    }
}

std::optional<std::string> dnValueByOid(ByteView name, std::string_view oid) {
    const std::optional<Place> place = locate(name, oid);
    if (!place) return std::nullopt;
    return valueText(place->value);
}

std::vector<std::string> dnValuesByOid(ByteView name, std::string_view oid) {
    std::vector<std::string> values;
    for (DerReader rdns = DerReader(name).sequence(); rdns.hasMore();) {
        for (DerReader pairs(rdns.element().content); pairs.hasMore();) {
            DerReader pair = pairs.sequence();
            if (pair.oid() == oid && pair.hasMore()) values.push_back(valueText(pair.element()));
        }
    }
    return values;
}

std::string_view dnOidOfLabel(std::string_view label) {
    constexpr std::string_view kOidPrefix = "OID.";
    // The result for "OID.2.5.4.65" is a view into the label itself, as is a label given back
    // unchanged, so it lives only as long as the caller's text.
    if (label.starts_with(kOidPrefix)) return label.substr(kOidPrefix.size());
    if (label == "S") return dnOid::kState;
    const auto* type = std::ranges::find(kAttributeTypes, label, &AttributeType::name);
    return type == std::end(kAttributeTypes) ? label : type->oid;
}

DistinguishedName::DistinguishedName() {
    // An empty name is the two bytes 30 00 and not an empty buffer, so the other methods can read
    // it as a SEQUENCE.
    appendAsnHeader(der_, asn::kSequence, 0);
}

bool DistinguishedName::loadDer(ByteView der, LogBase& log) {
    DerReader rdns = DerReader(der).sequence();
    while (rdns.hasMore()) rdns.skip();
    if (!rdns.ok()) {
        *this = {};
        return log.fail("Failed to convert DER to XML.");
    }
    // Only the outer SEQUENCE is kept; bytes that follow it in the input are dropped.
    der_.assign(rdns.raw());
    return true;
}

std::string DistinguishedName::toDnString(LogBase& log) const {
    constexpr size_t kMaxRdns = 101;
    if (contentOf(der_).empty()) log.LogError("Nothing in DistinguishedName");
    const std::vector<Attribute> attributes = shownAttributes(der_, false, log);
    // The limit counts attributes that could be read, and the minimum is needed because `first`
    // must not ask for more than the span holds.
    return joinAttributes(std::span(attributes).first(std::min(attributes.size(), kMaxRdns)), {}, log);
}

bool DistinguishedName::setValueByOid(std::string_view oid, AsnTag stringType, std::string_view value, LogBase& log) {
    if (isAllWhitespace(value)) {
        removeByOid(oid);
        return true;
    }
    DerWriter out;
    const auto attribute = [&] { writeAttribute(out, oid, stringType, value); };
    out.begin(asn::kSequence);
    if (const std::optional<Place> place = locate(der_, oid)) {
        // Two replacements are nested: the outer one swaps the RDN within the name, the inner one
        // the single attribute within that RDN. Other attributes of the same RDN are thus carried
        // over, and the writer works out the lengths of the set and the name afresh.
        writeReplacing(out, contentOf(der_), place->rdn.raw,
                       [&] { out.setOf([&] { writeReplacing(out, place->rdn.content, place->pair, attribute); }); });
    } else {
        out.raw(contentOf(der_));
        out.set(attribute);
    }
    out.end();
    if (!out.ok()) {
        log.LogError("Invalid OID.");
        log.LogData("oid", oid);
        return false;
    }
    // The name is replaced only after the writer has succeeded, so a bad OID leaves it as it was.
    // The located views also point into the old bytes until this line.
    der_.assign(out.bytes());
    return true;
}

void DistinguishedName::removeByOid(std::string_view oid) {
    const std::optional<Place> place = locate(der_, oid);
    if (!place) return;
    DerWriter out;
    // The empty writer puts nothing in place of the RDN, so any further attributes in the same RDN
    // go with it.
    out.sequence([&] { writeReplacing(out, contentOf(der_), place->rdn.raw, [] {}); });
    der_.assign(out.bytes());
}

DataBuffer DistinguishedName::dnStringToDer(std::string_view text, LogBase& log) {
    DerWriter out;
    out.begin(asn::kSequence);
    for (const TextPart& part : splitDnText(text)) {
        const auto* type = std::ranges::find(kParsedTypes, part.name, &AttributeType::name);
        if (type == std::end(kParsedTypes)) {
            log.LogError("Unrecognized distinguished name attribute.");
            log.LogData("dnAttr", part.name);
            log.LogData("dnValue", part.value);
            continue;
        }
        // Each part gets an RDN of its own, in the order of the text. If no part is recognized,
        // the result is an empty SEQUENCE.
        out.set([&] { writeAttribute(out, type->oid, stringTypeFor(part), part.value); });
    }
    out.end();
    return out.take();
}

std::optional<std::string> DistinguishedName::getDnPart(std::string_view text, std::string_view name) {
    for (const TextPart& part : splitDnText(text)) {
        if (part.name == name) return std::string(part.value);
    }
    return std::nullopt;
}

std::string DistinguishedName::stripDnTags(std::string_view text) {
    std::string values(text);
    // "DC=" has to come before "C=", which would otherwise match inside it and turn "DC=x" into
    // "Dx". Each tag is removed once, at its first place: "CN=Name, O=Org" becomes "Name, Org".
    for (const std::string_view tag :
         {"CN=", "ST=", "OU=", "SN=", "DC=", "SERIALNUMBER=", "C=", "S=", "E=", "L=", "O="}) {
        if (const size_t at = values.find(tag); at != std::string::npos) values.erase(at, tag.size());
    }
    return values;
}

std::string DistinguishedName::dnToShortDnText(std::string_view text) {
    std::vector<std::string> parts;
    // The order of this list sets the order of the output, so "C=US, O=Org, CN=Name" becomes
    // "CN=Name,O=Org,C=US". Names that are absent are left out.
    for (const std::string_view name : {"CN", "O", "OU", "L", "ST", "C"}) {
        if (const auto value = getDnPart(text, name)) parts.push_back(std::string(name) + '=' + *value);
    }
    return join(parts, ",");
}

}  // namespace vantrel
