/*
 * Rebuilds DER from the XML form that der_to_xml writes. TreeBuilder picks a node type by element
 * name and recurses through the children of sequences, sets and constructed tagged elements; the
 * finished Asn1 tree is then encoded in one step. A null node stands for an unknown name or
 * refused content, and at the root it makes the conversion fail.
 */
#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "core/base64.h"
#include "core/cp1252.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

DataBuffer hexContent(const TreeNode& element) {
    std::string digits = element.getRawContent();
    // White space goes first, so the digits may be broken into lines.
    std::erase_if(digits, [](char c) { return kWhitespace.find(c) != std::string_view::npos; });
    return fromHex(digits);
}

class TreeBuilder {
public:
    explicit TreeBuilder(LogBase& log) : log_(log) {}

    Asn1Ptr build(const TreeNode& element, int depth) {
        const std::string& name = element.getTag();
        if (name == "sequence") return buildConstructed(asn::kSequence, element, depth);
        if (name == "set") return buildConstructed(asn::kSet, element, depth);
        if (name == "contextSpecific") return buildTagged(AsnClass::ContextSpecific, element, depth);
        if (name == "universal") return buildTagged(AsnClass::Universal, element, depth);
        if (name == "null") return Asn1::create(asn::kNull);
        if (name == "bool") return Asn1::newBoolean(element.getContentInt() != 0);
        if (name == "int") return Asn1::newUnsignedInteger(hexContent(element));
        if (name == "bits") return buildBits(element);
        // The result is one primitive string, even where der_to_xml had joined the pieces of a
        // constructed one.
        if (name == "octets") return Asn1::create(asn::kOctetString, decodeBase64(element.getRawContent()));
        if (name == "oid") return Asn1::newOid(trimmed(element.getRawContent()));
        if (name == "utctime") return Asn1::create(asn::kUtcTime, asBytes(utcTimeOrNow(element.getContent())));
        // The bytes that the writer of this form took as ANSI text.
        if (name == "t61") return Asn1::create(asn::kT61String, asBytes(utf8ToAnsi(element.getContent())));
        const std::optional<AsnTag> type = asnStringTypeByName(name);
        if (!type || type == asn::kBmpString) return nullptr;  // A BMPString is written as "universal" with tag 30.
        return Asn1::create(*type, encodeAsnString(*type, element.getContent()));
    }

private:
    Asn1Ptr buildConstructed(AsnTag tag, const TreeNode& element, int depth) {
        Asn1Ptr node = Asn1::create(tag);
        for (const TreeNode* child : element.children()) {
            // Tested for each child, so an element without children passes at any depth the
            // recursion can reach.
            if (depth > kMaxAsnDepth) {
                tooDeep_ = true;
                return log_.fail(kAsnTooDeepMessage);
            }
            node->AppendPart(build(*child, depth + 1));
            // An unknown name also gives a null child, so the flag is what tells the depth limit
            // apart and ends every enclosing level.
            if (tooDeep_) return nullptr;
        }
        return node;
    }

    Asn1Ptr buildTagged(AsnClass tagClass, const TreeNode& element, int depth) {
        const std::string* number = element.getAttributeValueByName("tag");
        const std::string* constructed = element.getAttributeValueByName("constructed");
        // Without a number the tag is 0, and only the exact value 1 makes the element constructed.
        const AsnTag tag{number ? uintValue(*number) : 0, tagClass, constructed && *constructed == "1"};
        if (tag.constructed && !tag.isUniversal()) return buildConstructed(tag, element, depth);
        return Asn1::create(tag, decodeBase64(element.getRawContent()));
    }

    Asn1Ptr buildBits(const TreeNode& element) {
        const std::string* attribute = element.getAttributeValueByName("n");
        // A missing attribute becomes -1 and so fails the same test as a negative count.
        const int count = attribute ? intValue(*attribute) : -1;
        if (count < 0) {
            return log_.fail(
                "XML is missing the 'n' attribute that specifies the number of bits in an ASN.1 bitstring.");
        }
        const DataBuffer bytes = hexContent(element);
        const int64_t unusedBits = static_cast<int64_t>(bytes.size()) * 8 - count;
        // Ten bits in two bytes leave 6 unused. A difference outside 0 to 7 does not fit the count
        // octet's range, and 0 is used instead.
        return Asn1::newBitString(bytes, unusedBits >= 0 && unusedBits < 8 ? static_cast<uint8_t>(unusedBits) : 0);
    }

    LogBase& log_;
    bool tooDeep_ = false;
};

}  // namespace

Asn1Ptr asnFromXml(const TreeNode& element, LogBase& log) {
    // Depth starts at 1, as it does in der_to_xml, and is measured against the same limit.
    return TreeBuilder(log).build(element, 1);
}

Asn1Ptr asnFromXmlText(std::string_view xml, LogBase& log) {
    // Trimming is off because white space at the ends of a string value is part of what gets
    // encoded.
    const XmlHandle root = parseXmlSb(xml, {.trim = false});
    return root ? asnFromXml(*root, log) : nullptr;
}

bool xml_to_der(const TreeNode& root, DataBuffer& der, LogBase& log) {
    LogContextExitor context(log, "xml_to_der");
    // Cleared before anything can fail, so XML that is refused leaves no old bytes behind.
    der.clear();
    const Asn1Ptr node = asnFromXml(root, log);
    if (!node) return log.fail("Failed to convert XML to DER.");
    return node->EncodeToDer(der, log);
}

bool xmlTextToDer(std::string_view xml, DataBuffer& der, LogBase& log) {
    // Needed here as well, since text that does not parse never reaches xml_to_der.
    der.clear();
    const XmlHandle root = parseXmlSb(xml, {.trim = false});
    return root && xml_to_der(*root, der, log);
}

}  // namespace vantrel
