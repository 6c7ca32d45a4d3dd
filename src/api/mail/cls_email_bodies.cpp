// Email: the text and binary bodies and the alternative bodies, and RFC 2047 words.
#include "api/mail/cls_email.h"
#include "api/text/cls_bin_data.h"
#include "core/ascii.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_bodies.h"
#include "text/charset/code_pages.h"
#include "text/charset/header_words.h"
#include "text/charset/text_conversion.h"
#include "text/html/html_charset.h"

namespace vantrel {
namespace {

constexpr std::string_view kPlain = "text/plain";
constexpr std::string_view kHtml = "text/html";

void appendNulsAsSpaces(ByteView bytes, std::string& out) {
    const size_t start = out.size();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '\0') out[i] = ' ';
    }
}

void appendWalkedBody(const Email2& node, std::string& out) {
    DataBuffer body;
    getBodyData(node, body);
    appendNulsAsSpaces(body.view(), out);
}

Email2* firstAlternativeOfType(Email2& root, std::string_view type, int* index = nullptr) {
    const int found = indexOfAlternative(root, type);
    if (index) *index = found;
    return found < 0 ? nullptr : getAlternative(root, static_cast<size_t>(found));
}

}  // namespace

// Internal lookups

bool ClsEmail::getTextBodyByContentType(Text contentType, std::string& out, LogBase& log) {
    if (!root_) {
        log.LogError("This is an empty email object.");
        return false;
    }
    Email2& root = *root_;
    const size_t start = out.size();
    const auto found = [&](std::string_view line) {
        log.LogInfo(line);
        toCRLF(out);
        return true;
    };
    bool tryMixed = true;
    if (root.isMultipartReport()) {
        log.LogInfo("This is a multipart/report email.");
        if (Email2* first = root.getPart(0)) {
            appendWalkedBody(*first, out);
            return found("Found text body (1)");
        }
        log.LogInfo("No sub-part found.");
    } else if (!root.isMultipartAlternative()) {
        const std::string& type = root.getContentType();
        log.LogData("contentType", type);
        if (type.empty() || equalsIgnoreCase(type, contentType)) {
            appendWalkedBody(root, out);
            return found("Found text body (2)");
        }
    }
    if (tryMixed && root.isMultipartMixed() && root.getPart(0)) {
        const Email2& first = *root.getPart(0);
        log.LogData("contentType2", first.getContentType());
        if (first.getContentType().empty() || equalsIgnoreCase(first.getContentType(), contentType)) {
            appendWalkedBody(first, out);
            if (equalsIgnoreCase(first.getContentType(), kPlain)) {
                for (size_t i = 1; i < root.getNumParts(); ++i) {
                    const Email2& part = *root.getPart(i);
                    if (!equalsIgnoreCase(part.getContentType(), contentType) || isEmailAttachment(part, true, log)) {
                        continue;
                    }
                    out.append("\r\n");
                    appendWalkedBody(part, out);
                }
            }
            return found("Found text body (3)");
        }
    }
    int index = -1;
    if (Email2* alternative = firstAlternativeOfType(root, contentType, &index)) {
        log.LogDataLong("altBodyIndex", index);
        appendNulsAsSpaces(alternative->body().view(), out);
        return found("Found text body (4)");
    }
    if (root.isMultipartMixed() && root.getPart(0) && root.getPart(0)->isMultipartReport() &&
        root.getPart(0)->getPart(0)) {
        log.LogInfo("This is a multipart/report email..");
        appendWalkedBody(*root.getPart(0)->getPart(0), out);
        return found("Found text body (5)");
    }
    out.resize(start);
    log.LogInfo("Did not find alternative based on content-type");
    log.LogData("ContentType", contentType);
    return false;
}

bool ClsEmail::getHtmlBodyText(std::string& out, LogBase& log) {
    if (!root_) return false;
    if (!root_->isMultipartAlternative() && equalsIgnoreCase(root_->getContentType(), kHtml)) {
        log.LogInfo("This is an HTML-only email.  It is not multipart/alternative.");
        appendWalkedBody(*root_, out);
        toCRLF(out);
        return true;
    }
    int index = -1;
    Email2* html = firstAlternativeOfType(*root_, kHtml, &index);
    if (!html) {
        log.LogInfo("No HTML alternative.");
        return false;
    }
    if (log.verbose()) log.LogDataLong("HtmlAlternativeIndex", index);
    out.append(html->body().text());
    if (log.verbose()) log.LogDataLong("HtmlSize", html->body().size());
    toCRLF(out);
    return true;
}

bool ClsEmail::getPlainTextBodyInCharset(Text charset, DataBuffer& out, LogBase& log) {
    out.clear();
    if (!root_) return false;
    std::string body;
    bool found = false;
    if (root_->isMultipartReport() && root_->getPart(0)) {
        appendWalkedBody(*root_->getPart(0), body);
        found = true;
    } else if (!root_->isMultipartAlternative()) {
        log.LogData("content-type", root_->getContentType());
        if (root_->getContentType().empty() || equalsIgnoreCase(root_->getContentType(), kPlain)) {
            appendWalkedBody(*root_, body);
            found = true;
        }
    }
    if (!found) {
        Email2* plain = firstAlternativeOfType(*root_, kPlain);
        if (!plain) {
            log.LogError("No plain-text body found. (2)");
            return false;
        }
        body.assign(plain->body().text());
    }
    const int codePage = charsetNameToCodePage(charset);
    if (codePage == 0 || codePage == kCodePageUtf8) {
        out.append(body);
    } else {
        getConvertedCp(body, codePage, out);
    }
    return true;
}

void ClsEmail::getHtmlOrMainBody(std::string& out, LogBase& log) {
    if (getHtmlBodyText(out, log) || !root_) return;
    appendWalkedBody(*root_, out);
}

bool ClsEmail::setMbTextBody(Text charset, ByteView body, Text contentType, LogBase& log) {
    LogContextExitor context(log, "setMbTextBody");
    if (!root_) return false;
    log.LogData("incomingCharset", charset);
    DataBuffer utf8;
    if (charset != "utf-8") {
        std::string text;
        bytesToTextByCharsetName(charset, body, text, log);
        if (text.empty() && body.size() > 4) {
            log.LogError("Failed to convert to internal utf-8 representation.");
            return false;
        }
        utf8.append(text);
    } else {
        utf8.append(body);
    }
    chooseCharsetIfNecessary(*root_, utf8.text(), log);
    std::string type(contentType);
    return setBody(*root_, std::move(utf8), true, type, nullptr, log);
}

void ClsEmail::setHtmlBodyUtf8(Text html, LogBase& log) {
    if (!root_) return;
    if (hasBodyOfType(*root_, kPlain)) moveMtMixedPlainTextToAlt(*root_, log);
    setMbTextBody("utf-8", asBytes(html), kHtml, log);
}

// Reading bodies

std::string ClsEmail::get_Body() {
    MethodFrame call(*this, "Body", MethodFrame::Header::None);
    LogBase& log = call.log();
    std::string out;
    if (!root_) return out;
    if (getHtmlBodyText(out, log)) return out;
    out.clear();
    if (getTextBodyByContentType(kPlain, out, log) && !out.empty()) return out;
    out.clear();
    appendWalkedBody(*root_, out);
    return out;
}

bool ClsEmail::GetPlainTextBody(std::string& out) {
    MethodFrame call(*this, "GetPlainTextBody");
    std::string text;
    if (!getTextBodyByContentType(kPlain, text, call.log())) return call.finish(false);
    out = std::move(text);
    return call.finish(true);
}

bool ClsEmail::GetHtmlBody(std::string& out) {
    MethodFrame call(*this, "GetHtmlBody");
    std::string text;
    if (!getHtmlBodyText(text, call.log())) return call.finish(false);
    out = std::move(text);
    return call.finish(true);
}

bool ClsEmail::GetAlternativeBodyByContentType(Text contentType, std::string& out) {
    MethodFrame call(*this, "GetAlternativeBodyByContentType");
    std::string text;
    const bool found = getTextBodyByContentType(contentType, text, call.log());
    if (!text.empty()) out = std::move(text);
    return call.finish(found);
}

bool ClsEmail::GetAlternativeBody(int index, std::string& out) {
    MethodFrame call(*this, "GetAlternativeBody");
    if (!checkTree(call.log())) return call.finish(false);
    Email2* alternative = index < 0 ? nullptr : getAlternative(*root_, static_cast<size_t>(index));
    if (!alternative) return call.finish(false);
    out.assign(alternative->body().text());
    toCRLF(out);
    return call.finish(true);
}

bool ClsEmail::GetAlternativeBodyBd(int index, ClsBinData& bd) {
    MethodFrame call(*this, "GetAlternativeBodyBd");
    if (!checkTree(call.log())) return call.finish(false);
    Email2* alternative = index < 0 ? nullptr : getAlternative(*root_, static_cast<size_t>(index));
    if (!alternative) return call.finish(false);
    bd.data.append(alternative->body().view());
    return call.finish(true);
}

bool ClsEmail::GetAlternativeContentType(int index, std::string& out) {
    MethodFrame call(*this, "GetAlternativeContentType");
    if (!checkTree(call.log())) return call.finish(false);
    Email2* alternative = index < 0 ? nullptr : getAlternative(*root_, static_cast<size_t>(index));
    if (!alternative) return call.finish(false);
    out = alternative->getContentType();
    return call.finish(true);
}

bool ClsEmail::HasPlainTextBody() {
    MethodFrame call(*this, "HasPlainTextBody");
    if (!root_) return false;
    bool has = false;
    bool decided = false;
    if (root_->isMultipartReport()) {
        call.log().LogInfo("This is a multipart/report email.");
        if (root_->getPart(0)) has = decided = true;
    }
    if (!decided) {
        if (!root_->isMultipartAlternative() &&
            (root_->getContentType().empty() || equalsIgnoreCase(root_->getContentType(), kPlain))) {
            has = true;
        } else {
            has = indexOfAlternative(*root_, kPlain) >= 0;
        }
    }
    call.log().LogDataLong("hasPlainTextBody", has ? 1 : 0);
    return has;
}

bool ClsEmail::HasHtmlBody() {
    MethodFrame call(*this, "HasHtmlBody");
    if (!root_) return false;
    const bool has = indexOfAlternative(*root_, kHtml) >= 0;
    call.log().LogDataLong("hasHtmlBody", has ? 1 : 0);
    return has;
}

bool ClsEmail::GetMbPlainTextBody(Text charset, DataBuffer& out) {
    MethodFrame call(*this, "GetMbPlainTextBody");
    return getPlainTextBodyInCharset(charset, out, call.log());
}

bool ClsEmail::GetMbHtmlBody(Text charset, DataBuffer& out) {
    MethodFrame call(*this, "GetMbHtmlBody");
    LogBase& log = call.log();
    out.clear();
    if (!root_) return false;
    const std::string name = lowerAscii(trimmed(charset));
    std::string html;
    const bool single = !root_->isMultipartAlternative() && equalsIgnoreCase(root_->getContentType(), kHtml);
    if (single) {
        appendWalkedBody(*root_, html);
    } else {
        Email2* part = firstAlternativeOfType(*root_, kHtml);
        if (!part) return call.finish(false);
        html.assign(part->body().text());
    }
    if (name != "utf-8") {
        DataBuffer converted;
        getConvertedName(html, name, false, converted);
        html.assign(converted.text());
    }
    if (!equalsIgnoreCase(_vnHtmlHelp::getCharset(html), name)) {
        _vnHtmlHelp::removeCharsetMetaTags(html);
        _vnHtmlHelp::addCharsetMetaTag(html, name, log);
    }
    out.append(html);
    return single ? true : call.finish(true);
}

int ClsEmail::GetNumPartsOfType(Text contentType, bool inlineOnly, bool excludeAttachments) {
    MethodFrame call(*this, "GetNumPartsOfType");
    if (!root_) return 0;
    size_t count = 0;
    getNthPartOfType(*root_, 99999, contentType, inlineOnly, excludeAttachments, count);
    return static_cast<int>(count);
}

bool ClsEmail::GetNthTextPartOfType(int index, Text contentType, bool inlineOnly, bool excludeAttachments,
                                    std::string& out) {
    MethodFrame call(*this, "GetNthTextPartOfType");
    if (!root_ || index < 0) return false;
    size_t count = 0;
    Email2* part =
        getNthPartOfType(*root_, static_cast<size_t>(index), contentType, inlineOnly, excludeAttachments, count);
    if (!part) return false;
    out.assign(part->body().text());
    return true;
}

bool ClsEmail::GetNthBinaryPartOfType(int index, Text contentType, bool inlineOnly, bool excludeAttachments,
                                      DataBuffer& out) {
    MethodFrame call(*this, "GetNthBinaryPartOfType");
    if (!root_ || index < 0) return false;
    size_t count = 0;
    Email2* part =
        getNthPartOfType(*root_, static_cast<size_t>(index), contentType, inlineOnly, excludeAttachments, count);
    if (!part) return false;
    out.append(part->body().view());
    return true;
}

// Setting bodies

void ClsEmail::put_Body(Text text) {
    MethodFrame call(*this, "Body", MethodFrame::Header::None);
    LogBase& log = call.log();
    if (!root_) return;
    std::string type = root_->getContentType();
    if (!beginsWithIgnoreCase(type, "text/")) type = kPlain;
    if (!equalsIgnoreCase(type, kHtml) &&
        (containsSubstringNoCase(text, "<html>") || containsSubstringNoCase(text, "<body>"))) {
        type = kHtml;
    }
    const std::string charset(root_->getCharsetName());
    setMbTextBody("utf-8", asBytes(text), type, log);
    if (!charset.empty() && root_->common()) root_->common()->charset.setByName(charset);
}

void ClsEmail::AppendToBody(Text text) {
    std::string body = get_Body();
    body.append(text);
    put_Body(body);
}

void ClsEmail::SetTextBody(Text body, Text contentType) {
    MethodFrame call(*this, "SetTextBody");
    LogBase& log = call.log();
    log.LogData("contentType", contentType);
    std::string type(trimmed(contentType));
    if (type.empty()) {
        type = kPlain;
        log.LogInfo("Using default text/plain content-type.");
    }
    chopAtFirstChar(type, ';');
    type = std::string(trimmed(type));
    if (equalsIgnoreCase(type, kHtml)) type = kHtml;
    setMbTextBody("utf-8", asBytes(body), type, log);
}

void ClsEmail::SetHtmlBody(Text html) {
    MethodFrame call(*this, "SetHtmlBody");
    setHtmlBodyUtf8(html, call.log());
}

bool ClsEmail::SetMbPlainTextBody(Text charset, ByteView body) {
    MethodFrame call(*this, "SetMbPlainTextBody");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(setMbTextBody(charset, body, kPlain, call.log()));
}

bool ClsEmail::SetMbHtmlBody(Text charset, ByteView body) {
    MethodFrame call(*this, "SetMbHtmlBody");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(setMbTextBody(charset, body, kHtml, call.log()));
}

bool ClsEmail::SetBinaryBody(ByteView data, Text contentType, Text disposition, Text filename) {
    MethodFrame call(*this, "SetBinaryBody");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    std::string type(contentType);
    Email2* placed = nullptr;
    const bool set = setBody(*root_, DataBuffer(data), false, type, &placed, log);
    if (placed && !disposition.empty()) placed->setDisposition(disposition, &filename, log);
    return call.finish(set);
}

void ClsEmail::SetEdifactBody(Text message, Text name, Text filename, Text charset) {
    MethodFrame call(*this, "SetEdifactBody");
    LogBase& log = call.log();
    if (!root_) {
        log.LogError("No internal email object.");
        return;
    }
    const _vnCharset target(charset);
    DataBuffer bytes;
    getConvertedCp(message, target.getCodePage(), bytes);
    root_->removeAllParts();
    root_->setBodyDb(std::move(bytes));
    root_->setTransferEncoding("base64", log);
    root_->setContentType("application/EDIFACT", name, {}, {}, target.getCodePage(), {}, {}, log);
    root_->setDisposition("attachment", &filename, log);
}

bool ClsEmail::AddPlainTextAlternativeBody(Text text) {
    MethodFrame call(*this, "AddPlainTextAlternativeBody");
    if (!checkTree(call.log())) return call.finish(false);
    std::string type(kPlain);
    return call.finish(addAlternativeBody(*root_, DataBuffer(asBytes(text)), true, type, nullptr, call.log()));
}

bool ClsEmail::AddHtmlAlternativeBody(Text html) {
    MethodFrame call(*this, "AddHtmlAlternativeBody");
    if (!checkTree(call.log())) return call.finish(false);
    if (hasBodyOfType(*root_, kPlain)) moveMtMixedPlainTextToAlt(*root_, call.log());
    std::string type(kHtml);
    return call.finish(addAlternativeBody(*root_, DataBuffer(asBytes(html)), true, type, nullptr, call.log()));
}

bool ClsEmail::AddiCalendarAlternativeBody(Text body, Text methodName) {
    MethodFrame call(*this, "AddiCalendarAlternativeBody");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    chooseCharsetIfNecessary(*root_, body, log);
    if (!root_->common()) return call.finish(false);
    Email2Ptr part =
        createCalendarPart(root_->common(), DataBuffer(asBytes(body)), methodName, root_->getCharsetCodePage(), log);
    return call.finish(replaceAlternativeOfType(*root_, std::move(part), "text/calendar", log));
}

void ClsEmail::RemovePlainTextAlternative() {
    MethodFrame call(*this, "RemovePlainTextAlternative");
    if (root_) removeAlternative(*root_, kPlain, call.log());
}

void ClsEmail::RemoveHtmlAlternative() {
    MethodFrame call(*this, "RemoveHtmlAlternative");
    if (root_) removeAlternative(*root_, kHtml, call.log());
}

// Encoded words

bool ClsEmail::encodeWord(ByteView bytes, Text charset, bool q, std::string& out) {
    const std::string_view name = charset.empty() ? std::string_view("utf-8") : charset;
    if (equalsIgnoreCase(name, "utf-8") && bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
        bytes[2] == 0xBF) {
        bytes = bytes.subspan(3);
    }
    if (bytes.empty()) return true;
    if (q) {
        encodeRfc2047Q(bytes, name, out, true);
    } else {
        encodeRfc2047B(bytes, name, out);
    }
    return true;
}

bool ClsEmail::QEncodeBytes(ByteView bytes, Text charset, std::string& out) {
    return encodeWord(bytes, charset, true, out);
}

bool ClsEmail::BEncodeBytes(ByteView bytes, Text charset, std::string& out) {
    return encodeWord(bytes, charset, false, out);
}

bool ClsEmail::QEncodeString(Text text, Text charset, std::string& out) {
    const int codePage = charsetNameToCodePage(charset);
    if (codePage == 0 || codePage == kCodePageUtf8) return encodeWord(asBytes(text), charset, true, out);
    DataBuffer bytes;
    getConvertedCp(text, codePage, bytes);
    return encodeWord(bytes.view(), charset, true, out);
}

bool ClsEmail::BEncodeString(Text text, Text charset, std::string& out) {
    const int codePage = charsetNameToCodePage(charset);
    if (codePage == 0 || codePage == kCodePageUtf8) return encodeWord(asBytes(text), charset, false, out);
    DataBuffer bytes;
    getConvertedCp(text, codePage, bytes);
    return encodeWord(bytes.view(), charset, false, out);
}

bool ClsEmail::GetFileContent(Text path, DataBuffer& out) {
    MethodFrame call(*this, "GetFileContent");
    return call.finish(loadFileUtf8(path, out, call.log()));
}

}  // namespace vantrel
