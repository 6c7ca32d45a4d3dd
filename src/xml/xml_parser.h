// Builds a document from XML text. The parser is forgiving: it keeps what it can and reports no malformed markup.
#pragma once

#include "xml/xml_handle.h"

namespace vantrel {

struct XmlParseOptions {
    /// Drops the white space around each run of text.
    bool trim = true;
    AttributeRules attributes;
};

/// Parses UTF-8 text and never opens a file. The handle stands nowhere only when the text is empty; text without an
/// element gives the root "empty".
XmlHandle parseXmlSb(std::string_view text, XmlParseOptions options = {});

}  // namespace vantrel
