/*
 * Walks XML text once from front to back with a single cursor, hands elements and text to the
 * virtual handlers and copies the passed bytes on request. saxParse deals with what stands outside
 * the document element and leaves the element to parseDocTree, which tracks nesting by a depth
 * count alone. Every tag or text is passed by a helper that notes offset and view before moving
 * the cursor, since both the handler's arguments and the copy are taken from them.
 */
#include "xml/xml_sax.h"

#include "core/log_base.h"
#include "xml/xml_dtd.h"

namespace vantrel {
namespace {

bool skipInstructionOrComment(TextCursor& in, std::string_view complaint, LogBase& log) {
    if (in.at("<?")) return capturePi(in, log).has_value();
    if (!in.at("<!-")) return log.fail(complaint);
    return captureComment(in, log).has_value();
}

// "<?xml " has to be tested before the general "<?" case. Its blank leaves "<?xml-stylesheet" to
// be passed as an ordinary instruction.
bool skipPrologItem(TextCursor& in, _vnXmlDtd& dtd, LogBase& log) {
    if (in.at("<?xml ")) return skipXmlDecl(in, log);
    if (in.at("<!DOCTYPE")) return dtd.loadDtd(in, log);
    return skipInstructionOrComment(in, "Expected an XML comment.", log);
}

}  // namespace

bool _vnXmlSax::saxParse(std::string_view text, _vnXmlDtd& dtd, LogBase& log) {
    LogContextExitor context(log, "saxParse");
    TextCursor in(text);
    while (true) {
        copy(in.takeUntil('<'));
        if (in.atEnd()) return true;
        if (in.at("<?") || in.at("<!")) {
            const std::string_view start = in.rest();
            if (!skipPrologItem(in, dtd, log)) return false;
            copy(in.takenSince(start));
        } else if (!parseDocTree(in, log)) {
            return true;
        }
    }
}

bool _vnXmlSax::parseDocTree(TextCursor& in, LogBase& log) {
    LogContextExitor context(log, "parseDocTree");
    XmlElementTag tag;
    if (!passStartTag(in, tag, "Failed to capture initial doc node.", log)) return false;

    for (size_t depth = tag.isEmpty ? 0 : 1; depth > 0;) {
        // A text that runs to the end of the input still reaches the handler before the open
        // element makes the scan fail.
        if (!passText(in, log) || in.atEnd()) return false;
        if (in.at("</")) {
            if (!passEndTag(in, log)) return false;
            --depth;
        } else if (in.at("<?") || in.at("<!")) {
            const std::string_view start = in.rest();
            if (!skipInstructionOrComment(in, "Expected an XML comment..", log)) return false;
            copy(in.takenSince(start));
        } else {
            if (!passStartTag(in, tag, "Failed to capture inner element node.", log)) return false;
            if (!tag.isEmpty) ++depth;
        }
    }
    return true;
}

bool _vnXmlSax::passStartTag(TextCursor& in, XmlElementTag& tag, std::string_view complaint, LogBase& log) {
    const size_t offset = in.offset();
    const std::string_view start = in.rest();
    if (!captureElementTag(in, tag, log)) return log.fail(complaint);
    // The tag is copied after this call, so a handler that switches copyMode here decides whether
    // its own start tag is copied.
    if (!startElement(offset, tag, log)) return false;
    copy(in.takenSince(start));
    return !tag.isEmpty || emptyElementEnd(offset, in.offset() - 1, log);
}

bool _vnXmlSax::passEndTag(TextCursor& in, LogBase& log) {
    const size_t offset = in.offset();
    const std::string_view start = in.rest();
    if (!in.skipPast(">")) return false;
    copy(in.takenSince(start));
    return endElement(offset, in.offset() - 1, log);
}

bool _vnXmlSax::passText(TextCursor& in, LogBase& log) {
    const size_t offset = in.offset();
    const std::string_view start = in.rest();
    if (!skipTextNode(in, log)) return log.fail("Error emitting text node.");
    if (!textNode(offset, in.takenSince(start), log)) return false;
    copy(in.takenSince(start));
    return true;
}

void _vnXmlSax::copy(std::string_view bytes) {
    if (copyMode && copyOutput) *copyOutput += bytes;
}

}  // namespace vantrel
