// Email: replies, forwards, delivery and disposition notifications about an e-mail, and exact copies of it.
#include "api/mail/cls_email.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_replies.h"
#include "mail/email/email_writer.h"
#include "mime/boundary.h"
#include "mime/mime_message.h"
#include "xml/tree_node.h"
#include "xml/xml_handle.h"
#include "xml/xml_parser.h"

namespace vantrel {

Ref<ClsEmail> ClsEmail::CreateReply() {
    MethodFrame call(*this, "CreateReply");
    if (!checkTree(call.log())) return nullptr;
    Email2Ptr copy = root_->clone_v3(call.log());
    if (!copy) return nullptr;
    convertToReply(*copy, call.log());
    dropAttachments(*copy, call.log());
    return createFromEmail2(std::move(copy));
}

Ref<ClsEmail> ClsEmail::CreateForward() {
    MethodFrame call(*this, "CreateForward");
    if (!checkTree(call.log())) return nullptr;
    Email2Ptr copy = root_->clone_v3(call.log());
    if (!copy) return nullptr;
    convertToForward(*copy, call.log());
    return call.finish(createFromEmail2(std::move(copy)));
}

Ref<ClsEmail> ClsEmail::cloneEmail(LogBase& log) {
    LogContextExitor context(log, "cloneEmail");
    Email2Ptr copy = root_ ? root_->clone_v3(log) : nullptr;
    if (!copy) {
        log.LogError("Clone failed!");
        return nullptr;
    }
    Ref<ClsEmail> email = createFromEmail2(std::move(copy));
    email->replacePatterns_ = replacePatterns_;
    email->cipher_ = cipher_;
    email->keyLength_ = keyLength_;
    email->signingHash_ = signingHash_;
    email->prependHeaders_ = prependHeaders_;
    email->unpackUseRelPaths_ = unpackUseRelPaths_;
    email->put_VerboseLogging(get_VerboseLogging());
    return email;
}

Ref<ClsEmail> ClsEmail::Clone() {
    MethodFrame call(*this, "Clone");
    if (!checkTree(call.log())) return nullptr;
    return cloneEmail(call.log());
}

Ref<ClsEmail> ClsEmail::createReportEmail(Text reportType, Text partType, Text explanation, Text xml, bool headerOnly,
                                          LogBase& log) {
    auto root = std::make_shared<MimeMessage2>();
    root->setContentType("multipart/report", log);
    root->setContentTypeAttribute(&_vnContentType::reportType, lowerAscii(trimmed(reportType)), log);
    root->setContentTypeAttribute(&_vnContentType::boundary, generateMimeBoundary(), log);
    root->addPreamble = false;

    auto human = std::make_shared<MimeMessage2>();
    human->setBodyFromText("text/plain", explanation, log);
    root->addPart(human, log);

    auto status = std::make_shared<MimeMessage2>();
    status->setContentType(partType, log);
    std::string lines;
    if (const XmlHandle document = parseXmlSb(xml)) {
        for (const TreeNode* child : document->children()) {
            lines.append(child->getTag()).append(": ").append(child->getContent()).append("\r\n");
        }
    }
    status->setBinaryBody(DataBuffer(asBytes(lines)));
    root->addPart(status, log);

    auto original = std::make_shared<MimeMessage2>();
    std::string mime;
    if (root_) {
        LogNull quiet;
        assembleMimeBody(*root_, mime, {}, quiet);
    }
    if (headerOnly) {
        original->setContentType("text/rfc822-headers", log);
        original->setCharsetByName("", log);
        mime = mime.substr(0, mime.find("\r\n\r\n"));
    } else {
        original->setContentType("message/rfc822", log);
    }
    original->setBinaryBody(DataBuffer(asBytes(mime)));
    root->addPart(original, log);

    auto email = makeRef<ClsEmail>();
    if (!email->setFromMimeMessage2(*root, log)) return nullptr;
    return email;
}

Ref<ClsEmail> ClsEmail::CreateDsn(Text explanation, Text xmlDeliveryStatus, bool headerOnly) {
    MethodFrame call(*this, "CreateDsn");
    return call.finish(createReportEmail("delivery-status", "message/delivery-status", explanation, xmlDeliveryStatus,
                                         headerOnly, call.log()));
}

Ref<ClsEmail> ClsEmail::CreateMdn(Text explanation, Text xmlMdnFields, bool headerOnly) {
    MethodFrame call(*this, "CreateMdn");
    return call.finish(createReportEmail("disposition-notification", "message/disposition-notification", explanation,
                                         xmlMdnFields, headerOnly, call.log()));
}

}  // namespace vantrel
