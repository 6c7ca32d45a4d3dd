// Renders the document that the HTML parser builds as plain text: blocks become line breaks and blank lines, list
// items and quotes are indented, rules become dashes, links follow their text in angle brackets, and text is wrapped.
#pragma once

#include <string>

namespace vantrel {

class TreeNode;

struct HtmlTextSettings {
    bool suppressLinks = false;
    /// The column at which text is wrapped; 0 or less for none.
    int rightMargin = 80;
};

/// Appends the text of the tree. Lines end in CRLF.
void writeHtmlTreeAsText(const TreeNode& root, const HtmlTextSettings& settings, std::string& out);

}  // namespace vantrel
