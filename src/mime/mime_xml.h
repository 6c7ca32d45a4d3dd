// A tree of parts as an XML document, and back:
//
//     <mime_message>
//         <header><subject>Hello</subject><content-type charset="utf-8">text/plain</content-type></header>
//         <body>the text, or <subpart><mime_message>...</mime_message></subpart> for each sub-part</body>
//     </mime_message>
#pragma once

#include "mime/mime_message.h"

namespace vantrel {

inline constexpr std::string_view kMimeXmlTag = "mime_message";

/// Adds "header" and "body" to the node.
void getMimeXml(const MimeMessage2& part, TreeNode& node, LogBase& log);
std::string getMimeXmlText(const MimeMessage2& part, LogBase& log);

/// Null when the node lacks "header" or "body". With `addPreamble`, a multipart without body text gets the usual line.
MimePartPtr createFromXml(const TreeNode& node, bool addPreamble, LogBase& log);
/// From `top`, or else the first element below it that has the tag.
MimePartPtr loadXml(TreeNode& top, bool addPreamble, LogBase& log, std::string_view tag = kMimeXmlTag);
/// From every element with the tag that does not lie inside another.
std::vector<MimePartPtr> loadXmlAll(const TreeNode& top, bool addPreamble, LogBase& log,
                                    std::string_view tag = kMimeXmlTag);

}  // namespace vantrel
