// Building and searching the tree of parts.
#include <algorithm>

#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "mime/boundary.h"
#include "mime/mime_message.h"

namespace vantrel {
namespace {

constexpr size_t kBytesSearchedFor8bit = 5000;

template <class Predicate>
MimeMessage2* firstChild(const MimeMessage2& parent, Predicate matches) {
    const auto found = std::ranges::find_if(parent.parts, [&](const MimePartPtr& part) { return matches(*part); });
    return found == parent.parts.end() ? nullptr : found->get();
}

}  // namespace

void MimeMessage2::clearPart() {
    MimeMessage2 empty;
    takeContentsFrom(empty);
}

void MimeMessage2::takeContentsFrom(MimeMessage2& other) {
    body = std::exchange(other.body, {});
    rawBytes = std::exchange(other.rawBytes, {});
    header_ = std::exchange(other.header_, {});
    contentType_ = std::exchange(other.contentType_, {});
    charset_ = std::exchange(other.charset_, {});
    disposition_ = std::exchange(other.disposition_, {});
    encoding_ = std::exchange(other.encoding_, {});
    contentId_ = std::exchange(other.contentId_, {});
    parts = std::exchange(other.parts, {});  // last, as `other` may be one of the former parts
}

void MimeMessage2::takeUnwrappedContent(MimeMessage2& content, LogBase& log) {
    for (const std::string_view name : {"Content-Disposition", "Content-Type", "Content-Transfer-Encoding"}) {
        header_.removeField(name);
    }
    header_.replaceOrAddFields(content.header_, log);
    applyHeader(log);
    charset_ = content.charset_;  // the parser may have decided that the body is bytes
    body = std::move(content.body);
    parts = std::exchange(content.parts, {});
}

void MimeMessage2::addPart(MimePartPtr part, LogBase& log) {
    if (contentType_.boundary.empty()) setContentTypeAttribute(&_vnContentType::boundary, generateMimeBoundary(), log);
    parts.push_back(std::move(part));
}

MimePartPtr MimeMessage2::removePart(size_t index) {
    if (index >= parts.size()) return nullptr;
    MimePartPtr part = std::move(parts[index]);
    parts.erase(parts.begin() + static_cast<ptrdiff_t>(index));
    return part;
}

MimePartPtr MimeMessage2::removeAppleDoubleData() {
    return getContentType() == "multipart/appledouble" ? removePart(1) : nullptr;
}

MimeMessage2* MimeMessage2::findMultipartRelated() {
    return findPartByContentType("multipart/related");
}

MimeMessage2* MimeMessage2::findPartByContentType(std::string_view type, MimeMessage2** parent) {
    for (const MimePartPtr& part : parts) {
        if (equalsIgnoreCase(part->getContentType(), type)) {
            if (parent) *parent = this;
            return part.get();
        }
        if (MimeMessage2* found = part->isMultipart() ? part->findPartByContentType(type, parent) : nullptr) {
            return found;
        }
    }
    return nullptr;
}

MimeMessage2* MimeMessage2::findHtmlPart() {
    if (isMultipartAlternative()) {
        return firstChild(*this,
                          [](auto& part) { return !part.isAttachment() && part.getContentType() == "text/html"; });
    }
    if (parts.empty()) return getContentType() == "text/html" ? this : nullptr;
    MimeMessage2* next = firstChild(*this, [](auto& part) {
        return part.isMultipartAlternative() || containsSubstring(part.getContentType(), "text/html");
    });
    if (next && !next->isMultipartAlternative()) return next;
    if (!next) next = firstChild(*this, [](auto& part) { return part.isMultipart(); });
    return next ? next->findHtmlPart() : nullptr;
}

int MimeMessage2::findCodePageOf8bitText() const {
    const bool isTextual = isText() || equalsAnyIgnoreCase(getContentType(), {"application/xml", "application/json"});
    if (isTextual && (hasEncoding("8bit") || hasEncoding("binary")) && getCharsetCodePage() != 0 &&
        !is7bit(body.text().substr(0, kBytesSearchedFor8bit))) {
        return getCharsetCodePage();
    }
    for (const MimePartPtr& part : parts) {
        if (const int codePage = part->findCodePageOf8bitText()) return codePage;
    }
    return 0;
}

bool MimeMessage2::containsEncryptedPart() const {
    return isEnvelopedNotSignature() || std::ranges::any_of(parts, &MimeMessage2::containsEncryptedPart);
}

bool MimeMessage2::containsSignedPart() const {
    return isSmimeMultipartSigned() || isSignedData() || std::ranges::any_of(parts, &MimeMessage2::containsSignedPart);
}

void MimeMessage2::stripPathsFromNames(LogBase& log) {
    if (std::string filename = getFilename(); stripDirectory(filename)) setFilename(filename, log);
    if (std::string name = contentType_.name; stripDirectory(name)) {
        setContentTypeAttribute(&_vnContentType::name, name, log);
    }
    for (const MimePartPtr& part : parts) part->stripPathsFromNames(log);
}

void MimeMessage2::newMultipart(std::string_view type, LogBase& log) {
    clearPart();
    setContentTypeAll({.contentType = std::string(type), .boundary = generateMimeBoundary()}, log);
}

void MimeMessage2::newMultipartReport(std::string_view reportType, LogBase& log) {
    newMultipart("multipart/report", log);
    setContentTypeAttribute(&_vnContentType::reportType, lowerAscii(reportType), log);
}

void MimeMessage2::setMessageRfc822(std::string_view text, LogBase& log) {
    clearPart();
    setContentType("message/rfc822", log);
    setBinaryBody(DataBuffer(asBytes(text)), {.isText = true});
}

}  // namespace vantrel
