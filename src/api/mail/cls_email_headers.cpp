// Email: subject, sender, recipients, header fields and dates.
#include <atomic>

#include "api/mail/cls_email.h"
#include "api/text/cls_date_time.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "mail/email/email_bodies.h"
#include "mail/email/email_envelope.h"
#include "mail/email/email_writer.h"
#include "mime/mime_field.h"
#include "text/charset/header_words.h"
#include "text/charset/text_conversion.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kBounceField = "VNX-Bounce-Address";

/// A display name with a comma stays one address when it is quoted.
std::string quoteNameWithComma(std::string_view text) {
    const size_t angle = text.find('<');
    if (angle == std::string_view::npos || !containsChar(text, ',')) return std::string(text);
    std::string name(trimmed(text.substr(0, angle)));
    std::erase(name, '"');
    std::string out = "\"" + name + "\" ";
    out.append(text.substr(angle));
    return out;
}

int dayNumber(const VantrelSysTime& time) {
    return static_cast<int>(time.toOleDate(true) + (0.5 / 86400.0));
}

}  // namespace

// Internal operations

bool ClsEmail::getHeaderFieldUtf8(Text name, std::string& out) {
    LogNull quiet;
    return getHeaderFieldLogged(name, out, quiet);
}

bool ClsEmail::getHeaderFieldLogged(Text name, std::string& out, LogBase& log) {
    const std::string_view field = trimmed(name);
    if (field.empty()) {
        log.LogError("Field name is missing");
        return false;
    }
    if (!root_) {
        log.LogError("This is an empty email object.");
        return false;
    }
    const auto value = root_->header().getField(field);
    if (!value) {
        log.LogError("Header field does not exist");
        log.LogData("fieldName", field);
        return false;
    }
    out.append(*value);
    return true;
}

bool ClsEmail::addHeaderFieldUtf8(Text name, Text value, LogBase& log) {
    if (!root_) return false;
    setHeaderField(name, value, true, log);
    return true;
}

void ClsEmail::removeHeaderFieldUtf8(Text name) {
    if (root_) root_->removeHeaderField(name);
}

bool ClsEmail::hasHeaderField(Text name) const {
    return root_ && root_->header().hasField(name);
}

void ClsEmail::getUidl(std::string& out) const {
    if (root_) out.append(root_->headerValue("X-UIDL"));
}

bool ClsEmail::hasRecipient(Text address) const {
    if (!root_) return false;
    for (const RecipientKind kind : {RecipientKind::to, RecipientKind::cc, RecipientKind::bcc}) {
        for (const _vnEmailAddress& each : root_->recipients(kind)) {
            if (equalsIgnoreCase(each.address, address)) return true;
        }
    }
    return false;
}

bool ClsEmail::addBccLogged(Text name, Text address, LogBase& log) {
    if (!root_) return false;
    std::string_view display = trimmed(name);
    const std::string_view addr = trimmed(address);
    if (display == addr) display = {};
    checkCharsetFor(display, log);
    if (addr.empty()) {
        log.LogError("No Email Address was provided");
        return false;
    }
    return root_->addRecipient(RecipientKind::bcc, display, addr, log);
}

bool ClsEmail::getSmtpReversePath(std::string& out, LogBase& log) {
    if (!root_) return false;
    std::string path = vantrel::getSmtpReversePath(*root_, log);
    Email2::applyReplacePatterns(replacePatterns_, path);
    out.append(path);
    return true;
}

bool ClsEmail::getAllRecipients(std::vector<std::string>& out, LogBase& log) {
    if (!root_) return false;
    return getAllRecipientAddresses(*root_, out, replacePatterns_, log);
}

uint32_t ClsEmail::getEstimatedMimeSize() const {
    if (!root_ || !root_->common()) return 0;
    return static_cast<uint32_t>(uint64_t{root_->estimateSendSize()} * 3 / 2);
}

VantrelSysTime ClsEmail::get_EmailDate(LogBase& log) const {
    if (!root_) return VantrelSysTime::getCurrentGmt();
    if (log.verbose()) LogDataSysTime(log, "rawSysTime", root_->getDate());
    VantrelSysTime date = root_->getDate().inGmt();
    if (log.verbose()) LogDataSysTime(log, "gmtSysTime", date);
    return date;
}

VantrelSysTime ClsEmail::get_LocalDate(LogBase& log) const {
    if (!root_) return VantrelSysTime::getCurrentLocal();
    VantrelSysTime date = root_->getDate().inLocalTime();
    if (log.verbose()) LogDataSysTime(log, "localSysTime", date);
    return date;
}

void ClsEmail::put_EmailDate(const VantrelSysTime& date, LogBase& log) {
    if (!root_) return;
    const std::string text = formatRfc822Date(date);
    log.LogData("dateTime", text);
    root_->setDateFromString(text, log, true);
}

void ClsEmail::getSubjectUtf8(std::string& out) const {
    if (root_) out.append(root_->headerValue("Subject"));
}

void ClsEmail::getFromUtf8(std::string& out) const {
    LogNull quiet;
    if (root_) root_->getFromFull(out, quiet);
}

void ClsEmail::getFromNameUtf8(std::string& out) {
    if (root_) out.append(root_->getFromName());
}

void ClsEmail::getFromAddressUtf8(std::string& out) const {
    if (root_) out.append(withoutLineBreaks(root_->getFromAddress()));
}

void ClsEmail::getToUtf8(int index, std::string& out) const {
    LogNull quiet;
    if (root_ && index >= 0) root_->getRecipientFull(RecipientKind::to, static_cast<size_t>(index), out, quiet);
}

void ClsEmail::getBccAddrUtf8(int index, std::string& out) const {
    if (root_ && index >= 0) root_->getRecipientAddr(RecipientKind::bcc, static_cast<size_t>(index), out);
}

void ClsEmail::getBccNameUtf8(int index, std::string& out) const {
    if (root_ && index >= 0) root_->getRecipientName(RecipientKind::bcc, static_cast<size_t>(index), out);
}

void ClsEmail::checkCharsetFor(Text text, LogBase& log) {
    if (root_ && !is7bit(text)) chooseCharsetIfNecessary(*root_, text, log);
}

void ClsEmail::setHeaderField(Text name, Text value, bool replace, LogBase& log) {
    checkCharsetFor(value, log);
    const std::string_view trimmedName = trimmed(name);
    if (equalsIgnoreCase(trimmedName, "content-transfer-encoding")) {
        root_->setTransferEncodingAll(value, log);
        return;
    }
    if (replace) {
        root_->setHeaderFieldEx(name, withoutLineBreaks(value), prependHeaders_, log);
    } else if (equalsIgnoreCase(trimmedName, "content-type")) {
        root_->setHeaderFieldEx(trimmedName, withoutLineBreaks(value), prependHeaders_, log);
    } else {
        root_->addHeaderField(trimmedName, withoutLineBreaks(value), prependHeaders_, log);
    }
}

// Properties

std::string ClsEmail::get_Subject() {
    MethodFrame call(*this, "Subject", MethodFrame::Header::None);
    if (!root_) return {};
    std::string subject(root_->headerValue("Subject"));
    call.log().LogData("subject", subject);
    if (call.log().verbose()) call.log().LogDataHex("utf8Bytes", asBytes(subject));
    return subject;
}

void ClsEmail::put_Subject(Text subject) {
    MethodFrame call(*this, "put_Subject", MethodFrame::Header::None);
    if (!root_) return;
    root_->setHeaderField("Subject", withoutLineBreaks(subject), call.log());
    checkCharsetFor(subject, call.log());
}

std::string ClsEmail::get_From() {
    if (!root_) return {};
    LogNull quiet;
    std::string from;
    root_->getFromFull(from, quiet);
    if (containsSubstring(from, "=?")) QB_DecodeToUtf8(from, quiet);
    return withoutLineBreaks(from);
}

void ClsEmail::put_From(Text from) {
    MethodFrame call(*this, "put_From", MethodFrame::Header::None);
    LogBase& log = call.log();
    if (!root_) return;
    log.LogData("fromStr", from);
    std::string text(from);
    if (containsSubstring(text, "=?")) {
        QB_DecodeToUtf8(text, log);
        text = withoutLineBreaks(text);
    }
    text = quoteNameWithComma(text);
    root_->setFromText(text, log);
    checkCharsetFor(text, log);
}

std::string ClsEmail::get_FromName() {
    return root_ ? root_->getFromName() : std::string();
}

void ClsEmail::put_FromName(Text name) {
    MethodFrame call(*this, "put_FromName", MethodFrame::Header::None);
    if (!root_) return;
    const std::string_view display = trimmed(name);
    checkCharsetFor(display, call.log());
    root_->setFromName(display, call.log());
}

std::string ClsEmail::get_FromAddress() {
    MethodFrame call(*this, "FromAddress", MethodFrame::Header::None);
    if (!root_) {
        call.log().LogError("No internal email object.");
        return {};
    }
    std::string address = withoutLineBreaks(root_->getFromAddress());
    call.log().LogData("fromAddress", address);
    return address;
}

void ClsEmail::put_FromAddress(Text address) {
    LogNull quiet;
    if (root_) root_->setFromAddress(trimmed(address), quiet);
}

std::string ClsEmail::get_ReplyTo() {
    if (!root_) return {};
    LogNull quiet;
    std::string value(root_->headerValue("Reply-To"));
    QB_DecodeToUtf8(value, quiet);
    value = withoutLineBreaks(value);
    _vnEmailAddress address;
    if (!address.loadSingleEmailAddr(value, quiet)) return value;
    std::string out;
    address.emitSingleAsMimeField({.allowQuote = true, .allowEncode = false}, out, quiet);
    return out;
}

void ClsEmail::put_ReplyTo(Text replyTo) {
    LogNull quiet;
    if (root_) root_->setReplyTo(trimmed(replyTo), quiet);
}

std::string ClsEmail::get_Sender() {
    if (!root_) return {};
    if (const auto bounce = root_->header().getField(kBounceField)) return std::string(*bounce);
    return std::string(root_->headerValue("Sender"));
}

std::string ClsEmail::get_BounceAddress() {
    return root_ ? std::string(root_->headerValue(kBounceField)) : std::string();
}

void ClsEmail::put_BounceAddress(Text address) {
    LogNull quiet;
    if (root_) root_->setHeaderField(kBounceField, withoutLineBreaks(address), quiet);
}

std::string ClsEmail::get_Mailer() {
    return root_ ? std::string(root_->headerValue("X-Mailer")) : std::string();
}

void ClsEmail::put_Mailer(Text mailer) {
    LogNull quiet;
    if (root_) root_->setHeaderField("X-Mailer", withoutLineBreaks(trimmed(mailer)), quiet);
}

std::string ClsEmail::get_Header() {
    MethodFrame call(*this, "Header", MethodFrame::Header::None);
    std::string out;
    if (root_) root_->getHeaderText(out, call.log());
    return out;
}

int ClsEmail::numRecipients(RecipientKind kind) const {
    return root_ ? static_cast<int>(root_->getNumRecipients(kind)) : 0;
}

std::string ClsEmail::get_EmailDateStr() {
    LogNull quiet;
    VantrelSysTime date = get_EmailDate(quiet);
    date.isLocal = false;
    return formatRfc822Date(date);
}

void ClsEmail::put_EmailDateStr(Text date) {
    MethodFrame call(*this, "put_EmailDateStr", MethodFrame::Header::None);
    VantrelSysTime parsed;
    if (trimmed(date).empty() || !parseRfc822Date(date, parsed, call.log())) return;
    put_EmailDate(parsed, call.log());
}

std::string ClsEmail::get_LocalDateStr() {
    LogNull quiet;
    return formatRfc822Date(get_LocalDate(quiet));
}

void ClsEmail::put_LocalDateStr(Text date) {
    MethodFrame call(*this, "put_LocalDateStr", MethodFrame::Header::None);
    VantrelSysTime parsed;
    if (trimmed(date).empty() || !parseRfc822Date(date, parsed, call.log())) return;
    put_EmailDate(parsed.inLocalTime(), call.log());
}

int ClsEmail::get_NumDaysOld() {
    constexpr int kUnknown = -9999;
    if (!root_ || trimmed(root_->headerValue("date")).empty()) return kUnknown;
    const VantrelSysTime date = root_->getDate().inLocalTime();
    if (date.year < 100 || date.year > 9999) return kUnknown;
    return dayNumber(VantrelSysTime::getCurrentLocal()) - dayNumber(date);
}

int ClsEmail::get_Size() {
    if (!root_) return 0;
    if (const auto total = root_->header().getField("vnx-imap-totalSize")) return intValue(*total);
    return static_cast<int>(root_->getMimeSizeEstimate());
}

std::string ClsEmail::get_Uidl() const {
    std::string out;
    getUidl(out);
    return out;
}

// Recipients

bool ClsEmail::addRecipient(std::string_view method, RecipientKind kind, Text name, Text address) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    std::string_view display = trimmed(name);
    const std::string_view addr = trimmed(address);
    if (display == addr) display = {};
    checkCharsetFor(display, log);
    log.LogData("name", display);
    log.LogData("address", addr);
    if (addr.empty()) {
        log.LogError("No Email Address was provided");
        return call.finish(false);
    }
    if (!root_->addRecipient(kind, display, addr, log)) {
        log.LogError("invalid email address");
        log.LogData("name", display);
        log.LogData("address", addr);
        return call.finish(false);
    }
    return call.finish(true);
}

bool ClsEmail::addRecipientList(std::string_view method, RecipientKind kind, Text list) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    std::string text(trimmed(list));
    if (!containsChar(text, ',')) replaceChar(text, ';', ',');
    log.LogData("addresses", text);
    if (text.empty()) {
        log.LogError("No email addresses.");
        return call.finish(false);
    }
    if (root_->addRecipientList(kind, text, log) == 0) {
        log.LogError("No valid email addresses found.");
        return call.finish(false);
    }
    return call.finish(true);
}

void ClsEmail::clearRecipients(RecipientKind kind) {
    if (root_) root_->clearRecipients(kind);
}

bool ClsEmail::getRecipientFull(std::string_view method, RecipientKind kind, int index, std::string& out) {
    MethodFrame call(*this, method);
    if (!checkTree(call.log()) || index < 0) return call.finish(false);
    return call.finish(root_->getRecipientFull(kind, static_cast<size_t>(index), out, call.log()));
}

std::string ClsEmail::recipientPart(RecipientKind kind, int index, bool name) {
    std::string out;
    if (!root_ || index < 0) return out;
    if (name) {
        root_->getRecipientName(kind, static_cast<size_t>(index), out);
    } else {
        root_->getRecipientAddr(kind, static_cast<size_t>(index), out);
    }
    return out;
}

std::string ClsEmail::GetToName(int index) {
    MethodFrame call(*this, "GetToName", MethodFrame::Header::None);
    std::string name = recipientPart(RecipientKind::to, index, true);
    if (name.starts_with('\'')) name.erase(0, 1);
    if (name.ends_with('\'')) name.pop_back();
    return name;
}

// Header fields

void ClsEmail::AddHeaderField(Text name, Text value) {
    MethodFrame call(*this, "AddHeaderField");
    if (checkTree(call.log())) setHeaderField(name, value, true, call.log());
}

void ClsEmail::AddHeaderField2(Text name, Text value) {
    MethodFrame call(*this, "AddHeaderField2");
    if (checkTree(call.log())) setHeaderField(name, value, false, call.log());
}

void ClsEmail::RemoveHeaderField(Text name) {
    if (root_) root_->removeHeaderField(name);
}

bool ClsEmail::GetHeaderField(Text name, std::string& out) {
    MethodFrame call(*this, "GetHeaderField");
    if (!checkTree(call.log())) return call.finish(false);
    std::string value;
    if (!getHeaderFieldLogged(name, value, call.log())) return call.finish(false);
    QB_DecodeToUtf8(value, call.log());
    out = std::move(value);
    return call.finish(true);
}

std::string ClsEmail::GetHeaderFieldName(int index) {
    MethodFrame call(*this, "GetHeaderFieldName");
    std::string out;
    if (root_ && index >= 0) root_->getHeaderFieldName(static_cast<size_t>(index), out);
    return out;
}

std::string ClsEmail::GetHeaderFieldValue(int index) {
    MethodFrame call(*this, "GetHeaderFieldValue");
    std::string out;
    if (root_ && index >= 0 && root_->getHeaderFieldValue(static_cast<size_t>(index), out)) {
        QB_DecodeToUtf8(out, call.log());
    }
    return out;
}

DataBuffer ClsEmail::GetMbHeaderField(Text name, Text charset) {
    MethodFrame call(*this, "GetMbHeaderField2");
    DataBuffer out;
    if (!checkTree(call.log())) {
        call.finish(false);
        return out;
    }
    const std::string_view value = root_->headerValue(trimmed(name));
    const std::string_view target = trimmed(charset).empty() ? std::string_view("utf-8") : trimmed(charset);
    if (equalsIgnoreCase(target, "utf-8")) {
        out.append(value);
    } else {
        getConvertedName(value, target, false, out);
    }
    call.finish(true);
    return out;
}

bool ClsEmail::GetAltHeaderField(int index, Text name, std::string& out) {
    MethodFrame call(*this, "GetAltHeaderField");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    const std::string_view field = trimmed(name);
    if (field.empty()) {
        log.LogError("Field name is missing");
        return call.finish(false);
    }
    Email2* alternative = index < 0 ? nullptr : getAlternative(*root_, static_cast<size_t>(index));
    if (!alternative) {
        log.LogError("Alternative does not exist");
        log.LogDataLong("index", index);
        return call.finish(false);
    }
    const auto value = alternative->header().getField(field);
    if (!value) {
        log.LogError("Header field does not exist");
        log.LogData("fieldName", field);
        return call.finish(false);
    }
    out.assign(*value);
    return call.finish(true);
}

bool ClsEmail::HasHeaderMatching(Text name, Text pattern, bool ignoreCase) {
    MethodFrame call(*this, "HasHeaderMatching");
    if (!checkTree(call.log())) return false;
    return root_->hasHeaderMatching(name, pattern, ignoreCase);
}

// Dates

Ref<ClsDateTime> ClsEmail::GetDt() {
    MethodFrame call(*this, "GetDt");
    return call.finish(makeRef<ClsDateTime>(get_EmailDate(call.log())));
}

bool ClsEmail::SetDt(ClsDateTime& dt) {
    MethodFrame call(*this, "SetDt");
    if (!checkTree(call.log())) return call.finish(false);
    put_EmailDate(dt.time, call.log());
    return call.finish(true);
}

int ClsEmail::GetImapUid() {
    MethodFrame call(*this, "GetImapUid");
    LogBase& log = call.log();
    if (!root_) return 0;
    int uid = -1;
    const auto value = root_->header().getField("vnx-imap-uid");
    const auto isUid = root_->header().getField("vnx-imap-isUid");
    if (!value) {
        log.LogError("No vnx-imap-uid header field is present.");
    } else if (!isUid) {
        log.LogError("No vnx-imap-isUid header found.");
    } else if (equalsIgnoreCase(trimmed(*isUid), "YES")) {
        uid = intValue(trimmed(*value));
    } else {
        log.LogError("This email was fetched by sequence number and therefore no UID is available.");
    }
    if (uid < 0) {
        log.LogError("No IMAP UID found within email object.");
        uid = -1;
    }
    return uid;
}

bool ClsEmail::GenerateFilename(std::string& out) {
    if (!root_) return false;
    out = Email2::makeEmlFilename(root_->getDate());
    return true;
}

void ClsEmail::Clear() {
    MethodFrame call(*this, "Clear");
    const EmailCommonPtr common = renewSettings();
    root_ = Email2::createNewEmail(common);
}

}  // namespace vantrel
