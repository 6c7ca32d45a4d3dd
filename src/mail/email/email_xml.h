// The XML form of an e-mail: one "mime_message" element per part, its header fields as elements and its body or
// its sub-parts beside them. Reading goes through the MIME tree's own XML reader.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

class TreeNode;

/// Fills an element with "header" and "body" for the node and its sub-parts.
void getEmailXml(Email2& node, TreeNode& element, LogBase& log);
/// Prepares the transfer encodings and appends the XML text of the whole tree.
bool getEmailXmlText(Email2& root, bool withDeclaration, std::string& out, LogBase& log);

}  // namespace vantrel
