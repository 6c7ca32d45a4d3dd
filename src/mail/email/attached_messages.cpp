#include "mail/email/attached_messages.h"

#include <functional>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "mail/email/email_bodies.h"
#include "mime/mime_header.h"

namespace vantrel {
namespace {

constexpr int kMaxStatusPasses = 201;

bool isAttachedMessage(const Email2& node) {
    return equalsIgnoreCase(node.getContentType(), "message/rfc822");
}

void walkMessages(Email2& node, std::vector<Email2*>& out, LogBase* log) {
    if (log) log->LogData("contentType", node.getContentType());
    if (isAttachedMessage(node)) {
        if (log) log->LogInfo("Found message attachment.");
        out.push_back(&node);
        return;
    }
    const bool container = node.isMultipartMixed() || node.isMultipartReport();
    for (const Email2Ptr& child : node.parts()) {
        if (!container) {
            walkMessages(*child, out, log);
        } else if (isAttachedMessage(*child)) {
            if (log) log->LogData("contentType", child->getContentType());
            if (log) log->LogInfo("Found attached message.");
            out.push_back(child.get());
        } else if (child->isMultipartMixed()) {
            walkMessages(*child, out, log);
        }
    }
}

void walkReports(Email2& node, std::vector<Email2*>& out) {
    if (node.isMessageReport()) {
        out.push_back(&node);
        return;
    }
    const bool container = node.isMultipartMixed() || node.isMultipartReport();
    for (const Email2Ptr& child : node.parts()) {
        if (!container) {
            walkReports(*child, out);
        } else if (child->isMessageReport()) {
            out.push_back(child.get());
        } else if (child->isMultipartMixed() || child->isMultipartReport()) {
            walkReports(*child, out);
        }
    }
}

Email2* findByType(Email2& node, std::string_view type) {
    if (equalsIgnoreCase(node.getContentType(), type)) return &node;
    for (const Email2Ptr& child : node.parts()) {
        if (Email2* found = findByType(*child, type)) return found;
    }
    return nullptr;
}

/// The body of the delivery-status part; empty with the reason logged when there is none.
std::string deliveryStatusBody(Email2& root, std::string_view which, LogBase& log) {
    Email2* part = nullptr;
    for (const std::string_view type :
         {"message/delivery-status", "message/disposition-notification", "message/feedback-report"}) {
        if ((part = findByType(root, type)) != nullptr) break;
    }
    if (!part) {
        log.LogError("No message/delivery-status MIME part found " + std::string(which));
        return {};
    }
    DataBuffer body;
    getBodyData(*part, body);
    if (body.empty()) log.LogError("Delivery-status information is empty");
    return std::string(body.text());
}

}  // namespace

std::vector<Email2*> collectAttachedMessages(Email2& root, LogBase* log) {
    std::vector<Email2*> out;
    walkMessages(root, out, log);
    return out;
}

std::vector<Email2*> collectReports(Email2& root) {
    std::vector<Email2*> out;
    walkReports(root, out);
    return out;
}

std::vector<Email2*> collectDigestMembers(Email2& root) {
    std::vector<Email2*> out;
    if (Email2* digest = root.findMultipart(MultipartKind::digest, 0)) {
        for (const Email2Ptr& child : digest->parts()) {
            if (isAttachedMessage(*child)) out.push_back(child.get());
        }
    }
    return out;
}

Email2Ptr openAttachedMessage(const Email2& part, const EmailCommonPtr& outer, const EmailLoadOptions& options,
                              LogBase& log) {
    LogContextExitor context(log, "getAttachedMessage");
    if (!outer) return nullptr;
    DataBuffer body;
    getBodyData(part, body);
    if (body.empty()) return nullptr;
    auto common = std::make_shared<EmailCommon>();
    common->overwriteExisting = outer->overwriteExisting;
    common->preferredCharset = outer->preferredCharset;
    std::string text(body.text());
    return createFromMimeText(common, text, true, options, log);
}

bool removeAttachedMessage(Email2& root, size_t index, LogBase& log) {
    const std::vector<Email2*> messages = collectAttachedMessages(root, nullptr);
    if (index >= messages.size() || messages[index] == &root) return false;
    Email2* target = messages[index];
    const std::function<bool(Email2&)> detach = [&](Email2& node) {
        for (size_t i = 0; i < node.getNumParts(); ++i) {
            if (node.getPart(i) == target) {
                node.removePartAt(i);
                return true;
            }
            if (detach(*node.getPart(i))) return true;
        }
        return false;
    };
    (void)log;
    return detach(root);
}

bool attachMessage(Email2& root, ByteView mime, LogBase& log) {
    if (!root.common()) return false;
    Email2Ptr part = Email2::createNewEmail(root.common());
    for (const std::string_view name :
         {"Date", "X-Mailer", "X-Priority", "MIME-Version", "Message-ID", "Content-transfer-encoding"}) {
        part->removeHeaderField(name);
    }
    part->setContentType("message/rfc822", {}, {}, {}, 0, {}, {}, log);
    part->setBodyDb(DataBuffer(mime));
    if (!root.isMultipartMixed()) convertToMultipartX(root, "multipart/mixed", log);
    root.addPart(std::move(part));
    return true;
}

bool getDeliveryStatusField(Email2& root, std::string_view name, std::string& out, LogBase& log) {
    std::string text = deliveryStatusBody(root, "(1)", log);
    if (text.empty()) return false;
    for (int pass = 0; pass < kMaxStatusPasses && replaceAllOccurances(text, "\r\n\r\n", "\r\n") != 0; ++pass) {
    }
    MimeHeader header;
    header.loadMimeHeaderText(text + "\r\n\r\n", log);
    out.assign(header.valueOf(name));
    return !out.empty();
}

bool getDsnFinalRecipients(Email2& root, std::vector<std::string>& out, LogBase& log) {
    std::string text = deliveryStatusBody(root, "(2)", log);
    if (text.empty()) return false;
    replaceAllOccurances(text, "\r\n\r\n", "\r\n");
    MimeHeader header;
    header.loadMimeHeaderText(text, log);
    for (const MimeField& field : header.fields()) {
        if (!equalsIgnoreCase(field.name(), "final-recipient")) continue;
        std::string value = field.value();
        replaceFirstOccurance(value, "RFC822;", "");
        out.emplace_back(trimmed(value));
    }
    return true;
}

bool getDeliveryStatusText(Email2& root, std::string& out, LogBase& log) {
    out.clear();
    std::string text = deliveryStatusBody(root, "(3)", log);
    if (text.empty()) return false;
    out = std::move(text);
    return true;
}

}  // namespace vantrel
