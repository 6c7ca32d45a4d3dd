#include "mail/email/attachment_rules.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

bool verdict(LogBase& log, bool answer, std::string_view reason) {
    if (log.verbose()) log.LogInfo(reason);
    return answer;
}

void logPartFacts(const Email2& node, LogBase& log) {
    if (!log.verbose()) return;
    log.LogData("contentType", node.getContentType());
    log.LogData("disposition", node.getDisposition());
    log.LogData("filename", node.getFilename());
    log.LogData("name", node.getName());
}

bool hasSpecialSuffix(std::string_view name) {
    return endsWithIgnoreCase(name, ".pem") || endsWithIgnoreCase(name, ".pmi") || endsWithIgnoreCase(name, ".gtr");
}

bool isMht(const Email2& node) {
    return equalsIgnoreCase(node.getDisposition(), "attachment") && endsWithIgnoreCase(node.getFilename(), ".mht");
}

bool isNamedBase64(const Email2& node) {
    return !node.getName().empty() && equalsIgnoreCase(node.getTransferEncoding(), "base64");
}

}  // namespace

bool isEmailAttachment(const Email2& node, bool underMixed, LogBase& log) {
    LogContextExitor context(log, "isEmailAttachment", log.verbose());
    logPartFacts(node, log);
    const std::string& type = node.getContentType();
    const std::string& disposition = node.getDisposition();
    const bool isAttachmentDisposition = equalsIgnoreCase(disposition, "attachment");
    if (beginsWithIgnoreCase(type, "multipart/")) return verdict(log, false, "No (multipart enclosure)");
    if (equalsIgnoreCase(type, "message/rfc822")) {
        return isMht(node) ? verdict(log, true, "Yes (MHT)") : verdict(log, false, "No (message/rfc822)");
    }
    if (containsSubstringNoCase(type, "pkcs7-signature")) {
        return isAttachmentDisposition ? verdict(log, true, "Yes (pkcs7-signature AND disposition=attachment)")
                                       : verdict(log, false, "No (pkcs7-signature)");
    }
    if (isAttachmentDisposition) return verdict(log, true, "Yes (disposition=attachment)");
    if (beginsWithIgnoreCase(type, "application/")) return verdict(log, true, "Yes (content-type=application)");
    if (equalsIgnoreCase(disposition, "inline")) {
        if (!node.getFilename().empty()) return verdict(log, true, "Yes, inline AND has filename");
        const bool isMedia = beginsWithIgnoreCase(type, "image/") || beginsWithIgnoreCase(type, "application/") ||
                             beginsWithIgnoreCase(type, "audio/") || beginsWithIgnoreCase(type, "video/");
        if (underMixed && isMedia) {
            return verdict(log, true, "Yes, under multipart-mixed AND image/application/audio/video");
        }
        if (beginsWithIgnoreCase(type, "image/") && containsSubstringNoCase(type, "-tiff")) {
            return verdict(log, true, "Yes, image/*-tiff");
        }
        return verdict(log, false, "No, inline AND no filename");
    }
    if (underMixed && equalsIgnoreCase(type, "text/plain") &&
        node.hasHeaderMatching("Content-Class", "*content-classes:message*", false)) {
        return verdict(log, true, "Yes, because of Content-Class header.");
    }
    if (isNamedBase64(node)) return verdict(log, true, "Yes, has name attribute and base64 encoding.");
    if (hasSpecialSuffix(node.getName())) return verdict(log, true, "Yes, special name file suffixes: pem, pmi, gtr");
    return verdict(log, false, "No, attachment is not indicated.");
}

bool isStrictAttachment(const Email2& node, LogBase* log) {
    const std::string& type = node.getContentType();
    if (beginsWithIgnoreCase(type, "multipart/") || equalsIgnoreCase(type, "message/rfc822")) return false;
    if (!beginsWithIgnoreCase(type, "application/")) {
        if (equalsIgnoreCase(node.getDisposition(), "attachment")) return true;
        if (log && log->verbose()) {
            log->LogInfo("Not strict attachment because 'attachment' keyword not found in disposition.");
        }
        return false;
    }
    if (containsChar(node.getName(), '?') && containsChar(node.getName(), '&')) {
        if (log && log->verbose()) log->LogInfo("Not strict attachment because of special chars in name attribute.");
        return false;
    }
    return true;
}

bool isAttachmentLike(const Email2& node) {
    const std::string& type = node.getContentType();
    if (beginsWithIgnoreCase(type, "multipart/")) return false;
    if (equalsIgnoreCase(type, "message/rfc822")) return isMht(node);
    if (equalsIgnoreCase(node.getDisposition(), "attachment")) return true;
    if (isNamedBase64(node)) return true;
    if (endsWithIgnoreCase(node.getName(), ".pem")) return true;
    return equalsIgnoreCase(type, "application/edifact") || equalsIgnoreCase(type, "application/smil");
}

namespace {

/// One attachment and where it hangs, so that the numbering of the getters is also the numbering of removals.
struct AttachmentSlot {
    Email2* node;
    Email2* parent;  ///< null for the root
};

class AttachmentWalk {
public:
    explicit AttachmentWalk(LogBase& log) : log_(log) {}

    void walk(Email2& node, Email2* parent, bool underMixed) {
        if (!node.isMultipart() && isEmailAttachment(node, underMixed, log_)) {
            slots.push_back({&node, parent});
            return;
        }
        const bool mixed = node.isMultipartMixedLike();
        const bool relatedOrFax = !mixed && (node.isMultipartRelated() || node.isMultipartFaxMessage());
        const bool alternative = !mixed && node.isMultipartAlternative();
        const bool signedOrEncrypted = equalsIgnoreCase(node.getContentType(), "multipart/signed") ||
                                       equalsIgnoreCase(node.getContentType(), "multipart/encrypted");
        bool seenRelated = false;
        bool seenAlternative = false;
        for (const Email2Ptr& child : node.parts()) {
            Email2& part = *child;
            if (mixed && (seenRelated || seenAlternative) && !part.isMultipart() &&
                !equalsIgnoreCase(part.getContentType(), "message/rfc822")) {
                if (log_.verbose()) log_.LogInfo("Yes (follows multipart/mixed)");
                slots.push_back({&part, &node});
                continue;
            }
            seenAlternative = seenAlternative || part.isMultipartAlternative();
            seenRelated = seenRelated || part.isMultipartRelated();
            if (mixed && isEmailAttachment(part, true, log_)) {
                slots.push_back({&part, &node});
            } else if (relatedOrFax && isStrictAttachment(part, &log_)) {
                if (log_.verbose()) log_.LogInfo("Yes (multipart related/fax AND strict attachment)");
                slots.push_back({&part, &node});
            } else if (mixed && (part.isMultipartRelated() || part.isMultipartFaxMessage() ||
                                 part.isMultipartMixedLike() || part.isMultipartAlternative())) {
                walk(part, &node, true);
            } else if (alternative || signedOrEncrypted) {
                walk(part, &node, false);
            }
        }
    }

    std::vector<AttachmentSlot> slots;

private:
    LogBase& log_;
};

std::vector<AttachmentSlot> attachmentSlots(Email2& root, LogBase& log) {
    AttachmentWalk walk(log);
    walk.walk(root, nullptr, root.isMultipartMixedLike());
    return std::move(walk.slots);
}

}  // namespace

std::vector<Email2*> collectAttachments(Email2& root, LogBase& log) {
    std::vector<Email2*> nodes;
    for (const AttachmentSlot& slot : attachmentSlots(root, log)) nodes.push_back(slot.node);
    return nodes;
}

Email2* getAttachment(Email2& root, size_t index, LogBase& log) {
    const std::vector<AttachmentSlot> slots = attachmentSlots(root, log);
    return index < slots.size() ? slots[index].node : nullptr;
}

Email2Ptr detachAttachment(Email2& root, size_t index, LogBase& log) {
    const std::vector<AttachmentSlot> slots = attachmentSlots(root, log);
    if (index >= slots.size() || !slots[index].parent) return nullptr;
    Email2& parent = *slots[index].parent;
    return parent.removePartAt(parent.indexOfPart(slots[index].node));
}

bool dropSingleAttachment(Email2& root, size_t index, LogBase& log) {
    LogContextExitor context(log, "dropSingleAttachment");
    return detachAttachment(root, index, log) != nullptr;
}

void dropAttachments(Email2& node, LogBase& log) {
    for (size_t i = node.getNumParts(); i-- > 0;) {
        const Email2& part = *node.getPart(i);
        const bool drop = (node.isMultipartMixedLike() && isEmailAttachment(part, true, log)) ||
                          (node.isMultipartRelated() && isStrictAttachment(part, nullptr));
        if (drop) node.removePartAt(i);
    }
    for (const Email2Ptr& part : node.parts()) {
        if (part->isMultipartRelated() || part->isMultipartMixed()) dropAttachments(*part, log);
    }
}

}  // namespace vantrel
