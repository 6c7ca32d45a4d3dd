#include "mail/email/email_attachments.h"

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "fs/file_sys.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_bodies.h"
#include "mime/media_types.h"
#include "text/charset/header_words.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// What follows the last '/' of a path, else the last '\'.
std::string_view lastComponent(std::string_view path) {
    size_t cut = path.rfind('/');
    if (cut == std::string_view::npos) cut = path.rfind('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view transferEncodingFor(std::string_view type) {
    return beginsWithIgnoreCase(type, "text") ? "quoted-printable" : "base64";
}

/// A node with the defaults of a new message but none of the fields that belong to a message alone.
Email2Ptr newLeaf(const EmailCommonPtr& common) {
    Email2Ptr part = Email2::createNewEmail(common);
    for (const std::string_view name : {"Date", "X-Mailer", "X-Priority", "MIME-Version", "Message-ID"}) {
        part->removeHeaderField(name);
    }
    return part;
}

void describe(Email2& part, std::string_view type, std::string_view name, LogBase& log) {
    std::string chosen(trimmed(type));
    if (chosen.empty()) chosen = contentTypeForAttachment(name);
    part.setTransferEncoding(transferEncodingFor(chosen), log);
    part.setContentType(chosen, name, {}, {}, 0, {}, {}, log);
}

Email2Ptr makeAttachment(const EmailCommonPtr& common, std::string_view name, std::string_view type, DataBuffer bytes,
                         LogBase& log) {
    Email2Ptr part = newLeaf(common);
    describe(*part, type, name, log);
    part->setDisposition("attachment", &name, log);
    part->setBodyDb(std::move(bytes));
    return part;
}

Email2Ptr makeRelatedByLocation(const EmailCommonPtr& common, std::string_view name, DataBuffer bytes, LogBase& log) {
    Email2Ptr part = newLeaf(common);
    describe(*part, {}, name, log);
    part->setDisposition("inline", &name, log);
    part->setHeaderField("Content-Location", name, log);
    part->setBodyDb(std::move(bytes));
    return part;
}

bool loadPartBody(std::string_view path, DataBuffer& body, std::string_view context, LogBase& log) {
    LogContextExitor inContext(log, context, log.verbose());
    return loadFileUtf8(path, body, log);
}

Email2* relatedEnclosure(Email2& root) {
    return root.findEnclosure(MultipartKind::related);
}

bool firstIsHtml(const Email2& enclosure) {
    const Email2* first = enclosure.getPart(0);
    return first && first->getContentType() == "text/html";
}

}  // namespace

std::string_view extensionForContentType(std::string_view type) {
    for (const MediaTypeRow& row : mimeExtensionTable()) {
        if (equalsIgnoreCase(row.type, type)) return row.extension;
    }
    return {};
}

std::string contentTypeForAttachment(std::string_view filename) {
    std::string type(trimmed(contentTypeForFilename(lowerAscii(filename))));
    return type.empty() ? std::string(kOctetStream) : type;
}

Email2Ptr createEmailAttachmentFromFile(const EmailCommonPtr& common, std::string_view path,
                                        std::string_view contentType, LogBase& log) {
    LogContextExitor context(log, "createEmailAttachmentFromFile", log.verbose());
    if (!FileSys::isFile(path)) {
        log.LogError("file does not exist");
        return nullptr;
    }
    DataBuffer body;
    if (!loadPartBody(path, body, "loadIntoAttachmentBody", log)) {
        log.LogError("Failed to load file.");
        return nullptr;
    }
    return makeAttachment(common, lastComponent(path), contentType, std::move(body), log);
}

Email2Ptr createAttachmentFromData(const EmailCommonPtr& common, std::string_view filename,
                                   std::string_view contentType, DataBuffer bytes, LogBase& log) {
    const std::string_view name = filename.empty() ? "attach.dat" : lastComponent(filename);
    return makeAttachment(common, name, contentType, std::move(bytes), log);
}

Email2Ptr createRelatedFromFile(const EmailCommonPtr& common, std::string_view path, std::string_view contentType,
                                LogBase& log) {
    if (path.empty()) return nullptr;
    DataBuffer body;
    if (!FileSys::isFile(path) || !loadPartBody(path, body, "loadIntoRelatedBody", log)) {
        log.LogData("filename", path);
        log.LogError("File does not exist, or cannot open file.");
        return nullptr;
    }
    Email2Ptr part = newLeaf(common);
    part->generateContentId(log);
    describe(*part, contentType, lastComponent(path), log);
    part->setBodyDb(std::move(body));
    return part;
}

Email2Ptr createRelatedFromFile2(const EmailCommonPtr& common, std::string_view path, std::string_view nameInHtml,
                                 LogBase& log) {
    DataBuffer body;
    if (path.empty() || !FileSys::isFile(path) || !loadPartBody(path, body, "loadIntoRelatedBody2", log)) {
        log.LogData("filename", path);
        log.LogError("File does not exist, or cannot open file.");
        return nullptr;
    }
    Email2Ptr part = makeRelatedByLocation(common, nameInHtml, std::move(body), log);
    part->setContentType(contentTypeForAttachment(path), nameInHtml, {}, {}, 0, {}, {}, log);
    return part;
}

Email2Ptr createRelatedFromData(const EmailCommonPtr& common, std::string_view filename, std::string_view contentType,
                                DataBuffer bytes, LogBase& log) {
    if (filename.empty()) return nullptr;
    Email2Ptr part = newLeaf(common);
    part->generateContentId(log);
    describe(*part, contentType, filename, log);
    part->setBodyDb(std::move(bytes));
    return part;
}

Email2Ptr createRelatedFromData2(const EmailCommonPtr& common, std::string_view filename, DataBuffer bytes,
                                 LogBase& log) {
    return makeRelatedByLocation(common, filename, std::move(bytes), log);
}

bool attachMimePart(Email2& root, Email2Ptr part, LogBase& log) {
    if (!part) return false;
    if (!root.isMultipartMixed()) convertToMultipartX(root, "multipart/mixed", log);
    root.addPart(std::move(part));
    return true;
}

std::string addFileAttachmentX(Email2& root, std::string_view path, std::string_view contentType, LogBase& log) {
    LogContextExitor context(log, "addFileAttachmentX", log.verbose());
    if (!root.common()) {
        log.LogError("No internal pointer...");
        return {};
    }
    Email2Ptr part = createEmailAttachmentFromFile(root.common(), path, contentType, log);
    if (!part) {
        log.LogError("Failed to create attachment from file.");
        return {};
    }
    std::string type = part->getContentType();
    attachMimePart(root, std::move(part), log);
    return type;
}

bool addDataAttachment(Email2& root, std::string_view filename, std::string_view contentType, int codePage,
                       DataBuffer bytes, std::string* outContentType, LogBase& log) {
    if (!root.common()) return false;
    LogNull quiet;
    Email2Ptr part = createAttachmentFromData(root.common(), filename, contentType, std::move(bytes), quiet);
    if (!part) return false;
    if (codePage != 0) {
        part->attachmentCodePage = codePage;
        part->rewriteContentTypeHeader(log);
    }
    if (outContentType) *outContentType = part->getContentType();
    return attachMimePart(root, std::move(part), log);
}

void addRelatedPart(Email2& root, Email2Ptr part, LogBase& log) {
    if (Email2* related = relatedEnclosure(root)) return related->addPart(std::move(part));
    if (Email2* alternative = root.findEnclosure(MultipartKind::alternative)) {
        Email2Ptr related = newEnclosure(root.common(), "multipart/related", log);
        for (size_t i = 0; i < alternative->getNumParts(); ++i) {
            if (equalsIgnoreCase(alternative->getPart(i)->getContentType(), "text/html")) {
                related->addPart(alternative->removePartAt(i));
                break;
            }
        }
        related->addPart(std::move(part));
        alternative->addPart(std::move(related));
        return;
    }
    if (root.isMultipartMixed()) {
        Email2Ptr related = newEnclosure(root.common(), "multipart/related", log);
        for (size_t i = 0; i < root.getNumParts();) {
            const Email2& child = *root.getPart(i);
            if (!child.isMultipart() && !isEmailAttachment(child, true, log)) {
                related->addPart(root.removePartAt(i));
            } else {
                ++i;
            }
        }
        related->addPart(std::move(part));
        root.insertPart(std::move(related), 0);
        return;
    }
    convertToMultipartX(root, "multipart/related", log);
    root.addPart(std::move(part));
}

size_t numRelatedItems(Email2& root) {
    const Email2* related = relatedEnclosure(root);
    if (!related) return 0;
    return related->getNumParts() - (firstIsHtml(*related) ? 1 : 0);
}

Email2* getRelatedItem(Email2& root, size_t index) {
    Email2* related = relatedEnclosure(root);
    if (!related) return nullptr;
    return related->getPart(index + (firstIsHtml(*related) ? 1 : 0));
}

void dropRelatedItem(Email2& root, size_t index) {
    if (Email2* related = relatedEnclosure(root)) related->removePartAt(index + 1);
}

void dropRelatedItems(Email2& root) {
    Email2* related = relatedEnclosure(root);
    while (related && related->getNumParts() > 1) related->removePartAt(related->getNumParts() - 1);
}

void fixRelated(Email2& root, LogBase& log) {
    LogContextExitor context(log, "fixRelated", log.verbose());
    const Email2* html = findHtmlBodyPart(root);
    if (!html) return;
    const std::string htmlText(html->body().text());
    const std::vector<Email2*> attachments = collectAttachments(root, log);
    for (size_t i = attachments.size(); i-- > 0;) {
        const std::string_view id = attachments[i]->bareContentId();
        if (id.empty() || !containsSubstring(htmlText, id)) continue;
        if (Email2Ptr part = detachAttachment(root, i, log)) addRelatedPart(root, std::move(part), log);
    }
    if (root.isMultipartMixed() && root.getNumParts() == 1 && root.getPart(0)->isMultipartAlternative()) {
        Email2Ptr alternative = root.removePartAt(0);
        root.swapParts(*alternative);
        root.mutableContentType().contentType = "multipart/alternative";
        root.rewriteContentTypeHeader(log);
    }
}

std::string attachmentFilename(const Email2& node, LogBase& log) {
    std::string name = node.getFilename();
    if (name.empty()) name = node.getName();
    if (name.empty()) {
        const std::string_view location = node.headerValue("content-location");
        if (containsChar(location, '.')) name = location;
    }
    if (name.empty()) {
        const std::string_view extension = extensionForContentType(node.getContentType());
        name = "attachedFile." + std::string(extension.empty() ? "dat" : extension);
    }
    if (containsSubstringNoCase(name, "?Q?") || containsSubstringNoCase(name, "?B?")) QB_DecodeToUtf8(name, log);
    if (containsSubstring(name, "\x1b$B") || containsSubstring(name, "\x1b(B")) {
        std::string text;
        if (bytesToText(kCodePageIso2022Jp + 2, asBytes(name), text, log)) name = std::move(text);
    }
    return name;
}

void stripAttachmentPaths(Email2& node, LogBase& log) {
    if (!node.getFilename().empty() || !node.getName().empty()) {
        const std::string name(lastComponent(attachmentFilename(node, log)));
        if (!name.empty()) node.setFilename(name, log);
    }
    for (const Email2Ptr& part : node.parts()) stripAttachmentPaths(*part, log);
}

}  // namespace vantrel
