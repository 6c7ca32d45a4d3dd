/*
 * Turns an e-mail tree into XML text. The text entry point settles the transfer encodings first,
 * then one recursive walk fills an element per part with its header and body, and the finished
 * tree is appended to the caller's string. The encoding on a node decides how its body is put in,
 * so it must be final before the body is written.
 */
#include "mail/email/email_xml.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "mail/email/email_writer.h"
#include "mime/mime_xml.h"
#include "xml/tree_node.h"
#include "xml/xml_emitter.h"
#include "xml/xml_handle.h"

namespace vantrel {
namespace {

bool isBase64OrQp(const Email2& node) {
    const std::string& encoding = node.getTransferEncoding();
    return equalsIgnoreCase(encoding, "base64") || equalsIgnoreCase(encoding, "quoted-printable");
}

bool hasNul(const DataBuffer& body) {
    return body.text().find('\0') != std::string_view::npos;
}

}  // namespace

void getEmailXml(Email2& node, TreeNode& element, LogBase& log) {
    LogContextExitor context(log, "getEmailXml", log.verbose());
    // XML cannot carry a NUL byte, so such a body goes in base64, and must say so.
    if (!node.body().empty() && !isBase64OrQp(node) && hasNul(node.body())) node.setTransferEncoding("base64", log);
    const int codePage = node.getCharsetCodePage();
    node.header().mimeHeaderToXml(element, codePage, node.recipients(RecipientKind::bcc), log);
    TreeNode& body = element.newChild("body");
    for (const Email2Ptr& child : node.parts()) {
        getEmailXml(*child, body.newChild("subpart").newChild(kMimeXmlTag), log);
    }
    // A node without a body of its own keeps just the subpart elements added above.
    if (node.body().empty()) return;
    std::string text;
    getBodyForXml(node, text);
    if (!isBase64OrQp(node)) body.setCdata(true);
    body.setContent(text);
}

bool getEmailXmlText(Email2& root, bool withDeclaration, std::string& out, LogBase& log) {
    const XmlHandle document(kMimeXmlTag);
    if (!document) return false;
    // Goes before the walk, which reads each node's encoding to choose between CDATA and plain
    // content.
    prepareTransferEncodings(root, log);
    getEmailXml(root, *document, log);
    out.append(getXmlUtf8(*document, {.omitDecl = !withDeclaration}));
    return true;
}

}  // namespace vantrel
