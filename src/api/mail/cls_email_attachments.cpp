// Email: adding, reading, renaming and dropping attachments, by the one numbering of the attachment rules.
#include "api/mail/cls_email.h"
#include "api/text/cls_bin_data.h"
#include "core/ascii.h"
#include "core/charset_sniff.h"
#include "core/string_edit.h"
#include "core/utf.h"
#include "frame/method_frame.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_attachments.h"
#include "mail/email/email_bodies.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/uu.h"

namespace vantrel {
namespace {

constexpr size_t kScannedForUtf8 = 4096;

bool looksUtf8(ByteView bytes) {
    const std::string_view text = withoutUtf8Bom(asText(bytes));
    return isWellFormedUtf8(text.substr(0, kScannedForUtf8));
}

bool hasZeroByte(ByteView bytes) {
    for (const uint8_t byte : bytes) {
        if (byte == 0) return true;
    }
    return false;
}

/// Every lone CR and lone LF becomes CRLF; the text ends at its first NUL.
std::string withCrLf(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::string out(text);
    toCRLF(out);
    return out;
}

}  // namespace

// Lookups shared by the methods

void ClsEmail::logAttachmentIndexError(int index, LogBase& log) {
    log.LogError("Attachment index out of range.");
    log.LogDataLong("attachmentIndex", index);
    if (root_) log.LogDataLong("numAttachments", collectAttachments(*root_, log).size());
}

Email2* ClsEmail::findAttachment(int index, LogBase& log) {
    Email2* part = root_ && index >= 0 ? getAttachment(*root_, static_cast<size_t>(index), log) : nullptr;
    if (!part) logAttachmentIndexError(index, log);
    return part;
}

bool ClsEmail::addAttachment(std::string_view filename, std::string_view contentType, int codePage, DataBuffer bytes,
                             LogBase& log) {
    return addDataAttachment(*root_, filename, contentType, codePage, std::move(bytes), nullptr, log);
}

// Adding

bool ClsEmail::AddFileAttachment(Text path, std::string& out) {
    MethodFrame call(*this, "AddFileAttachment");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    log.LogData("path", path);
    std::string type = addFileAttachmentX(*root_, path, {}, log);
    if (type.empty()) {
        log.LogError("Failed to add file attachment");
        return call.finish(false);
    }
    log.LogData("contentType", type);
    out = std::move(type);
    return call.finish(true);
}

bool ClsEmail::AddFileAttachment2(Text path, Text contentType) {
    MethodFrame call(*this, "AddFileAttachment2");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    log.LogData("path", path);
    log.LogData("contentType", contentType);
    std::string type = lowerAscii(trimmed(contentType));
    if (type == "text") type = "text/plain";
    if (type.empty()) type = "application/octet-stream";
    return call.finish(!addFileAttachmentX(*root_, path, type, log).empty());
}

bool ClsEmail::AddStringAttachment(Text filename, Text content) {
    MethodFrame call(*this, "AddStringAttachment");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(addAttachment(trimmed(filename), {}, kCodePageUtf8, DataBuffer(asBytes(content)), call.log()));
}

bool ClsEmail::AddStringAttachment2(Text filename, Text content, Text charset) {
    MethodFrame call(*this, "AddStringAttachment2");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    const _vnCharset target(trimmed(charset));
    DataBuffer bytes;
    if (!convertInputToCharset(target, content, bytes, true, false, log)) return call.finish(false);
    return call.finish(addAttachment(trimmed(filename), {}, target.getCodePage(), std::move(bytes), log));
}

bool ClsEmail::AddDataAttachment(Text filename, ByteView content) {
    MethodFrame call(*this, "AddDataAttachment");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    const std::string_view name = trimmed(filename);
    log.LogData("filename", name);
    log.LogDataLong("numBytes", content.size());
    return call.finish(addAttachment(name, {}, 0, DataBuffer(content), log));
}

bool ClsEmail::AddDataAttachment2(Text filename, ByteView content, Text contentType) {
    MethodFrame call(*this, "AddDataAttachment2");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    log.LogData("filenameQP", filename);
    log.LogDataLong("numBytes", content.size());
    log.LogData("contentType", contentType);
    const std::string_view type = trimmed(contentType);
    return call.finish(
        addAttachment(filename, type.empty() ? "application/octet-stream" : type, 0, DataBuffer(content), log));
}

bool ClsEmail::AddAttachmentBd(Text filename, ClsBinData& data, Text contentType) {
    MethodFrame call(*this, "AddAttachmentBd");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    const std::string_view name = trimmed(filename);
    log.LogData("filename", name);
    log.LogDataLong("numBytes", data.data.size());
    const std::string_view type = trimmed(contentType);
    return call.finish(
        addAttachment(name, type.empty() ? "application/octet-stream" : type, 0, DataBuffer(data.data.view()), log));
}

void ClsEmail::AddAttachmentHeader(int index, Text name, Text value) {
    MethodFrame call(*this, "AddAttachmentHeader");
    if (!checkTree(call.log())) return;
    Email2* part = index < 0 ? nullptr : getAttachment(*root_, static_cast<size_t>(index), call.log());
    if (!part) {
        call.log().LogError("Failed to find attachment sub-part.");
        return;
    }
    std::string clean(value);
    std::erase_if(clean, [](char c) { return c == '\r' || c == '\n'; });
    part->setHeaderField(name, clean, call.log());
}

// Dropping

void ClsEmail::DropAttachments() {
    MethodFrame call(*this, "DropAttachments");
    if (root_) dropAttachments(*root_, call.log());
}

bool ClsEmail::DropSingleAttachment(int index) {
    MethodFrame call(*this, "DropSingleAttachment");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    if (index < 0 || !dropSingleAttachment(*root_, static_cast<size_t>(index), log)) {
        log.LogError("No attachment at the given index.");
        log.LogDataLong("index", index);
        log.LogDataLong("num_attachments", collectAttachments(*root_, log).size());
        return call.finish(false);
    }
    return call.finish(true);
}

// Reading

bool ClsEmail::getAttachmentFilename(int index, std::string& out, LogBase& log) {
    if (!checkTree(log)) return false;
    log.LogDataLong("index", index);
    Email2* part = findAttachment(index, log);
    if (!part) return false;
    if (log.verbose()) {
        LogContextExitor context(log, "headers");
        for (const MimeField& field : part->header().fields()) {
            std::string line(field.name());
            line.append(": ").append(field.value());
            log.LogData("header", line);
        }
    }
    std::string name = attachmentFilename(*part, log);
    log.LogData("filename", name);
    out = std::move(name);
    return !out.empty();
}

bool ClsEmail::GetAttachmentFilename(int index, std::string& out) {
    MethodFrame call(*this, "GetAttachmentFilename");
    return call.finish(getAttachmentFilename(index, out, call.log()));
}

bool ClsEmail::GetAttachmentContentType(int index, std::string& out) {
    MethodFrame call(*this, "GetAttachmentContentType");
    if (!checkTree(call.log())) return false;
    Email2* part = findAttachment(index, call.log());
    if (!part) return false;
    out = part->getContentType();
    return true;
}

bool ClsEmail::GetAttachmentContentID(int index, std::string& out) {
    MethodFrame call(*this, "GetAttachmentContentID");
    if (!checkTree(call.log())) return false;
    Email2* part = findAttachment(index, call.log());
    if (!part) return false;
    out.assign(part->bareContentId());
    return true;
}

bool ClsEmail::GetAttachmentHeader(int index, Text name, std::string& out) {
    MethodFrame call(*this, "GetAttachmentHeader");
    if (!checkTree(call.log())) return false;
    Email2* part = findAttachment(index, call.log());
    if (!part) return false;
    out.assign(part->headerValue(name));
    return !out.empty();
}

bool ClsEmail::GetAttachmentAttr(int index, Text fieldName, Text attrName, std::string& out) {
    return partAttr("GetAttachmentAttr", &ClsEmail::findAttachment, index, fieldName, attrName, out);
}

int ClsEmail::getAttachmentSize(int index, LogBase& log) {
    if (!root_) {
        log.LogError("This is an empty email object.");
        return -1;
    }
    Email2* part = findAttachment(index, log);
    if (!part) return -1;
    DataBuffer* body = findBodyData(*part);
    return body ? static_cast<int>(body->size()) : 0;
}

int ClsEmail::GetAttachmentSize(int index) {
    MethodFrame call(*this, "GetAttachmentSize");
    return getAttachmentSize(index, call.log());
}

Email2* ClsEmail::attachmentAt(int index, LogBase& log) {
    if (!root_) {
        log.LogError("This is an empty email object.");
        return nullptr;
    }
    log.LogDataLong("index", index);
    return findAttachment(index, log);
}

const DataBuffer* ClsEmail::attachmentContent(Email2& part, DataBuffer& decoded, LogBase& log) {
    const DataBuffer* body = findBodyData(part);
    if (!body) return nullptr;
    if (!equalsIgnoreCase(part.getTransferEncoding(), "uuencode") || body->size() <= 6 ||
        !body->text().starts_with("begin ")) {
        return body;
    }
    auto block = Uu::decode(body->text(), true);
    if (!block) {
        log.LogError("UU decoding of email body failed.");
        return nullptr;
    }
    log.LogInfo("Successfully UU decoded email body.");
    decoded = std::move(block->data);
    return &decoded;
}

bool ClsEmail::getAttachmentData(int index, DataBuffer& out, std::string& contentType, LogBase& log) {
    out.clear();
    contentType.clear();
    Email2* part = attachmentAt(index, log);
    if (!part) return false;
    contentType = part->getContentType();
    DataBuffer decoded;
    const DataBuffer* bytes = attachmentContent(*part, decoded, log);
    if (!bytes) return false;
    log.LogDataLong("numBytes", bytes->size());
    out.append(bytes->view());
    return true;
}

bool ClsEmail::GetAttachmentData(int index, DataBuffer& out) {
    MethodFrame call(*this, "GetAttachmentData");
    if (!checkTree(call.log())) return call.finish(false);
    std::string type;
    return call.finish(getAttachmentData(index, out, type, call.log()));
}

bool ClsEmail::GetAttachmentBd(int index, ClsBinData& bd) {
    MethodFrame call(*this, "GetAttachmentBd");
    DataBuffer bytes;
    std::string type;
    if (!getAttachmentData(index, bytes, type, call.log())) return call.finish(false);
    bd.data = std::move(bytes);
    return call.finish(true);
}

bool ClsEmail::getAttachmentString(int index, Text charset, bool crlf, std::string& out, LogBase& log) {
    out.clear();
    int codePage = charsetNameToCodePage(charset);
    if (codePage == 0) {
        log.LogError("Unrecognized charset, assuming utf-8.");
        codePage = kCodePageUtf8;
    }
    DataBuffer bytes;
    std::string type;
    if (!getAttachmentData(index, bytes, type, log)) return false;
    log.LogDataLong("codePage", codePage);

    bool utf8Path = false;
    if (auto detected = detectBomCodePage(bytes.view()); detected || isUtf16LeAscii(bytes.view())) {
        codePage = detected ? *detected : kCodePageUtf16Le;
        log.LogDataLong("detectedCodePage", codePage);
        utf8Path = codePage == kCodePageUtf8;
    } else if (codePage == kCodePageUtf16Le || codePage == kCodePageUtf16Be) {
        if (!hasZeroByte(bytes.view()) && bytes.size() > 32) {
            log.LogInfo("text has no nulls, unlikely to be utf-16LE/BE");
            utf8Path = true;
        }
    } else if (codePage == kCodePageUtf8 || looksUtf8(bytes.view())) {
        utf8Path = true;
    }

    std::string text;
    if (!utf8Path) {
        if (!bytesToText(codePage, bytes.view(), text, log)) {
            log.LogError("charset conversion to utf-8 was not perfect.");
        }
    } else if (bytes.text().starts_with("\xEF\xBB\xBF") || looksUtf8(bytes.view())) {
        text.assign(bytes.text());
    } else {
        log.LogError("Not valid utf-8.");
        static constexpr int kFallbacks[] = {1252, 1250, 1251, 1254, 1255, 1253, 932, 1200, 1201};
        bool converted = false;
        for (const int fallback : kFallbacks) {
            std::string attempt;
            LogNull quiet;
            if (bytesToText(fallback, bytes.view(), attempt, quiet)) {
                text = std::move(attempt);
                converted = true;
                break;
            }
        }
        if (!converted) text.assign(bytes.text());
    }
    const std::string_view result = withoutUtf8Bom(text);
    out = crlf ? withCrLf(result) : std::string(result);
    return true;
}

bool ClsEmail::GetAttachmentString(int index, Text charset, std::string& out) {
    MethodFrame call(*this, "GetAttachmentString");
    call.log().LogData("charset", charset);
    return call.finish(getAttachmentString(index, charset, false, out, call.log()));
}

bool ClsEmail::GetAttachmentStringCrLf(int index, Text charset, std::string& out) {
    MethodFrame call(*this, "GetAttachmentStringCrLf");
    call.log().LogData("charset", charset);
    return call.finish(getAttachmentString(index, charset, true, out, call.log()));
}

// Changing

bool ClsEmail::SetAttachmentCharset(int index, Text charset) {
    MethodFrame call(*this, "SetAttachmentCharset");
    if (!checkTree(call.log())) return false;
    Email2* part = findAttachment(index, call.log());
    if (!part) return false;
    part->attachmentCodePage = _vnCharset(charset).getCodePage();
    return true;
}

bool ClsEmail::SetAttachmentFilename(int index, Text filename) {
    MethodFrame call(*this, "SetAttachmentFilename");
    LogBase& log = call.log();
    if (!checkTree(log)) return false;
    Email2* part = findAttachment(index, log);
    if (!part) return false;
    log.LogData("filename", filename);
    part->setFilename(filename, log);
    if (!part->getName().empty()) part->setName(filename, log);
    return true;
}

bool ClsEmail::SetAttachmentDisposition(int index, Text disposition) {
    MethodFrame call(*this, "SetAttachmentDisposition");
    LogBase& log = call.log();
    if (!checkTree(log)) return false;
    log.LogDataLong("index", index);
    log.LogData("disposition", disposition);
    Email2* part = findAttachment(index, log);
    if (!part) return false;
    part->setDispositionKeepFilename(disposition, log);
    return true;
}

void ClsEmail::RemoveAttachmentPaths() {
    LogNull quiet;
    if (root_) stripAttachmentPaths(*root_, quiet);
}

}  // namespace vantrel
