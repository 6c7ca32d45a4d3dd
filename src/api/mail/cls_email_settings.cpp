// Email: flags kept in internal header fields, charsets, replace patterns, the body language and the global keys.
#include <algorithm>

#include "api/mail/cls_email.h"
#include "api/text/cls_string_array.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_attachments.h"
#include "mail/email/email_bodies.h"
#include "mail/email/email_envelope.h"
#include "text/charset/cls_encode.h"
#include "text/charset/unicode_info.h"
#include "text/html/html_links.h"
#include "text/html/html_tags.h"

namespace vantrel {
namespace {

constexpr std::string_view kReturnReceipt = "VNX-ReturnReceipt";
constexpr std::string_view kDistList = "VNX-FileDistList";

using Script = UnicodeInfo::Script;

struct ScriptCounts {
    explicit ScriptCounts(std::string_view text) : info(text) {}
    size_t operator[](Script script) const { return info.getCountAt(script); }
    UnicodeInfo info;
};

struct CharsetRow {
    bool (*test)(std::string_view charset);
    std::string_view language;
    Script script;
};

constexpr CharsetRow kCharsetRows[] = {
    {[](std::string_view c) { return c == "windows-1251" || c == "iso-8859-5" || c.starts_with("koi"); }, "russian",
     Script::cyrillic},
    {[](std::string_view c) { return c == "windows-1253" || c == "iso-8859-7"; }, "greek", Script::greek},
    {[](std::string_view c) { return c == "windows-1255" || c == "iso-8859-8"; }, "hebrew", Script::hebrew},
    {[](std::string_view c) { return c == "windows-1256" || c == "iso-8859-6"; }, "arabic", Script::arabic},
    {[](std::string_view c) { return c == "windows-874"; }, "thai", Script::thai},
    {[](std::string_view c) { return c.ends_with("jis") || c.ends_with("jp"); }, "japanese", Script::japanese},
    {[](std::string_view c) { return c.starts_with("ks-c") || c.ends_with("-kr"); }, "korean", Script::korean},
    {[](std::string_view c) { return c == "big5" || c.starts_with("gb") || c.ends_with("-cn"); }, "chinese",
     Script::chinese},
};

struct ScanRow {
    Script script;
    std::string_view language;
};

// The order in which the scans look: the first count above the threshold decides.
constexpr ScanRow kScanRows[] = {
    {Script::vietnamese, "vietnamese"}, {Script::cyrillic, "russian"}, {Script::centralEuropean, "central"},
    {Script::japanese, "japanese"},     {Script::arabic, "arabic"},    {Script::hebrew, "hebrew"},
    {Script::greek, "greek"},           {Script::korean, "korean"},    {Script::thai, "thai"},
    {Script::chinese, "chinese"},
};

constexpr std::string_view kIndicNames[] = {"devanagari", "bengali", "gurmukhi", "gujarati",  "oriya",
                                            "tamil",      "teluga",  "kannada",  "malayalam", "sinhala",
                                            "lao",        "tibetan", "myanmar"};

/// One threshold of a scan; `vietnameseLimit` decides between Central European and Vietnamese.
std::string_view scanAt(const ScriptCounts& counts, size_t threshold, size_t vietnameseLimit, int& rule) {
    for (size_t i = 0; i < std::size(kScanRows); ++i) {
        if (counts[kScanRows[i].script] <= threshold) continue;
        rule = static_cast<int>(i);
        if (kScanRows[i].script == Script::centralEuropean) {
            return counts[Script::vietnamese] <= vietnameseLimit ? "central" : "vietnamese";
        }
        return kScanRows[i].language;
    }
    return {};
}

std::string_view otherScripts(const ScriptCounts& counts) {
    for (size_t i = 0; i < std::size(kIndicNames); ++i) {
        if (counts[static_cast<Script>(static_cast<int>(Script::devanagari) + static_cast<int>(i))] >= 1) {
            return kIndicNames[i];
        }
    }
    return counts[Script::georgian] >= 1 ? "georgian" : std::string_view();
}

void removeAnyOf(std::string& text, std::string_view bytes) {
    std::erase_if(text, [bytes](char c) { return containsChar(bytes, c); });
}

/// Byte-wise lower case, which also folds the second byte of many accented UTF-8 letters.
std::string foldCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF)) c = static_cast<char>(byte + 0x20);
    }
    return out;
}

std::string encodeKey(std::string_view text, bool fold, std::string_view encoding, LogBase& log) {
    DataBuffer digest;
    _vnHash::doHash(asBytes(text), HashId::Md5, digest);
    if (fold && digest.size() == 16) {
        for (size_t i = 0; i < 8; ++i) digest[i] ^= digest[i + 8];
        digest.resize(8);
    }
    std::string out;
    _clsEncode(encoding).encodeBinary(digest.view(), out, false, log);
    return out;
}

}  // namespace

// Internal header fields

bool ClsEmail::get_ReturnReceipt() const {
    if (!root_) return false;
    if (root_->headerValue(kReturnReceipt) == "YES") return true;
    return !root_->headerValue("Disposition-Notification-To").empty();
}

void ClsEmail::put_ReturnReceipt(bool on) {
    if (!root_) return;
    LogNull quiet;
    if (on) {
        root_->setHeaderField(kReturnReceipt, "YES", quiet);
    } else {
        root_->removeHeaderField(kReturnReceipt);
        root_->removeHeaderField("Disposition-Notification-To");
    }
}

std::string ClsEmail::get_FileDistList() const {
    return root_ ? std::string(root_->headerValue(kDistList)) : std::string();
}

void ClsEmail::put_FileDistList(Text path) {
    if (!root_) return;
    LogNull quiet;
    const std::string_view value = trimmed(path);
    if (value.empty()) {
        root_->removeHeaderField(kDistList);
    } else {
        root_->setHeaderField(kDistList, value, quiet);
    }
}

// Charsets and switches

std::string ClsEmail::get_Charset() const {
    return root_ ? std::string(root_->getCharsetName()) : std::string();
}

void ClsEmail::put_Charset(Text charset) {
    MethodFrame call(*this, "put_Charset", MethodFrame::Header::None);
    if (!root_ || !root_->common()) return;
    const int before = root_->getCharsetCodePage();
    root_->common()->charset.setByName(charset);
    const int after = root_->getCharsetCodePage();
    if (after != before && after != 0) refreshHtmlMetaCharset(*root_, call.log());
}

std::string ClsEmail::get_PreferredCharset() const {
    return root_ && root_->common() ? root_->common()->preferredCharset : std::string();
}

void ClsEmail::put_PreferredCharset(Text charset) {
    if (root_ && root_->common()) root_->common()->preferredCharset = charset;
}

bool ClsEmail::get_OverwriteExisting() const {
    if (!root_) return false;
    return !root_->common() || root_->common()->overwriteExisting;
}

void ClsEmail::put_OverwriteExisting(bool on) {
    if (root_ && root_->common()) root_->common()->overwriteExisting = on;
}

int ClsEmail::get_NumAttachments() {
    MethodFrame call(*this, "NumAttachments", MethodFrame::Header::None);
    return root_ ? static_cast<int>(collectAttachments(*root_, call.log()).size()) : 0;
}

int ClsEmail::get_NumAlternatives() {
    return root_ ? static_cast<int>(collectAlternatives(*root_).size()) : 0;
}

// Replace patterns

int ClsEmail::findReplacePattern(Text pattern) const {
    for (size_t i = 0; i < replacePatterns_.size(); ++i) {
        if (replacePatterns_[i].first == pattern) return static_cast<int>(i);
    }
    return -1;
}

bool ClsEmail::SetReplacePattern(Text pattern, Text replacement) {
    MethodFrame call(*this, "SetReplacePattern");
    call.log().LogData("pattern", pattern);
    call.log().LogData("replace_string", replacement);
    if (pattern.empty()) {
        call.log().LogError("Pattern is empty");
        return call.finish(false);
    }
    if (const int existing = findReplacePattern(pattern); existing >= 0) {
        replacePatterns_.erase(replacePatterns_.begin() + existing);
    }
    replacePatterns_.emplace_back(std::string(pattern), std::string(replacement));
    return call.finish(true);
}

bool ClsEmail::replacePatternAt(std::string_view method, int index, std::string& out) {
    MethodFrame call(*this, method);
    if (index < 0 || static_cast<size_t>(index) >= replacePatterns_.size()) {
        call.log().LogError("No pattern at the specified index");
        call.log().LogDataLong("index", index);
        return call.finish(false);
    }
    out = replacePatterns_[static_cast<size_t>(index)].first;
    return call.finish(true);
}

bool ClsEmail::GetReplaceString2(Text pattern, std::string& out) {
    MethodFrame call(*this, "GetReplaceString2");
    if (pattern.empty()) {
        call.log().LogError("Pattern is empty");
        return call.finish(false);
    }
    const int index = findReplacePattern(pattern);
    if (index < 0) {
        call.log().LogError("Pattern not found");
        call.log().LogData("pattern", pattern);
        return call.finish(false);
    }
    out = replacePatterns_[static_cast<size_t>(index)].second;
    return call.finish(true);
}

bool ClsEmail::IsMultipartReport() {
    return root_ && equalsIgnoreCase(root_->getContentType(), "multipart/report");
}

// Language

void ClsEmail::collectLanguageText(std::string& subject, std::string& body, LogBase& log) {
    subject.assign(root_->headerValue("Subject"));
    removeAnyOf(subject, " :./;-,");
    DataBuffer plain;
    if (getPlainTextBody(*root_, plain)) body.append(plain.text());
    std::string html;
    if (getHtmlBodyText(html, log)) {
        _vnHtmlHelp::stripTags(html);
        body += html;
    }
    removeAnyOf(body, "\t\r \n:./;-,");
}

std::string ClsEmail::get_Language() {
    MethodFrame call(*this, "Language");
    LogBase& log = call.log();
    if (!root_) return "unknown";
    std::string charset = lowerAscii(root_->getCharsetName());
    replaceChar(charset, '_', '-');
    log.LogData("charset", charset);
    if (charset == "windows-1252" || charset == "iso-8859-1" || charset == "us-ascii") return "latin1";

    std::string subjectText, bodyText;
    {
        LogNull quiet;
        collectLanguageText(subjectText, bodyText, quiet);
    }
    const ScriptCounts s(subjectText);
    const ScriptCounts b(bodyText);
    const auto decide = [&log](int rule, std::string_view language) {
        log.LogDataLong("returnPoint", rule);
        return std::string(language);
    };

    std::string result;
    if (charset == "windows-1250" || charset == "iso-8859-2") {
        result = "central";
        if (s[Script::centralEuropean] >= 1) return decide(1, result);
        if (b[Script::centralEuropean] >= 1) return decide(2, result);
    } else if (charset == "windows-1254" || charset == "iso-8859-9") {
        return decide(3, "turkish");
    } else if (charset == "windows-1257" || charset == "iso-8859-4") {
        return decide(4, "baltic");
    } else if (charset == "windows-1258") {
        return decide(5, "vietnamese");
    } else {
        const size_t latin = b[Script::latin1];
        for (size_t i = 0; i < std::size(kCharsetRows); ++i) {
            const CharsetRow& row = kCharsetRows[i];
            if (!row.test(charset)) continue;
            result = row.language;
            const int rule = 6 + 2 * static_cast<int>(i);
            if (s[row.script] >= 1) return decide(rule, result);
            if (2 * b[row.script] > latin) return decide(rule + 1, result);
        }
    }

    int rule = 0;
    for (int threshold = 25; threshold >= 0; --threshold) {
        const std::string_view found = scanAt(s, static_cast<size_t>(threshold), 1, rule);
        if (!found.empty()) return decide(rule == 0 ? 220 : 21 + rule, found);
    }
    if (const std::string_view found = otherScripts(s); !found.empty()) return decide(300, found);
    for (int threshold = 250; threshold >= 0; threshold -= 10) {
        const std::string_view found = scanAt(b, static_cast<size_t>(threshold), 10, rule);
        if (!found.empty()) return decide(rule == 0 ? 310 : 30 + rule, found);
    }
    if (const std::string_view found = otherScripts(b); !found.empty()) return decide(400, found);
    return decide(40, "latin1");
}

// Global keys

bool ClsEmail::ComputeGlobalKey(Text encoding, bool fold, std::string& out) {
    MethodFrame call(*this, "ComputeGlobalKey");
    std::string text;
    if (root_) {
        for (const std::string_view name : {"Message-ID", "Subject", "From", "Date", "To"}) {
            text.append(root_->headerValue(name));
        }
    }
    std::erase(text, '|');
    out = encodeKey(text, fold, encoding, call.log());
    return call.finish(true);
}

bool ClsEmail::ComputeGlobalKey2(Text encoding, bool fold, std::string& out) {
    MethodFrame call(*this, "ComputeGlobalKey2");
    LogBase& log = call.log();
    log.LogDataBool("bFold", fold);
    std::string text;
    if (root_) {
        text.append(root_->headerValue("Message-ID")).append("\r\n");
        std::string subject(trimmed(root_->headerValue("Subject")));
        replaceAnyOf(subject, "\r\n\t", ' ');
        while (replaceAllOccurances(subject, "  ", " ") != 0) {
        }
        text.append(subject).append("\r\n");
        text.append(foldCase(root_->getFromAddress())).append("\r\n");
        text.append(trimmed(root_->headerValue("Date"))).append("\r\n");
        std::vector<std::string> recipients;
        getAllRecipientAddresses(*root_, RecipientKind::to, recipients, {}, log);
        getAllRecipientAddresses(*root_, RecipientKind::cc, recipients, {}, log);
        for (std::string& each : recipients) each = foldCase(each);
        std::sort(recipients.begin(), recipients.end());
        for (size_t i = 0; i < recipients.size(); ++i) {
            if (i != 0) text += ',';
            text += recipients[i];
        }
    }
    log.LogData("dataToHash", text);
    out = encodeKey(text, fold, encoding, log);
    return call.finish(true);
}

// Repairs and clean-ups

bool ClsEmail::ApplyFixups(Text fixups) {
    MethodFrame call(*this, "ApplyFixups");
    if (!checkTree(call.log())) return call.finish(false);
    if (containsSubstringNoCase(fixups, "FixRelated")) {
        call.log().LogInfo("Applying fixup: FixRelated");
        fixRelated(*root_, call.log());
    }
    return call.finish(true);
}

void ClsEmail::UnSpamify() {
    MethodFrame call(*this, "UnSpamify");
    if (!root_) return;
    std::string html;
    {
        LogNull quiet;
        if (!getHtmlBodyText(html, quiet)) return;
    }
    _vnHtml page;
    page.setHtml(html);
    page.decodeAnchorTags();
    DataBuffer body;
    body.append(page.html);
    std::string type = "text/html";
    setBody(*root_, std::move(body), true, type, nullptr, call.log());
}

Ref<ClsStringArray> ClsEmail::GetLinkedDomains() {
    MethodFrame call(*this, "GetLinkedDomains");
    auto domains = makeRef<ClsStringArray>();
    domains->Unique = true;
    if (!root_) return call.finish(std::move(domains));
    const auto scan = [&domains](std::string_view text) {
        _vnHtml page;
        page.setHtml(text);
        page.decodeAnchorTags();
        for (const std::string& host : page.collectLinkHosts()) domains->appendUtf8(host);
    };
    DataBuffer text;
    for (const std::string_view type : {"text/plain", "text/html"}) {
        const int index = indexOfAlternative(*root_, type);
        if (index < 0) continue;
        text.clear();
        getBodyData(*getAlternative(*root_, static_cast<size_t>(index)), text);
        scan(text.text());
    }
    text.clear();
    getBodyData(*root_, text);
    scan(text.text());
    return call.finish(std::move(domains));
}

}  // namespace vantrel
