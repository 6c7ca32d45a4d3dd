#include "mail/email/email2.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "mail/email/attachment_rules.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

/// A field value or file name: no line breaks, and no NUL bytes either.
std::string withoutLineBreaksOrNuls(std::string_view value) {
    std::string text(value);
    replaceAnyOf(text, "\r\n", '\0');
    std::erase(text, '\0');
    return text;
}

}  // namespace

Email2::Email2(EmailCommonPtr common) : common_(std::move(common)), date_(VantrelSysTime::getCurrentGmt()) {}

Email2::~Email2() = default;

Email2Ptr Email2::createNewEmail2(EmailCommonPtr common) {
    return std::make_unique<Email2>(std::move(common));
}

void Email2::copyNodeFrom(const Email2& other) {
    body_ = other.body_;
    header_.copyFrom(other.header_);
    disposition_ = other.disposition_;
    transferEncoding_ = other.transferEncoding_;
    contentId_ = other.contentId_;
    filename_ = other.filename_;
    contentType_ = other.contentType_;
    from_ = other.from_;
    to_ = other.to_;
    cc_ = other.cc_;
    bcc_ = other.bcc_;
    date_ = other.date_;
    // A text attachment keeps its own charset in a copy, or it would be sent without one.
    attachmentCodePage = other.attachmentCodePage;
    rawEntity = other.rawEntity;
    headerCodePage_ = other.headerCodePage_;
}

Email2Ptr Email2::cloneTree(EmailCommonPtr common, LogBase& log) const {
    auto copy = createNewEmail2(common);
    copy->copyNodeFrom(*this);
    copy->parts_.reserve(parts_.size());
    for (const Email2Ptr& part : parts_) copy->parts_.push_back(part->cloneTree(common, log));
    return copy;
}

Email2Ptr Email2::clone_v3(LogBase& log) const {
    LogContextExitor context(log, "clone_v3", log.verbose());
    auto common = std::make_shared<EmailCommon>(common_ ? *common_ : EmailCommon{});
    return cloneTree(std::move(common), log);
}

void Email2::copyHeaderFrom(const Email2& other) {
    header_.copyFrom(other.header_);
    contentType_ = other.contentType_;
    disposition_ = other.disposition_;
    transferEncoding_ = other.transferEncoding_;
    contentId_ = other.contentId_;
    filename_ = other.filename_;
    from_ = other.from_;
    to_ = other.to_;
    cc_ = other.cc_;
    bcc_ = other.bcc_;
    date_ = other.date_;
}

void Email2::setCommon(const EmailCommonPtr& common) {
    common_ = common;
    for (const Email2Ptr& part : parts_) part->setCommon(common);
}

void Email2::setCharsetCodePage(int codePage) {
    if (codePage != 0 && common_) common_->charset.setByCodePage(codePage);
}

// Header fields

bool Email2::getHeaderField(std::string_view name, std::string& out) const {
    const auto value = header_.getField(name);
    if (!value) return false;
    out.append(*value);
    return true;
}

bool Email2::getHeaderFieldName(size_t index, std::string& out) const {
    const MimeField* field = header_.getFieldAt(index);
    if (!field) return false;
    out.append(field->name());
    return true;
}

bool Email2::getHeaderFieldValue(size_t index, std::string& out) const {
    const MimeField* field = header_.getFieldAt(index);
    if (!field) return false;
    out.append(field->value());
    return true;
}

bool Email2::hasHeaderMatching(std::string_view name, std::string_view pattern, bool ignoreCase) const {
    return header_.hasFieldValue(name, pattern, !ignoreCase);
}

bool Email2::getHeaderFieldAttr(std::string_view name, std::string_view attribute, std::string& out) const {
    out.clear();
    const auto value = header_.getSubFieldUtf8(name, attribute);
    if (!value) return false;
    out = *value;
    return true;
}

void Email2::getHeaderText(std::string& out, LogBase& log) const {
    header_.getMimeHeader(out, getCharsetCodePage(), log);
}

void Email2::replaceOrRemoveField(std::string_view name, std::string_view value, LogBase& log) {
    header_.replaceOrAddField(name, value, log);
}

void Email2::setHeaderFieldEx(std::string_view name, std::string_view rawValue, bool prepend, LogBase& log) {
    if (name.empty()) return;
    const std::string value = withoutLineBreaksOrNuls(rawValue);
    if (equalsIgnoreCase(name, "Content-Transfer-Encoding")) {
        setTransferEncoding(value, log);
    } else if (equalsIgnoreCase(name, "Content-ID")) {
        setContentId(value, log);
    } else if (equalsIgnoreCase(name, "Content-Type")) {
        if (isAllWhitespace(value)) {
            header_.removeField("Content-Type");
        } else {
            header_.replaceOrAddFieldTrim("Content-Type", value, prepend, false, log);
        }
        _vnCharset charset;
        contentType_.parseContentType(value, charset, log);
        if (common_ && common_->codePage() == 0) setCharsetCodePage(charset.getCodePage());
    } else if (equalsIgnoreCase(name, "Reply-To")) {
        setReplyTo(value, log);
    } else if (equalsIgnoreCase(name, "Date")) {
        setDateFromString(value, log, true);
    } else if (equalsIgnoreCase(name, "From")) {
        if (containsChar(value, '@')) {
            setFromText(value, log);
        } else {
            setFromName(value, log);
            replaceOrRemoveField("From", value, log);
        }
    } else {
        header_.replaceOrAddFieldTrim(name, value, prepend, true, log);
    }
}

void Email2::addHeaderField(std::string_view name, std::string_view rawValue, bool prepend, LogBase& log) {
    if (name.empty()) return;
    static constexpr std::string_view kSetNames[] = {"Content-Transfer-Encoding", "Content-ID", "Date", "Reply-To",
                                                     "Content-Type"};
    for (const std::string_view special : kSetNames) {
        if (equalsIgnoreCase(name, special)) return setHeaderFieldEx(name, rawValue, prepend, log);
    }
    const std::string value = withoutLineBreaksOrNuls(rawValue);
    if (equalsIgnoreCase(name, "From")) return setFromText(value, log);
    header_.addFieldRaw(name, value, prepend, log);
}

void Email2::removeHeaderField(std::string_view name) {
    if (name.empty()) return;
    header_.removeField(name);
    if (equalsIgnoreCase(name, "to")) {
        to_.clear();
    } else if (equalsIgnoreCase(name, "cc")) {
        cc_.clear();
    } else if (equalsIgnoreCase(name, "content-type")) {
        contentType_ = {};
    } else if (equalsIgnoreCase(name, "content-disposition")) {
        disposition_.clear();
        filename_.clear();
    } else if (equalsIgnoreCase(name, "content-transfer-encoding")) {
        transferEncoding_.clear();
    } else if (equalsIgnoreCase(name, "content-id")) {
        contentId_.clear();
    } else if (equalsIgnoreCase(name, "from")) {
        from_.clearAddress();
    }
}

// Content description

void Email2::setContentType(std::string_view type, std::string_view name, std::string_view protocol,
                            std::string_view micalg, int codePage, std::string_view boundary,
                            std::string_view smimeType, LogBase& log) {
    // The arguments may be this node's own members.
    std::string newType(trimmed(type));
    if (newType.empty()) newType = contentType_.contentType.empty() ? "text/plain" : contentType_.contentType;
    const std::string attributes[] = {std::string(trimmed(name)), std::string(trimmed(protocol)),
                                      std::string(trimmed(micalg)), std::string(trimmed(boundary)),
                                      std::string(trimmed(smimeType))};
    contentType_ = {};
    contentType_.contentType = lowerAscii(newType);
    if (codePage != 0 &&
        (contentType_.contentType.starts_with("text") || contentType_.contentType.starts_with("message") ||
         containsSubstring(contentType_.contentType, "multipart/signed"))) {
        setCharsetCodePage(codePage);
    }
    contentType_.name = attributes[0];
    contentType_.protocol = attributes[1];
    contentType_.micalg = attributes[2];
    contentType_.boundary = attributes[3];
    contentType_.smimeType = attributes[4];
    rewriteContentTypeHeader(log);
}

void Email2::setName(std::string_view name, LogBase& log) {
    contentType_.name = name;
    rewriteContentTypeHeader(log);
}

void Email2::setMicalg(std::string_view micalg, LogBase& log) {
    contentType_.micalg = micalg;
    rewriteContentTypeHeader(log);
}

void Email2::rewriteDispositionField(LogBase& log) {
    std::string value = disposition_;
    if (!filename_.empty()) value.append("; filename=\"").append(filename_).append("\"");
    replaceOrRemoveField("Content-Disposition", value, log);
}

void Email2::setDisposition(std::string_view disposition, const std::string_view* filename, LogBase& log) {
    disposition_ = trimmed(disposition);
    filename_ = filename ? withoutLineBreaksOrNuls(*filename) : std::string();
    rewriteDispositionField(log);
}

void Email2::setDispositionKeepFilename(std::string_view disposition, LogBase& log) {
    disposition_ = trimmed(disposition);
    rewriteDispositionField(log);
}

void Email2::setFilename(std::string_view filename, LogBase& log) {
    filename_ = withoutLineBreaksOrNuls(filename);
    rewriteDispositionField(log);
}

void Email2::setTransferEncoding(std::string_view encoding, LogBase& log) {
    transferEncoding_ = trimmed(encoding);
    replaceOrRemoveField("Content-Transfer-Encoding", transferEncoding_, log);
}

void Email2::setTransferEncodingAll(std::string_view encoding, LogBase& log) {
    const auto carriesText = [](const Email2& node) {
        return beginsWithIgnoreCase(node.getContentType(), "text/") ||
               containsSubstringNoCase(node.getContentType(), "edifact");
    };
    transferEncoding_ = trimmed(encoding);
    if (carriesText(*this)) replaceOrRemoveField("Content-Transfer-Encoding", transferEncoding_, log);
    for (const Email2Ptr& part : parts_) {
        if (carriesText(*part)) part->setTransferEncoding(encoding, log);
        for (const Email2Ptr& child : part->parts_) child->setTransferEncodingAll(encoding, log);
    }
}

void Email2::rewriteContentTypeHeader(LogBase& log) {
    if (contentType_.contentType.empty()) return;
    std::string value;
    if (beginsWithIgnoreCase(contentType_.contentType, "text/") && isStrictAttachment(*this, nullptr)) {
        _vnContentType type = contentType_;
        type.formatFlowed = false;
        _vnCharset charset;
        charset.setByCodePage(attachmentCodePage);
        value = type.emitContentType(charset, {.onlyForText = true});
    } else {
        _vnCharset charset;
        if (common_) charset = common_->charset;
        value = contentType_.emitContentType(charset, {.defaultUsAscii = common_ != nullptr, .onlyForText = true});
    }
    replaceOrRemoveField("Content-Type", value, log);
}

void Email2::setLoadedContentFields(std::string_view disposition, std::string_view encoding, std::string_view contentId,
                                    std::string_view filename) {
    disposition_ = disposition;
    transferEncoding_ = encoding;
    contentId_ = contentId;
    filename_ = withoutLineBreaksOrNuls(filename);
}

void Email2::setContentId(std::string_view id, LogBase& log) {
    contentId_ = trimmed(id);
    replaceOrRemoveField("Content-ID", contentId_, log);
}

void Email2::setDateFromString(std::string_view text, LogBase& log, bool setField) {
    VantrelSysTime parsed;
    if (parseRfc822Date(text, parsed, log)) date_ = parsed;
    if (setField) replaceOrRemoveField("Date", text, log);
}

void Email2::setDateToNow(LogBase& log) {
    setDateFromString(generateCurrentDateRFC822(), log, true);
}

// Kinds of node

bool Email2::typeIs(std::string_view type) const {
    return equalsIgnoreCase(contentType_.contentType, type);
}

bool Email2::isMultipart() const {
    return beginsWithIgnoreCase(contentType_.contentType, "multipart");
}
bool Email2::isMultipartMixed() const {
    return typeIs("multipart/mixed") || typeIs("multipart/x-mixed-replace");
}
bool Email2::isMultipartMixedLike() const {
    return isMultipartMixed() || typeIs("multipart/encrypted") || typeIs("multipart/*") ||
           typeIs("multipart/voice-message");
}
bool Email2::isMultipartAlternative() const {
    return typeIs("multipart/alternative");
}
bool Email2::isMultipartRelated() const {
    return typeIs("multipart/related");
}
bool Email2::isMultipartDigest() const {
    return typeIs("multipart/digest");
}
bool Email2::isMultipartReport() const {
    return typeIs("multipart/report");
}
bool Email2::isMultipartFaxMessage() const {
    return typeIs("multipart/fax-message");
}
bool Email2::isMultipartSigned() const {
    return typeIs("multipart/signed");
}
bool Email2::isMessageReport() const {
    return !typeIs("message/rfc822") && (beginsWithIgnoreCase(contentType_.contentType, "message/") ||
                                         beginsWithIgnoreCase(contentType_.contentType, "text/rfc822-headers"));
}
bool Email2::isTextType() const {
    return beginsWithIgnoreCase(contentType_.contentType, "text/");
}

// Parts

Email2Ptr Email2::removePartAt(size_t index) {
    if (index >= parts_.size()) return nullptr;
    Email2Ptr part = std::move(parts_[index]);
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(index));
    return part;
}

void Email2::insertPart(Email2Ptr part, int index) {
    if (!part) return;
    const size_t at = index < 0 ? parts_.size() : std::min(static_cast<size_t>(index), parts_.size());
    parts_.insert(parts_.begin() + static_cast<std::ptrdiff_t>(at), std::move(part));
}

Email2Ptr Email2::replacePartAt(size_t index, Email2Ptr part) {
    if (index >= parts_.size()) {
        addPart(std::move(part));
        return nullptr;
    }
    std::swap(parts_[index], part);
    return part;
}

size_t Email2::indexOfPart(const Email2* part) const {
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (parts_[i].get() == part) return i;
    }
    return parts_.size();
}

Email2* Email2::findByContentType(std::string_view type) {
    if (typeIs(type)) return this;
    for (const Email2Ptr& part : parts_) {
        if (Email2* found = part->findByContentType(type)) return found;
    }
    return nullptr;
}

namespace {

bool isKind(const Email2& node, MultipartKind kind) {
    switch (kind) {
        case MultipartKind::mixed: return node.isMultipartMixed();
        case MultipartKind::alternative: return node.isMultipartAlternative();
        case MultipartKind::related: return node.isMultipartRelated();
        case MultipartKind::digest: return node.isMultipartDigest();
        case MultipartKind::report: return node.isMultipartReport();
    }
    return false;
}

}  // namespace

Email2* Email2::findMultipartWithParent(MultipartKind kind, int depth, ParentLink& link) {
    if (isKind(*this, kind)) {
        link = {nullptr, 0, depth};
        return this;
    }
    if (kind == MultipartKind::related && depth >= 5) return nullptr;
    if (depth > 3) return nullptr;
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (isKind(*parts_[i], kind)) {
            link = {this, i, depth + 1};
            return parts_[i].get();
        }
    }
    for (const Email2Ptr& part : parts_) {
        if (part->parts_.empty()) continue;
        ParentLink inner;
        if (Email2* found = part->findMultipartWithParent(kind, depth + 1, inner)) {
            link = inner.parent ? inner : ParentLink{this, indexOfPart(part.get()), inner.depth};
            return found;
        }
    }
    return nullptr;
}

Email2* Email2::findMultipart(MultipartKind kind, int depth) {
    ParentLink link;
    return findMultipartWithParent(kind, depth, link);
}

Email2* Email2::findEnclosure(MultipartKind kind) {
    if (isKind(*this, kind)) return this;
    for (const Email2Ptr& part : parts_) {
        if (isKind(*part, kind)) return part.get();
    }
    for (const Email2Ptr& part : parts_) {
        if (part->parts_.empty()) continue;
        if (Email2* found = part->findMultipart(kind, 1)) return found;
    }
    return nullptr;
}

// Replace patterns

void Email2::applyReplacePatterns(const std::vector<ReplacePattern>& patterns, std::string& text) {
    for (const auto& [pattern, replacement] : patterns) {
        if (!pattern.empty()) replaceAllOccurances(text, pattern, replacement);
    }
}

void Email2::replaceStrings(const std::vector<ReplacePattern>& patterns, LogBase& log) {
    LogContextExitor context(log, "replaceStrings", log.verbose());
    for (const auto& [pattern, replacement] : patterns) {
        if (pattern.empty()) continue;
        if (beginsWithIgnoreCase(contentType_.contentType, "text")) {
            std::string text(body_.text());
            if (replaceAllOccurances(text, pattern, replacement) != 0) body_.assign(asBytes(text));
        }
        header_.replaceInAllValues(pattern, replacement, log);
        from_.replaceInAddress(pattern, replacement);
        for (auto* list : {&to_, &cc_, &bcc_}) {
            for (_vnEmailAddress& address : *list) address.replaceInAddress(pattern, replacement);
        }
    }
    for (const Email2Ptr& part : parts_) part->replaceStrings(patterns, log);
}

std::string_view Email2::bareContentId() const {
    std::string_view id = trimmed(headerValue("Content-ID"));
    if (id.starts_with('<')) id.remove_prefix(1);
    if (id.ends_with('>')) id.remove_suffix(1);
    return id;
}

}  // namespace vantrel
