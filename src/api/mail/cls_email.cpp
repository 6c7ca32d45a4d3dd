#include "api/mail/cls_email.h"

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "fs/temp_file.h"
#include "mail/email/email_loader.h"
#include "mail/email/email_writer.h"
#include "mime/content_type.h"
#include "mime/mime_message.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr size_t kLongestPath = 1000;
constexpr size_t kScannedFor8bit = 50000;
constexpr std::string_view kBounceField = "VNX-Bounce-Address";

void removeUtf8Bom(DataBuffer& bytes) {
    if (bytes.text().starts_with("\xEF\xBB\xBF")) bytes.removeHead(3);
}

/// NULs in the header would end it early for some readers.
void replaceHeaderNuls(DataBuffer& bytes) {
    const size_t end = bytes.text().find("\r\n\r\n");
    const size_t limit = end == std::string_view::npos ? bytes.size() : end;
    for (size_t i = 0; i < limit; ++i) {
        if (bytes[i] == 0) bytes[i] = ' ';
    }
}

}  // namespace

ClsEmail::ClsEmail() : common_(std::make_shared<EmailCommon>()), root_(Email2::createNewEmail(common_)) {}

ClsEmail::~ClsEmail() = default;

Ref<ClsEmail> ClsEmail::createFromEmail2(Email2Ptr root) {
    auto email = makeRef<ClsEmail>();
    if (root) {
        email->common_ = root->common() ? root->common() : std::make_shared<EmailCommon>();
        root->setCommon(email->common_);
        email->root_ = std::move(root);
    }
    return email;
}

bool ClsEmail::toText(std::string& out) {
    LogNull quiet;
    return getMimeTextSb(out, {}, quiet);
}

void ClsEmail::put_UncommonOptions(std::string_view options) {
    ClsBase::put_UncommonOptions(options);
    noFormatFlowed = containsSubstring(options, "NO_FORMAT_FLOWED");
    LogNull quiet;
    if (root_) root_->rewriteContentTypeHeader(quiet);
}

bool ClsEmail::checkTree(LogBase& log) {
    if (!root_) {
        log.LogError("No internal email object");
        return false;
    }
    return true;
}

EmailCommonPtr ClsEmail::renewSettings() {
    common_ = std::make_shared<EmailCommon>();
    return common_;
}

void ClsEmail::installRoot(Email2Ptr root) {
    root_ = std::move(root);
    root_->setCommon(common_);
}

void ClsEmail::repairNesting(LogBase& log) {
    vantrel::checkFixAltRelatedNesting(*root_, log);
    vantrel::checkFixRelMixNesting(*root_, log);
}

void ClsEmail::checkFixAltRelatedNesting(LogBase& log) {
    if (root_) vantrel::checkFixAltRelatedNesting(*root_, log);
}

void ClsEmail::checkFixRelMixNesting(LogBase& log) {
    if (root_) vantrel::checkFixRelMixNesting(*root_, log);
}

Email2Ptr ClsEmail::cloneWithReplacements(LogBase& log) const {
    if (!root_) return nullptr;
    Email2Ptr copy = root_->clone_v3(log);
    if (!copy) {
        log.LogError("Failed to clone with replacements.");
        return nullptr;
    }
    copy->replaceStrings(replacePatterns_, log);
    return copy;
}

// Loading

bool ClsEmail::loadDb(DataBuffer& bytes, bool unwrap, LogBase& log) {
    LogContextExitor context(log, "loadDb");
    removeUtf8Bom(bytes);
    const EmailCommonPtr common = renewSettings();
    Email2Ptr root = createFromMimeDb(common, bytes, true, {.unwrap = unwrap, .systemCerts = &systemCerts()}, log);
    if (!root) return false;
    installRoot(std::move(root));
    return true;
}

bool ClsEmail::installLoaded(Email2Ptr root, std::string_view failure, LogBase& log) {
    if (!root) {
        if (!failure.empty()) log.LogError(failure);
        return false;
    }
    installRoot(std::move(root));
    repairNesting(log);
    return true;
}

bool ClsEmail::setFromMimeText(std::string& text, bool clearSource, bool textIsUtf8, LogBase& log) {
    LogContextExitor context(log, "setFromMimeText");
    if (textIsUtf8 && is7bit(std::string_view(text).substr(0, kScannedFor8bit))) textIsUtf8 = false;
    const EmailCommonPtr common = renewSettings();
    Email2Ptr root = createFromMimeText(common, text, clearSource,
                                        {.unwrap = true, .systemCerts = &systemCerts(), .textIsUtf8 = textIsUtf8}, log);
    return installLoaded(std::move(root), "Failed to create email object from MIME text", log);
}

bool ClsEmail::setFromMimeMessage2(MimeMessage2& mime, LogBase& log) {
    LogContextExitor context(log, "setFromMimeMessage2");
    Email2Ptr root = createFromMimeObject(common_, mime, false, {.unwrap = true, .systemCerts = &systemCerts()}, log);
    return installLoaded(std::move(root), {}, log);
}

bool ClsEmail::setFromMimeBytes(DataBuffer& bytes, const std::string_view* charset, LogBase& log) {
    const EmailCommonPtr common = renewSettings();
    if (log.hasUncommonOption("RemoveHdrNulls")) replaceHeaderNuls(bytes);
    bool isUtf8 = false;
    if (charset) {
        log.LogData("mimeBytesCharset", *charset);
        const int codePage = charsetNameToCodePage(*charset);
        if (codePage != kCodePageUtf8) {
            std::string text;
            if (!bytesToTextByCharsetName(*charset, bytes.view(), text, log)) return false;
            bytes.assign(asBytes(text));
        }
        isUtf8 = true;
    }
    Email2Ptr root = createFromMimeDb(common, bytes, true,
                                      {.unwrap = true, .systemCerts = &systemCerts(), .textIsUtf8 = isUtf8}, log);
    return installLoaded(std::move(root), "Failed to create email object from MIME text", log);
}

bool ClsEmail::setFromPop3(ByteView received, LogBase& log) {
    const EmailCommonPtr common = renewSettings();
    Email2Ptr root = createFromPop3(common, received, {.unwrap = true, .systemCerts = &systemCerts()}, log);
    return installLoaded(std::move(root), {}, log);
}

bool ClsEmail::loadEml2(Text path, bool unwrap, LogBase& log) {
    LogContextExitor context(log, "loadEml2");
    log.LogData("emlPath", path);
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log)) return false;
    if (bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[3] == 0) {
        log.LogInfo("Converting from unicode...");
        bytes.assign(asBytes(utf16BytesToUtf8(bytes.view().subspan(2), std::endian::little)));
    }
    if (log.hasUncommonOption("RemoveHdrNulls")) replaceHeaderNuls(bytes);
    removeUtf8Bom(bytes);
    const EmailCommonPtr common = renewSettings();
    Email2Ptr root = createFromMimeDb(common, bytes, true, {.unwrap = unwrap, .systemCerts = &systemCerts()}, log);
    return installLoaded(std::move(root), "Failed to create email object from MIME text", log);
}

bool ClsEmail::LoadEml(Text mimeTextOrPath) {
    MethodFrame call(*this, "LoadEml");
    if (mimeTextOrPath.size() > kLongestPath || containsSubstringNoCase(mimeTextOrPath, "MIME-Version:")) {
        std::string text(mimeTextOrPath);
        return call.finish(setFromMimeText(text, false, true, call.log()));
    }
    return call.finish(loadEml2(mimeTextOrPath, true, call.log()));
}

bool ClsEmail::SetFromMimeText(Text mimeText) {
    MethodFrame call(*this, "SetFromMimeText");
    std::string text(mimeText);
    return call.finish(setFromMimeText(text, false, true, call.log()));
}

bool ClsEmail::SetFromMimeSb(ClsStringBuilder& sb) {
    MethodFrame call(*this, "SetFromMimeSb");
    std::string text(sb.text.getUtf8());
    return call.finish(setFromMimeText(text, false, true, call.log()));
}

bool ClsEmail::SetFromMimeBytes(ByteView bytes) {
    MethodFrame call(*this, "SetFromMimeBytes");
    DataBuffer copy(bytes);
    return call.finish(setFromMimeBytes(copy, nullptr, call.log()));
}

bool ClsEmail::SetFromMimeBytes2(ByteView bytes, Text charset) {
    MethodFrame call(*this, "SetFromMimeBytes2");
    DataBuffer copy(bytes);
    return call.finish(setFromMimeBytes(copy, &charset, call.log()));
}

bool ClsEmail::SetFromMimeBd(ClsBinData& bd) {
    MethodFrame call(*this, "SetFromMimeBd");
    DataBuffer copy(bd.data);
    return call.finish(setFromMimeBytes(copy, nullptr, call.log()));
}

// MIME output

bool ClsEmail::getMimeTextSb(std::string& out, std::string_view dropPrefix, LogBase& log) {
    if (!root_) return true;
    prepareTransferEncodings(*root_, log);
    return assembleMimeBody(*root_, out, {.dropPrefix = dropPrefix}, log);
}

bool ClsEmail::getMimeBinary(DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "getMimeBinary", log.verbose());
    out.clear();
    if (!root_) return false;
    const auto kept = root_->header().getField(kBounceField);
    const std::string bounce(kept.value_or(""));
    if (kept) root_->removeHeaderField(kBounceField);
    std::string mime;
    const bool written = assembleMimeBody(*root_, mime, {}, log);
    if (kept) root_->setHeaderField(kBounceField, bounce, log);
    out.append(mime);
    return written && !out.empty();
}

bool ClsEmail::GetMime(std::string& out) {
    MethodFrame call(*this, "GetMime");
    if (!checkTree(call.log())) return call.finish(false);
    std::string mime;
    getMimeTextSb(mime, {}, call.log());
    call.log().LogDataLong("mimeSize", mime.size());
    const std::string_view charset = root_->getCharsetName();
    if (!is7bit(std::string_view(mime).substr(0, kScannedFor8bit)) && !charset.empty()) {
        if (call.log().verbose()) call.log().LogData("convertFromCharset", charset);
        std::string text;
        bytesToTextByCharsetName(charset, asBytes(mime), text, call.log());
        mime = std::move(text);
    }
    out = std::move(mime);
    return call.finish(true);
}

bool ClsEmail::GetMimeSb(ClsStringBuilder& sb) {
    MethodFrame call(*this, "GetMimeSb");
    if (!checkTree(call.log())) return call.finish(false);
    std::string mime;
    getMimeTextSb(mime, {}, call.log());
    const std::string_view charset = root_->getCharsetName();
    call.log().LogData("convertFromCharset", charset);
    std::string text;
    bytesToTextByCharsetName(charset.empty() ? "ansi" : charset, asBytes(mime), text, call.log());
    sb.text.appendUtf8(text);
    return call.finish(true);
}

DataBuffer ClsEmail::GetMimeBinary() {
    MethodFrame call(*this, "GetMimeBinary");
    DataBuffer out;
    if (!checkTree(call.log())) {
        call.finish(false);
        return out;
    }
    call.finish(getMimeBinary(out, call.log()));
    return out;
}

bool ClsEmail::GetMimeBd(ClsBinData& bd) {
    MethodFrame call(*this, "GetMimeBd");
    if (!checkTree(call.log())) return call.finish(false);
    DataBuffer out;
    if (!getMimeBinary(out, call.log())) return call.finish(false);
    bd.data = std::move(out);
    return call.finish(true);
}

bool ClsEmail::SaveEml(Text path) {
    MethodFrame call(*this, "SaveEml");
    LogBase& log = call.log();
    if (!checkTree(log)) return false;
    const std::string_view target = trimmed(path);
    if (target.empty()) {
        log.LogError("The filename parameter is missing");
        return false;
    }
    log.LogData("filename", target);
    ReplacementFile file;
    if (!file.open(target, log)) {
        log.LogError("Failed to create EML file.");
        return false;
    }
    const bool written = assembleMimeBody(*root_, file, {}, log) && file.commit(log);
    root_->removeHeaderField("X-Unsent");
    if (!written) log.LogError("Failed to write EML file.");
    return written;
}

bool ClsEmail::UidlEquals(ClsEmail& other) {
    if (!root_ || !other.root_) return false;
    const std::string_view mine = root_->headerValue("X-UIDL");
    return !mine.empty() && mine == other.root_->headerValue("X-UIDL");
}

}  // namespace vantrel
