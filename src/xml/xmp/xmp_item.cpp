/*
 * Parses the XMP packet of an image into an XML document on demand, and writes the edited document
 * back into the packet text. parseXmp cuts one element out of the packet and parses it;
 * renderToXmpPacket serialises the document and splices it over the matching element, so the text
 * around that element stays as it was. Both find elements by plain text search for start and end
 * tags. Rendering needs a document, so parseXmp or newXmpDocument has to come first.
 */
#include "xml/xmp/xmp_item.h"

#include "core/log_base.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

constexpr size_t kNone = std::string::npos;

constexpr std::string_view kPacketHeader = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>";
constexpr std::string_view kEmptyDocument =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"></rdf:RDF></x:xmpmeta>";
constexpr std::string_view kPacketTrailer = "<?xpacket end='w'?>";
constexpr int kPaddingLines = 40;
constexpr size_t kPaddingWidth = 100;

/// An element that can be the outermost one in a packet.
struct Wrapper {
    // The trailing space keeps longer tag names from matching, and means that a start tag without
    // attributes is not found.
    std::string_view startTag;
    std::string_view endTag;
};

constexpr Wrapper kXmpMeta{"<x:xmpmeta ", "</x:xmpmeta>"};
constexpr Wrapper kXmpPrefixedMeta{"<xmp:xmpmeta ", "</xmp:xmpmeta>"};
constexpr Wrapper kXapMeta{"<x:xapmeta ", "</x:xapmeta>"};
constexpr Wrapper kBareRdf{"<rdf:RDF ", "</rdf:RDF>"};

/// From the first start tag through the end tag after it; empty without one of them.
std::string_view elementIn(std::string_view text, const Wrapper& wrapper) {
    const size_t start = text.find(wrapper.startTag);
    // A failed first search passes npos on as the start, so this search fails too and one test
    // covers both.
    const size_t end = text.find(wrapper.endTag, start);
    return end == kNone ? "" : text.substr(start, end + wrapper.endTag.size() - start);
}

std::string emptyPacket() {
    std::string packet = std::string(kPacketHeader).append(kEmptyDocument);
    for (int line = 0; line < kPaddingLines; ++line) packet.append(kPaddingWidth, ' ').append("\n");
    return packet.append(kPacketTrailer);
}

std::string compactText(const XmlHandle& xml) {
    const XmlDocumentLock lock(xml);
    return getXmlUtf8(*xml, {.compact = true});
}

/// Puts a document whose root is rdf:RDF in the place of the packet's rdf:RDF, inside whatever wraps that.
bool replaceRdf(std::string& packet, const std::string& text, LogBase& log) {
    const std::string_view old = elementIn(packet, kBareRdf);
    if (old.empty()) return log.fail("Cannot render XMP packet, old XML is missing /x:xmpmeta");
    // An unchanged document leaves the packet byte for byte as it was, even where its own layout
    // is not compact.
    const XmlHandle unedited = parseXmlSb(old);
    if (unedited && compactText(unedited) == text) return true;

    std::string element = text.substr(text.find(kBareRdf.startTag));
    // The reader looks for the end tag, so an empty element needs one too.
    if (element.ends_with("/>")) element.erase(element.size() - 2).append(">").append(kBareRdf.endTag);
    // The view points into the packet, so the offset follows from the two pointers. Nothing may
    // change the packet before this.
    packet.replace(old.data() - packet.data(), old.size(), element);
    return true;
}

bool isBareRdf(const XmlHandle& xml) {
    const XmlDocumentLock lock(xml);
    return xml->tagEquals("rdf:RDF");
}

}  // namespace

bool _vnXmpItem::parseXmp(LogBase& log) {
    // A document that is already there is kept, along with the edits made to it.
    if (xml) return true;
    if (packet.empty()) return false;

    const bool isWrapped = packet.find(kXmpMeta.startTag) != kNone;
    // Without x:xmpmeta only the rdf:RDF element is parsed, and that root later sends rendering to
    // replaceRdf.
    const Wrapper& wrapper = isWrapped ? kXmpMeta : kBareRdf;
    if (packet.find(wrapper.startTag) == kNone) return log.fail("Failed to find start of XMP document");
    const std::string_view element = elementIn(packet, wrapper);
    if (element.empty()) {
        log.LogError(std::string("Failed to find ").append(wrapper.endTag));
        if (isWrapped && log.verbose()) log.LogData("packet", packet);
        return false;
    }
    xml = parseXmlSb(element);
    return true;
}

bool _vnXmpItem::renderToXmpPacket(LogBase& log) {
    LogContextExitor context(log, "renderToXmpPacket");
    if (!xml) return false;
    const std::string text = compactText(xml);
    if (packet.empty()) {
        log.LogInfo("Inserting a new XMP packet...");
        packet = emptyPacket();
    }

    if (isBareRdf(xml) && text.find(kBareRdf.startTag) != kNone) return replaceRdf(packet, text, log);

    size_t start = text.find(kXmpMeta.startTag);
    if (start == kNone) start = text.find(kXmpPrefixedMeta.startTag);
    if (start == kNone) return log.fail("Cannot render XMP packet, XML is missing x:xmpmeta");

    // The outer elements come first. rdf:RDF can also stand inside them, and matching it early
    // would nest one wrapper in another.
    for (const Wrapper& wrapper : {kXmpMeta, kXmpPrefixedMeta, kXapMeta, kBareRdf}) {
        if (packet.find(wrapper.startTag) == kNone) continue;
        const std::string_view old = elementIn(packet, wrapper);
        if (old.empty()) return log.fail("Cannot render XMP packet, old XML is missing /x:xmpmeta");
        // Copies from the start tag on, which drops whatever the serialised text has before it.
        packet.replace(old.data() - packet.data(), old.size(), text, start);
        return true;
    }
    return log.fail("Cannot render XMP packet, old XML is missing x:xmpmeta");
}

XmlHandle newXmpDocument() {
    XmlHandle document = parseXmlSb(kEmptyDocument);
    document->document().setDocEncoding("utf-8");
    return document;
}

}  // namespace vantrel
