// Multipart enclosures: making new ones and pushing a node's content down into one.
#include "core/log_base.h"
#include "mail/email/email_bodies.h"
#include "mime/boundary.h"

namespace vantrel {

Email2Ptr newEnclosure(const EmailCommonPtr& common, std::string_view multipartType, LogBase& log) {
    auto enclosure = Email2::createNewEmail2(common);
    enclosure->setContentType(multipartType, {}, {}, {}, 0, generateMimeBoundary(), {}, log);
    return enclosure;
}

void convertToMultipartX(Email2& node, std::string_view multipartType, LogBase& log) {
    LogContextExitor context(log, "convertToMultipartX", log.verbose());
    if (!node.common()) return;
    if (log.verbose()) {
        log.LogData("multipartContentType", multipartType);
        log.LogData("m_contentType", node.getContentType());
    }
    auto content = Email2::createNewEmail2(node.common());
    content->setParsedContentType(node.contentType());
    content->rewriteContentTypeHeader(log);
    if (!node.getTransferEncoding().empty()) content->setTransferEncoding(node.getTransferEncoding(), log);
    const bool wasPlainText = node.getContentType() == "text/plain";
    if (node.isMultipart()) {
        content->swapParts(node);
    } else {
        content->setBodyDb(std::move(node.mutableBody()));
        node.mutableBody().clear();
    }
    if (!(wasPlainText && content->body().empty() && content->getNumParts() == 0)) node.addPart(std::move(content));
    node.setContentType(multipartType, {}, {}, {}, 0, generateMimeBoundary(), {}, log);
    node.removeHeaderField("Content-Transfer-Encoding");
}

bool addAlternativeEnclosure(Email2& node, LogBase& log) {
    LogContextExitor context(log, "addAlternativeEnclosure", log.verbose());
    if (!node.common()) return false;
    if (log.verbose()) log.LogInfo("Adding an alternative MIME enclosure...");
    if (node.isMultipartMixed()) {
        if (log.verbose()) log.LogInfo("Adding a new alternative MIME enclosure beneath the multipart/mixed");
        node.insertPart(newEnclosure(node.common(), "multipart/alternative", log), 0);
    } else {
        convertToMultipartX(node, "multipart/alternative", log);
    }
    return true;
}

Email2* getOrAddAlternativeEnclosure(Email2& node, LogBase& log) {
    if (Email2* found = node.findEnclosure(MultipartKind::alternative)) return found;
    if (!addAlternativeEnclosure(node, log)) return nullptr;
    return node.findEnclosure(MultipartKind::alternative);
}

}  // namespace vantrel
