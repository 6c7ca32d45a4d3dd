/*
 * Turns DER or BER into XML text in two passes. ItemDecoder first builds a tree of AsnItem nodes
 * whose views point into the caller's bytes, then itemToXml walks the tree and appends to one
 * string, so the input must stay alive until the text is complete. Damage does not always refuse
 * the input: depending on its kind and the options, what was decoded before it is still written.
 * The second pass relies on the checks of the first, as when it reads the octet of a boolean.
 */
#include <algorithm>
#include <vector>

#include "asn1/asn_string.h"
#include "asn1/asn_xml.h"
#include "asn1/oid.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/xml_escape.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

constexpr uint8_t kUnusedBitsMask = 7;

// An element as views into the input. Decoding stops at damage and keeps what came before it.
struct AsnItem {
    AsnTag tag;
    ByteView content;  // of a primitive
    // Filled for a constructed element only; an element without any content has both this and
    // `content` empty.
    std::vector<AsnItem> children;
};

// Why a primitive cannot be shown as its type; empty when it can.
std::string_view contentFault(AsnTag tag, ByteView content) {
    // The size must be exactly one because namedPrimitiveToXml reads content[0] without a test of
    // its own.
    if (tag == asn::kBoolean && content.size() != 1) return "Invalid ASN.1 - cannot decode boolean.";
    if (tag == asn::kInteger && content.empty()) return "Invalid ASN.1 - cannot decode integer.";
    if (tag == asn::kOid && content.empty()) return "Invalid ASN.1 - cannot decode OID.";
    if (tag == asn::kRelativeOid && content.empty()) return "Invalid ASN.1 - cannot decode Relative OID.";
    // The first octet counts the unused bits at the end, so with no octet after it the count must
    // be zero: 00 alone is an empty bit string, 03 alone is refused.
    if (tag == asn::kBitString && content.size() == 1 && (content[0] & kUnusedBitsMask) != 0) {
        return "Invalid ASN.1 - cannot decode bit string.";
    }
    return {};
}

// decodeLevel and decodeConstructed call each other down the nesting. A result of false refuses
// the whole input, while true may also mean that decoding stopped early and left a partial tree.
class ItemDecoder {
public:
    ItemDecoder(DerToXmlOptions options, LogBase& log) : options_(options), log_(log) {}

    // Takes the elements of one level from the front of `bytes`.
    bool decodeLevel(ByteView& bytes, int depth, std::vector<AsnItem>& items) {
        while (!bytes.empty() && !notAsn1_) {
            const AsnHeader header = parseAsnHeader(bytes);
            if (!checkHeader(header, bytes)) {
                log_.LogError("Failed to parse ASN.1 header.");
                // With failOnBadHeader off the level ends as if it were complete. Its earlier
                // items are kept, and a parent of definite length goes on with the element after
                // itself, since notAsn1_ stays clear.
                return !options_.failOnBadHeader;
            }
            // Comparing with what is left behind the header avoids a sum of two sizes that could
            // overflow. In 30 05 02 01 01 the header announces five octets but three remain, so
            // the element is dropped and all levels stop.
            if (header.contentLength > bytes.size() - header.size) {
                logOverrun(header, bytes.size());
                notAsn1_ = true;
                break;
            }
            bytes = bytes.subspan(header.size);
            // The mark has already been taken from `bytes`, which now begins with whatever follows
            // the indefinite element. decodeConstructed hands that position to the parent.
            if (header.endOfContents) break;
            if (header.tag.constructed) {
                // The item joins the tree before its content is decoded, so an element that breaks
                // off inside still shows the children read so far.
                if (!decodeConstructed(header, bytes, depth, items.emplace_back())) return false;
                // Only the outermost level has depth 1. Primitives in front of the first
                // constructed element are kept, and everything behind it is left unread.
                if (depth == 1 && options_.firstConstructedOnly) break;
            } else if (!decodePrimitive(header, bytes, items)) {
                // A faulty primitive ends this level but leaves notAsn1_ clear, so a parent of
                // definite length still goes on behind its own content.
                break;
            }
        }
        return true;
    }

private:
    bool decodeConstructed(const AsnHeader& header, ByteView& bytes, int depth, AsnItem& item) {
        item.tag = header.tag;
        // The end of an indefinite element is not known yet, so the nested call gets all remaining
        // bytes and what it leaves over is where the parent continues. For a definite length the
        // parent skips the announced size, however far the nested call came.
        ByteView content = header.indefinite ? bytes : bytes.first(header.contentLength);
        if (content.empty()) return true;
        // Tested after the empty case, so an element without content passes even just beyond the
        // limit: it needs no further recursion.
        if (depth > kMaxAsnDepth) return log_.fail(kAsnTooDeepMessage);
        if (!decodeLevel(content, depth + 1, item.children)) return log_.fail("Failed to decode ASN.1 contructed.");
        bytes = header.indefinite ? content : bytes.subspan(header.contentLength);
        // Each enclosing level passes here while the recursion unwinds, so the log shows every
        // depth that was given up. The result stays true to keep the partial tree.
        if (notAsn1_) {
            log_.LogError("Abort ASN.1 processing...");
            log_.LogDataLong("recursiveDepth", depth);
        }
        return true;
    }

    bool decodePrimitive(const AsnHeader& header, ByteView& bytes, std::vector<AsnItem>& items) {
        AsnItem item{header.tag, bytes.first(header.contentLength)};
        // These two types hold elements, which the primitive form cannot. Under the tag of an
        // OCTET STRING the content is kept and comes out as base64.
        if (item.tag.sameType(asn::kSequence) || item.tag.sameType(asn::kSet)) {
            log_.LogError("Found primitive SEQUENCE or SETOF in ASN.1!");
            item.tag = asn::kOctetString;
        }
        // Checked before `bytes` moves and before the item is stored, so a faulty primitive never
        // reaches the XML pass.
        if (const std::string_view fault = contentFault(item.tag, item.content); !fault.empty())
            return log_.fail(fault);
        bytes = bytes.subspan(header.contentLength);
        items.push_back(std::move(item));
        return true;
    }

    bool checkHeader(const AsnHeader& header, ByteView bytes) {
        constexpr uint8_t kHighTagNumber = 0x1F;
        if (header.error == AsnHeaderError::TooShort) {
            // decodeLevel calls this only while bytes are left, so the first octet exists. It
            // alone selects the message: low five bits that are all set mean that the tag number
            // continues in further octets.
            if (bytes[0] == 0) return log_.fail("premature end of ASN encoding (A)");
            const bool tagGoesOn = (bytes[0] & kHighTagNumber) == kHighTagNumber;
            return log_.fail(tagGoesOn ? "premature end of BER encoding (A)" : "premature end of BER encoding (C)");
        }
        if (header.error == AsnHeaderError::BadEndOfContents) {
            return log_.fail("Error in BER encoding: tag is zero but length is not.");
        }
        if (header.error != AsnHeaderError::None) {
            logAsnHeaderError(header.error, "ASN.1 length should not be more than 4 bytes in definite long-form.",
                              log_);
            return false;
        }
        // The header uses up the input although content was announced, as in 04 05 with nothing
        // behind it. Caught here, it counts as a bad header and follows failOnBadHeader instead of
        // being an overrun.
        if (header.size == bytes.size() && header.contentLength != 0)
            return log_.fail("premature end of BER encoding (E)");
        return true;
    }

    void logOverrun(const AsnHeader& header, size_t available) {
        if (header.tag.constructed) {
            log_.LogError("ASN data length exceeds remaining number of bytes available.");
            log_.LogDataLong("tag", header.tag.number);
            log_.LogDataLong("idClass", static_cast<int>(header.tag.tagClass));
            log_.LogDataLong("bConstructed", 1);
            log_.LogDataLong("headerLen", header.size);
            log_.LogDataLong("dataLen", header.contentLength);
            log_.LogDataLong("inlen", available);
        } else if (header.tag.isUniversal()) {
            log_.LogError("Data length exceeds remaining amount of ASN.1 data.");
            log_.LogError("This is probably not ASN.1..");
        } else {
            log_.LogError("ASN.1 data length exceeds remaining number of bytes available.");
            log_.LogError("This is probably not ASN.1...");
        }
    }

    const DerToXmlOptions options_;
    LogBase& log_;
    // Set when an element claims more bytes than are left, and never cleared. The loop of every
    // open level tests it, so a decoder serves for one input only.
    bool notAsn1_ = false;
};

// Appends the bytes of an OCTET STRING, or of its pieces; false when the item is or holds anything else.
bool joinOctets(const AsnItem& item, DataBuffer& joined) {
    if (!item.tag.sameType(asn::kOctetString)) return false;
    // A primitive has only content and a constructed string only children, so one path serves
    // both. When a piece of another type turns up, `joined` already holds the earlier pieces and
    // must be discarded.
    joined.append(item.content);
    return std::ranges::all_of(item.children, [&](const AsnItem& piece) { return joinOctets(piece, joined); });
}

std::string base64Lines(ByteView bytes, size_t lineLength) {
    // Whole groups of three bytes give four characters each, so padding can occur only in the last
    // line: 80 characters take 60 bytes and 512 take 384. A lineLength below 4 would make the step
    // zero and the loop endless.
    const size_t bytesPerLine = lineLength / 4 * 3;
    std::string text;
    for (size_t start = 0; start < bytes.size(); start += bytesPerLine) {
        if (start > 0) text += "\r\n";
        encodeBase64(bytes.subspan(start, std::min(bytesPerLine, bytes.size() - start)), text);
    }
    return text;
}

// Only the text is escaped; `name` must already be a valid element name.
void appendElement(std::string_view name, std::string_view text, std::string& xml) {
    xml.append("<").append(name).append(">");
    appendXmlEscaped(xml, text);
    xml.append("</").append(name).append(">");
}

void bitsToXml(ByteView content, std::string& xml) {
    if (content.size() <= 1) {
        xml += "<bits n=\"0\" />";
        return;
    }
    const unsigned unusedBits = content[0] & kUnusedBitsMask;
    const ByteView bytes = content.subspan(1);
    xml += "<bits n=\"" + std::to_string(bytes.size() * 8 - unusedBits) + "\">";
    appendHexData(xml, bytes.first(bytes.size() - 1));
    // Shifting down and up again clears the unused bits. Content 04 BF has four of them, so n is 4
    // and the byte is written as B0. The early return above ensures that there is a last byte.
    appendHexByte(xml, static_cast<uint8_t>(bytes.back() >> unusedBits << unusedBits));
    xml += "</bits>";
}

// False for a primitive that has no element name of its own.
bool namedPrimitiveToXml(AsnTag tag, ByteView content, std::string& xml) {
    static constexpr std::pair<AsnTag, std::string_view> kStrings[] = {
        {asn::kUtf8String, "utf8"}, {asn::kPrintableString, "printable"}, {asn::kIa5String, "ia5"},
        {asn::kT61String, "t61"},   {asn::kUtcTime, "utctime"},
    };
    const auto* string = std::ranges::find(kStrings, tag, &std::pair<AsnTag, std::string_view>::first);
    if (string != std::end(kStrings)) {
        appendElement(string->second, asnDisplayText(tag, content), xml);
    } else if (tag == asn::kBoolean) {
        appendElement("bool", content[0] == 0xFF ? "1" : "0", xml);
    } else if (tag == asn::kInteger) {
        // Written as encoded, including the leading zero of a large positive number: 00 80 gives
        // 0080.
        appendElement("int", toHex(content), xml);
    } else if (tag == asn::kBitString) {
        bitsToXml(content, xml);
    } else if (tag == asn::kNull) {
        xml += "<null />";
    } else if (tag == asn::kOid) {
        appendElement("oid", oidToString(content), xml);
    } else if (tag == asn::kRelativeOid) {
        appendElement("relativeOid", relativeOidToString(content), xml);
    } else {
        // Nothing has been appended at this point, so the caller can write the generic element
        // instead.
        return false;
    }
    return true;
}

// Declared ahead because taggedItemToXml and itemToXml call each other.
void itemToXml(const AsnItem& item, std::string& xml);

void taggedItemToXml(const AsnItem& item, std::string& xml) {
    // Indexed by the value of the tag class, so the order must match that of AsnClass.
    static constexpr std::string_view kClassNames[] = {"universal", "application", "contextSpecific", "private"};
    constexpr size_t kLineLength = 80;
    const std::string_view name = kClassNames[static_cast<size_t>(item.tag.tagClass)];
    xml.append("<").append(name).append(" tag=\"").append(std::to_string(item.tag.number));
    xml += item.tag.constructed ? "\" constructed=\"1\"" : "\" constructed=\"0\"";
    if (item.content.empty() && item.children.empty()) {
        xml += " />";
        return;
    }
    xml += '>';
    if (!item.content.empty()) xml.append(base64Lines(item.content, kLineLength)).append("\r\n");
    for (const AsnItem& child : item.children) itemToXml(child, xml);
    xml.append("</").append(name).append(">");
}

void itemToXml(const AsnItem& item, std::string& xml) {
    constexpr size_t kOctetsLineLength = 512;
    if (item.tag == asn::kSequence || item.tag == asn::kSet) {
        const bool isSet = item.tag == asn::kSet;
        xml += isSet ? "<set>" : "<sequence>";
        for (const AsnItem& child : item.children) itemToXml(child, xml);
        xml += isSet ? "</set>" : "</sequence>";
    } else if (DataBuffer octets; joinOctets(item, octets)) {
        appendElement("octets", base64Lines(octets, kOctetsLineLength), xml);
    } else if (!namedPrimitiveToXml(item.tag, item.content, xml)) {
        taggedItemToXml(item, xml);
    }
}

}  // namespace

bool der_to_xml(ByteView der, DerToXmlOptions options, std::string& xml, LogBase& log) {
    LogContextExitor context(log, "der_to_xml");
    xml.clear();
    if (der.empty()) return log.fail("Failed to decode DER -- number of bytes in DER is zero.");
    xml.reserve(der.size() * 2);
    AsnItem all{asn::kSequence};
    // The depth must start at 1, which is what firstConstructedOnly is tested against. `der` is a
    // copy of the view, so the caller's own view does not move.
    if (!ItemDecoder(options, log).decodeLevel(der, 1, all.children)) return false;
    if (all.children.empty()) return log.fail("DER contains no ASN.1 nodes.");
    // A single element is written as it is. Several are wrapped in a sequence that the input does
    // not have: 05 00 05 00 becomes a sequence of two nulls.
    itemToXml(all.children.size() == 1 ? all.children[0] : all, xml);
    return true;
}

void logDerAsXml(ByteView der, LogBase& log) {
    std::string xml;
    if (!der_to_xml(der, {.failOnBadHeader = true, .firstConstructedOnly = false}, xml, log)) return;
    log.LogData("der_xml", getXmlUtf8(*parseXmlSb(xml), {.omitDecl = true}));
}

}  // namespace vantrel
