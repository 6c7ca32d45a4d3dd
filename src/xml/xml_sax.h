// A forward-only scanner that reports elements and text with their byte offsets, and builds no tree.
#pragma once

#include "xml/xml_markup.h"

namespace vantrel {

class _vnXmlDtd;

/// Derive a handler and override what it needs; an operation that returns false ends the scan. Offsets count from the
/// first byte of the text, a byte-order mark included. Only what lies inside a document element is reported.
class _vnXmlSax {
public:
    virtual ~_vnXmlSax() = default;

    /// False for an error outside the document element. An error inside it ends the scan with true, as an abort
    /// does, so a handler judges the scan by what it recorded.
    bool saxParse(std::string_view text, _vnXmlDtd& dtd, LogBase& log);

    /// While `copyMode` is on, every byte that is passed is appended to `copyOutput`. A start tag or a text is copied
    /// after its operation, and an end tag before it.
    bool copyMode = false;
    std::string* copyOutput = nullptr;

protected:
    // `start` is the offset of the tag's "<", and `last` that of its ">".
    virtual bool startElement(size_t /*start*/, const XmlElementTag&, LogBase&) { return true; }
    virtual bool endElement(size_t /*start*/, size_t /*last*/, LogBase&) { return true; }
    virtual bool emptyElementEnd(size_t /*start*/, size_t /*last*/, LogBase&) { return true; }
    /// The raw text before each piece of markup, even if it is empty, with its CDATA sections as they stand.
    virtual bool textNode(size_t /*start*/, std::string_view /*text*/, LogBase&) { return true; }

private:
    bool parseDocTree(TextCursor& in, LogBase& log);
    bool passStartTag(TextCursor& in, XmlElementTag& tag, std::string_view complaint, LogBase& log);
    bool passEndTag(TextCursor& in, LogBase& log);
    bool passText(TextCursor& in, LogBase& log);
    void copy(std::string_view bytes);
};

}  // namespace vantrel
