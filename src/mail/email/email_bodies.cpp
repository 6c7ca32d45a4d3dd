// Where a body goes in the tree, and the list of alternative bodies.
#include "mail/email/email_bodies.h"

#include <deque>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_writer.h"

namespace vantrel {
namespace {

constexpr std::string_view kPlain = "text/plain";
constexpr std::string_view kHtml = "text/html";

void refuseMultipartType(std::string& type, bool isText, LogBase& log) {
    if (!beginsWithIgnoreCase(type, "multipart/")) return;
    log.LogError("Invalid body content type.");
    type = isText ? kPlain : "application/octet-stream";
}

void markFormatFlowed(Email2& node) {
    node.mutableContentType().formatFlowed = !noFormatFlowed && node.getContentType() == kPlain;
}

}  // namespace

void replaceBody(Email2& node, DataBuffer body, bool isText, int codePage, std::string_view type, LogBase& log) {
    LogContextExitor context(log, "replaceBody", log.verbose());
    if (!type.empty()) node.mutableContentType().contentType = lowerAscii(trimmed(type));
    if (!isText) {
        node.setTransferEncoding("base64", log);
    } else if (codePage != 0) {
        setEncodingByCodePage(node, codePage, log);
    }
    markFormatFlowed(node);
    node.rewriteContentTypeHeader(log);
    node.setBodyDb(std::move(body));
}

bool replaceOrAddBody(Email2& enclosure, bool htmlFirst, DataBuffer body, bool isText, std::string_view type,
                      Email2** placed, LogBase& log) {
    const int codePage = enclosure.getCharsetCodePage();
    for (const Email2Ptr& child : enclosure.parts()) {
        if (!equalsIgnoreCase(child->getContentType(), type) || isStrictAttachment(*child, nullptr)) continue;
        child->setBodyDb(std::move(body));
        if (!isText) {
            child->setTransferEncoding("base64", log);
        } else if (codePage != 0) {
            setEncodingByCodePage(*child, codePage, log);
        }
        if (equalsIgnoreCase(type, kPlain)) {
            markFormatFlowed(*child);
            child->rewriteContentTypeHeader(log);
        }
        if (placed) *placed = child.get();
        return true;
    }
    if (!enclosure.common()) return false;
    auto part = Email2::createNewEmail2(enclosure.common());
    replaceBody(*part, std::move(body), isText, codePage, type, log);
    Email2* node = part.get();
    const bool first = equalsIgnoreCase(type, kPlain) || (htmlFirst && equalsIgnoreCase(type, kHtml));
    enclosure.insertPart(std::move(part), first ? 0 : -1);
    if (placed) *placed = node;
    return true;
}

Email2* findHtmlBodyPart(Email2& root) {
    Email2* node = &root;
    while (node) {
        if (node->isMultipartAlternative()) {
            for (const Email2Ptr& child : node->parts()) {
                if (equalsIgnoreCase(child->getContentType(), kHtml)) return child.get();
            }
            return nullptr;
        }
        if (node->getNumParts() == 0) return equalsIgnoreCase(node->getContentType(), kHtml) ? node : nullptr;
        node = node->getPart(0);
    }
    return nullptr;
}

bool addAlternativeBody(Email2& root, DataBuffer body, bool isText, std::string& type, Email2** placed, LogBase& log) {
    LogContextExitor context(log, "addAlternativeBody", log.verbose());
    if (placed) *placed = nullptr;
    refuseMultipartType(type, isText, log);
    if (isText) {
        chooseCharsetIfNecessary(root, body.text(), log);
        if (equalsIgnoreCase(type, kHtml)) {
            prepHtmlBody(root, body, log);
            if (Email2* related = root.findEnclosure(MultipartKind::related)) {
                if (log.verbose()) log.LogInfo("Adding/replacing HTML body under pre-existing RELATED enclosure.");
                return replaceOrAddBody(*related, true, std::move(body), isText, type, placed, log);
            }
        }
    }
    if (log.verbose()) log.LogInfo("Looking for an existing ALTERNATIVE enclosure.");
    if (Email2* alternative = root.findEnclosure(MultipartKind::alternative)) {
        return replaceOrAddBody(*alternative, false, std::move(body), isText, type, placed, log);
    }
    if (log.verbose()) log.LogInfo("Did not find an existing ALTERNATIVE enclosure, adding one..");
    if (!addAlternativeEnclosure(root, log)) return false;
    Email2* alternative = root.findEnclosure(MultipartKind::alternative);
    if (!alternative) {
        log.LogError("Failed to find alternative enclosure after just adding it.");
        return false;
    }
    return replaceOrAddBody(*alternative, false, std::move(body), isText, type, placed, log);
}

bool setBody(Email2& root, DataBuffer body, bool isText, std::string& type, Email2** placed, LogBase& log) {
    LogContextExitor context(log, "setBody", log.verbose());
    if (log.verbose()) {
        log.LogData("content-type", type);
        log.LogDataBool("isText", isText);
    }
    if (placed) *placed = nullptr;
    if (isText) chooseCharsetIfNecessary(root, body.text(), log);
    const int codePage = root.getCharsetCodePage();
    const bool isHtml = isText && equalsIgnoreCase(type, kHtml);
    if (isHtml) {
        if (Email2* html = findHtmlBodyPart(root)) {
            if (log.verbose()) log.LogInfo("Found existing HTML body.");
            replaceBody(*html, std::move(body), isText, codePage, type, log);
            if (placed) *placed = html;
            return true;
        }
    }
    refuseMultipartType(type, isText, log);
    if (root.findEnclosure(MultipartKind::alternative)) {
        if (log.verbose()) log.LogInfo("Found multipart/alternative enclosure.");
        return addAlternativeBody(root, std::move(body), isText, type, placed, log);
    }
    if (isHtml) {
        if (root.findEnclosure(MultipartKind::related)) {
            if (log.verbose()) log.LogInfo("Found multipart/related enclosure.");
            return addAlternativeBody(root, std::move(body), isText, type, placed, log);
        }
        prepHtmlBody(root, body, log);
    }
    if (root.isMultipart()) {
        Email2* first = root.getPart(0);
        if (isHtml && root.getContentType() == "multipart/mixed" && first && first->getContentType() == kPlain) {
            if (!first->body().empty()) return addAlternativeBody(root, std::move(body), isText, type, placed, log);
            replaceBody(*first, std::move(body), isText, codePage, type, log);
            if (placed) *placed = first;
            return true;
        }
        if (log.verbose()) log.LogInfo("Inserting new MIME part...");
        return replaceOrAddBody(root, false, std::move(body), isText, type, placed, log);
    }
    replaceBody(root, std::move(body), isText, codePage, type, log);
    if (placed) *placed = &root;
    return true;
}

void moveMtMixedPlainTextToAlt(Email2& root, LogBase& log) {
    LogContextExitor context(log, "moveMtMixedPlainTextToAlt", log.verbose());
    if (!root.isMultipartMixed() || root.findEnclosure(MultipartKind::alternative)) return;
    const Email2* first = root.getPart(0);
    if (!first) return;
    if (log.verbose()) log.LogData("sbCt", first->getContentType());
    if (first->getContentType() != kPlain) return;
    Email2Ptr plain = root.removePartAt(0);
    if (log.verbose()) log.LogInfo("Did not find an existing ALTERNATIVE enclosure, adding one...");
    if (!addAlternativeEnclosure(root, log)) return;
    root.getPart(0)->addPart(std::move(plain));
}

namespace {

class AlternativeList {
public:
    explicit AlternativeList(Email2& start) : start_(start) {}

    void walk(Email2& node) {
        if (&node == &start_ && node.getContentType().empty() && node.getDisposition().empty()) return add(node);
        if (node.isMultipartMixed()) {
            for (const Email2Ptr& child : node.parts()) {
                if (child->isMultipartRelated()) walk(*child);
            }
            for (const Email2Ptr& child : node.parts()) {
                if (child->isMultipartAlternative()) walk(*child);
            }
            for (const Email2Ptr& child : node.parts()) {
                if (child->isMultipartMixed()) walk(*child);
            }
            for (const Email2Ptr& child : node.parts()) {
                if (!isAttachmentLike(*child) && !child->isMultipartAlternative() && !child->isMultipartRelated() &&
                    !child->isMultipartMixed() && beginsWithIgnoreCase(child->getContentType(), "text/")) {
                    add(*child);
                }
            }
            return;
        }
        if (node.isMultipartSigned()) {
            for (const Email2Ptr& child : node.parts()) {
                if (!containsSubstringNoCase(child->getContentType(), "pkcs7")) return walk(*child);
            }
            return;
        }
        if (node.getNumParts() != 0) {
            if (!node.isMultipartAlternative() && !node.isMultipartRelated()) return;
            for (const Email2Ptr& child : node.parts()) {
                if (child->isMultipartAlternative() || child->isMultipartRelated()) {
                    walk(*child);
                } else if (!child->isMultipart() && !isAttachmentLike(*child) &&
                           beginsWithIgnoreCase(child->getContentType(), "text/")) {
                    add(*child);
                }
            }
            if (node.isMultipartAlternative()) {
                for (const Email2Ptr& child : node.parts()) {
                    if (child->isMultipartMixed()) walk(*child);
                }
            }
            return;
        }
        if (!isAttachmentLike(node) && beginsWithIgnoreCase(node.getContentType(), "text/")) add(node);
    }

    std::vector<Email2*> list;

private:
    void add(Email2& node) {
        for (const Email2* existing : list) {
            if (existing == &node || equalsIgnoreCase(existing->getContentType(), node.getContentType())) return;
        }
        list.push_back(&node);
    }

    Email2& start_;
};

}  // namespace

std::vector<Email2*> collectAlternatives(Email2& start) {
    AlternativeList alternatives(start);
    alternatives.walk(start);
    return std::move(alternatives.list);
}

Email2* getAlternative(Email2& start, size_t index) {
    const std::vector<Email2*> list = collectAlternatives(start);
    return index < list.size() ? list[index] : nullptr;
}

int indexOfAlternative(Email2& start, std::string_view type) {
    const std::vector<Email2*> list = collectAlternatives(start);
    for (size_t i = 0; i < list.size(); ++i) {
        if (equalsIgnoreCase(list[i]->getContentType(), type)) return static_cast<int>(i);
    }
    return -1;
}

bool hasBodyOfType(Email2& root, std::string_view type) {
    Email2* node = &root;
    while (node) {
        if (node->isMultipartAlternative()) return indexOfAlternative(*node, type) >= 0;
        if (!node->isMultipart()) return equalsIgnoreCase(node->getContentType(), type);
        node = node->getPart(0);
    }
    return false;
}

void getBodyData(const Email2& start, DataBuffer& out) {
    const Email2* node = &start;
    while (node) {
        if (node->isMultipart() && node->getNumParts() != 0) {
            const Email2* first = node->getPart(0);
            const Email2* second = node->getPart(1);
            node = isAttachmentLike(*first) && second && !isAttachmentLike(*second) ? second : first;
            continue;
        }
        if (node->getNumParts() == 0) {
            const std::string& type = node->getContentType();
            if (beginsWithIgnoreCase(type, "application") || beginsWithIgnoreCase(type, "image") ||
                beginsWithIgnoreCase(type, "video") || beginsWithIgnoreCase(type, "audio")) {
                out.clear();
            } else {
                out.append(node->body().view());
            }
            return;
        }
        for (const Email2Ptr& child : node->parts()) {
            if (child->getNumParts() == 0 && !isAttachmentLike(*child)) {
                out.append(child->body().view());
                return;
            }
        }
        node = node->getPart(0);
    }
}

DataBuffer* findBodyData(Email2& start) {
    Email2* node = &start;
    while (node->getNumParts() != 0) node = node->getPart(0);
    return &node->mutableBody();
}

bool getPlainTextBody(Email2& start, DataBuffer& out) {
    if (start.isMultipartReport() && start.getNumParts() != 0) {
        getBodyData(*start.getPart(0), out);
        return true;
    }
    if (!start.isMultipartAlternative() && start.getContentType() == kPlain) {
        getBodyData(start, out);
        return true;
    }
    const int index = indexOfAlternative(start, kPlain);
    if (index < 0) return false;
    getBodyData(*getAlternative(start, static_cast<size_t>(index)), out);
    return true;
}

bool getHtmlBody(Email2& start, DataBuffer& out) {
    if (!start.isMultipartAlternative() && start.getContentType() == kHtml) {
        getBodyData(start, out);
        return true;
    }
    const int index = indexOfAlternative(start, kHtml);
    if (index < 0) return false;
    getBodyData(*getAlternative(start, static_cast<size_t>(index)), out);
    return true;
}

void removeAlternative(Email2& root, std::string_view type, LogBase& log) {
    LogContextExitor context(log, "removeAlternative", log.verbose());
    Email2* alternative = root.findEnclosure(MultipartKind::alternative);
    if (!alternative) {
        if (log.verbose()) log.LogInfo("No alternative enclosure found.");
        return;
    }
    for (size_t i = 0; i < alternative->getNumParts(); ++i) {
        const Email2& child = *alternative->getPart(i);
        if (equalsIgnoreCase(child.getContentType(), type) ||
            (child.isMultipartRelated() && equalsIgnoreCase(child.contentType().typeAttr, type))) {
            alternative->removePartAt(i);
            return;
        }
    }
}

bool replaceAlternativeOfType(Email2& root, Email2Ptr part, std::string_view type, LogBase& log) {
    if (!part) return false;
    Email2* alternative = getOrAddAlternativeEnclosure(root, log);
    if (!alternative) return false;
    removeAlternative(root, type, log);
    alternative->addPart(std::move(part));
    return true;
}

Email2* getNthPartOfType(Email2& node, size_t index, std::string_view type, bool inlineOnly, bool excludeAttachments,
                         size_t& count) {
    count = 0;
    if (node.getNumParts() == 0) {
        if (index != 0 || !equalsIgnoreCase(node.getContentType(), type)) return nullptr;
        count = 1;
        return &node;
    }
    std::deque<Email2*> queue;
    for (const Email2Ptr& child : node.parts()) queue.push_back(child.get());
    while (!queue.empty()) {
        Email2* visited = queue.front();
        queue.pop_front();
        for (const Email2Ptr& child : visited->parts()) queue.push_back(child.get());
        if (visited->getNumParts() != 0 || !equalsIgnoreCase(visited->getContentType(), type)) continue;
        const std::string& disposition = visited->getDisposition();
        const bool qualifies = inlineOnly           ? equalsIgnoreCase(disposition, "inline")
                               : excludeAttachments ? !equalsIgnoreCase(disposition, "attachment")
                                                    : true;
        if (qualifies && ++count == index + 1) return visited;
    }
    return nullptr;
}

Email2Ptr createCalendarPart(const EmailCommonPtr& common, DataBuffer body, std::string_view method, int codePage,
                             LogBase& log) {
    auto part = Email2::createNewEmail2(common);
    part->setBodyDb(std::move(body));
    part->setContentType("text/calendar", {}, {}, {}, codePage, {}, {}, log);
    part->mutableContentType().otherParams.addParam("method", method, false);
    std::string value(part->headerValue("Content-Type"));
    value.append("; method=\"").append(method).append("\"");
    part->rawHeader().replaceOrAddField("Content-Type", value, log);
    part->setTransferEncoding("base64", log);
    return part;
}

}  // namespace vantrel
