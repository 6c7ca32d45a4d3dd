// Reads single pieces of markup as they stand in the text, for the scanner and the canonicaliser. Each function
// moves the cursor behind what it read, and all views point into the text.
#pragma once

#include <optional>
#include <vector>

#include "xml/text_cursor.h"

namespace vantrel {

class LogBase;

/// One namespace declaration. The prefix of the default namespace is empty.
struct _vnXmlNamespace {
    std::string_view prefix;
    std::string_view uri;
};

/// The namespace declarations that one element makes, in document order.
struct _vnXmlContext {
    const _vnXmlNamespace* findNsByPrefix(std::string_view prefix) const;
    bool hasNsUriContaining(std::string_view text) const;

    std::vector<_vnXmlNamespace> declarations;
};

/// An attribute whose value still holds its entity references.
struct XmlRawAttribute {
    std::string_view name;
    std::string_view value;
};

struct XmlElementTag {
    std::string_view name;
    /// The tag ends in "/>".
    bool isEmpty = false;
    _vnXmlContext context;
    /// Without the namespace declarations.
    std::vector<XmlRawAttribute> attributes;
};

/// Replaces `tag` with the start tag at the cursor. A text that ends between two attributes is no error.
[[nodiscard]] bool captureElementTag(TextCursor& in, XmlElementTag& tag, LogBase& log);

/// The processing instruction at the cursor, without its CR bytes.
std::optional<std::string> capturePi(TextCursor& in, LogBase& log);
/// The comment at the cursor, with its delimiters.
std::optional<std::string_view> captureComment(TextCursor& in, LogBase& log);
/// The name between the "&" at the cursor and the next ";".
std::optional<std::string_view> captureEntityRef(TextCursor& in, LogBase& log);

[[nodiscard]] bool skipXmlDecl(TextCursor& in, LogBase& log);
/// Passes text and CDATA sections up to the next markup.
[[nodiscard]] bool skipTextNode(TextCursor& in, LogBase& log);

}  // namespace vantrel
