// Writes a node and its subtree as UTF-8 XML text.
#pragma once

#include <string>

namespace vantrel {

class TreeNode;

struct XmlEmitOptions {
    /// One line, instead of CRLF and four spaces for each level.
    bool compact = false;
    bool omitDecl = false;
};

/// Appends the text. A root is preceded by its document's prolog; any other node, unless compact, by CRLF.
void emitXmlDoc(const TreeNode& top, std::string& out, XmlEmitOptions options = {});

/// The same text, for which a root's declaration first gains version="1.0" encoding="utf-8" if it names no encoding.
std::string getXmlUtf8(const TreeNode& top, XmlEmitOptions options = {});

}  // namespace vantrel
