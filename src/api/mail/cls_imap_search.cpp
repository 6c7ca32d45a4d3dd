// Imap's SEARCH, SORT and THREAD, IDLE, APPEND and the new-mail check.
#include "api/json/cls_json_object.h"
#include "api/mail/cls_email.h"
#include "api/mail/cls_imap.h"
#include "api/mail/cls_message_set.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "mail/imap/imap_answers.h"
#include "mail/imap/imap_values.h"
#include "mime/mime_header.h"
#include "text/charset/text_conversion.h"
#include "text/charset/unicode_info.h"

namespace vantrel {
namespace {

/// The charset to name in SEARCH and the criteria converted to it.
bool encodeSearchCriteria(std::string_view criteria, std::string_view setting, std::string& bytes, std::string& charset,
                          LogBase& log) {
    bytes.assign(criteria);
    charset.clear();
    if (is7bit(criteria)) return true;
    if (equalsIgnoreCase(setting, "UTF-8")) {
        charset = setting;
        return true;
    }
    std::string chosen(setting);
    if (equalsIgnoreCase(setting, "AUTO")) {
        using Script = UnicodeInfo::Script;
        const UnicodeInfo info(criteria);
        const std::pair<Script, std::string_view> order[] = {
            {Script::centralEuropean, "ISO-8859-2"},
            {Script::greek, "ISO-8859-7"},
            {Script::hebrew, "ISO-8859-8"},
            {Script::arabic, "ISO-8859-6"},
            {Script::japanese, "SHIFT_JIS"},
            {Script::korean, "KS_C_5601-1987"},
            {Script::chinese, "BIG5"},
            {Script::thai, "WINDOWS-874"},
            {Script::cyrillic, "ISO-8859-5"},
            {Script::latin1, "ISO-8859-1"},
        };
        chosen = "UTF-8";
        for (const auto& [script, name] : order) {
            if (info.getCountAt(script) > 0) {
                chosen = name;
                break;
            }
        }
        if (chosen == "UTF-8") {
            charset = chosen;
            return true;
        }
    }
    DataBuffer converted;
    if (!convertInputToCodePageName(chosen, criteria, converted, log)) {
        log.LogError("The search criteria cannot be converted to the search charset.");
        log.LogData("charset", chosen);
        return false;
    }
    charset = chosen;
    bytes.assign(converted.text());
    return true;
}

/// Non-ASCII tokens become literals; a quoted one loses its quotes, which a literal does not need.
std::string criteriaWithLiterals(std::string_view criteria) {
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    const auto flush = [&] {
        if (!current.empty()) tokens.push_back(std::move(current));
        current.clear();
    };
    for (size_t i = 0; i < criteria.size(); ++i) {
        const char c = criteria[i];
        if (c == '\\' && i + 1 < criteria.size()) {
            current += c;
            current += criteria[++i];
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            current += c;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            flush();
            continue;
        }
        if (!quoted && (c == '(' || c == ')')) {
            flush();
            tokens.emplace_back(1, c);
            continue;
        }
        current += c;
    }
    flush();
    std::string out;
    for (const std::string& token : tokens) {
        if (is7bit(token)) {
            out += token;
        } else {
            std::string_view value = token;
            std::string unescaped;
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
                for (size_t i = 0; i < value.size(); ++i) {
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    unescaped += value[i];
                }
                value = unescaped;
            }
            out += "{" + std::to_string(value.size()) + "}\r\n";
            out += value;
        }
        out += ' ';
    }
    return std::string(trimmedRight(out, " "));
}

/// "Tue, 5 Jan 2021 10:20:30 GMT" as IMAP wants it: " 5-Jan-2021 10:20:30 +0000".
std::string rfc822DateToImapDate(std::string_view date, LogBase& log) {
    std::string text(trimmed(date));
    if (const size_t comma = text.find(','); comma != text.npos) {
        text = std::string(trimmedLeft(std::string_view(text).substr(comma + 1), " "));
        const bool oneDigitDay = text.size() > 1 && text[1] == ' ';
        replaceFirstOccurance(text, " ", "-");
        replaceFirstOccurance(text, " ", "-");
        if (oneDigitDay) text.insert(0, " ");
    }
    const std::pair<std::string_view, std::string_view> months[] = {
        {"January", "Jan"}, {"February", "Feb"}, {"March", "Mar"},    {"April", "Apr"},
        {"June", "Jun"},    {"July", "Jul"},     {"August", "Aug"},   {"September", "Sep"},
        {"October", "Oct"}, {"November", "Nov"}, {"December", "Dec"},
    };
    for (const auto& [full, shortName] : months) replaceFirstOccurance(text, full, shortName);
    bool month = false;
    for (const std::string_view name :
         {"-Jan-", "-Feb-", "-Mar-", "-Apr-", "-May-", "-Jun-", "-Jul-", "-Aug-", "-Sep-", "-Oct-", "-Nov-", "-Dec-"}) {
        if (containsSubstring(text, name)) month = true;
    }
    if (!month) {
        log.LogError("date/time string does not have a valid month name.");
        log.LogData("dateTimeStr", text);
    }
    if (text.ends_with("GMT") || text.ends_with("UTC")) text.replace(text.size() - 3, 3, "+0000");
    return text;
}

}  // namespace

Ref<ClsMessageSet> ClsImap::searchInner(Text criteria, bool uid, SocketParams& params, LogBase& log) {
    log.LogData("criteria", criteria);
    log.LogData("connectedTo", connectedToHost_);
    log.LogData("selectedMailbox", selectedMailbox_);
    log.LogDataLong("bUid", uid ? 1 : 0);
    if (!ensureSelectedState(log)) return nullptr;
    std::string bytes;
    std::string charset;
    if (!encodeSearchCriteria(criteria, searchCharset_, bytes, charset, log)) return nullptr;
    if (!is7bit(bytes)) bytes = criteriaWithLiterals(bytes);
    ImapResultSet results;
    const bool answered = engine_.searchOrSort(uid, "SEARCH", charset, {}, bytes, results, params, log);
    setLastResponseLines(results);
    if (!answered) return nullptr;
    std::vector<uint32_t> ids;
    results.getSearchMessageSet(ids);
    if (ids.empty() && !results.isOK(true, log)) return nullptr;
    log.LogDataLong("numMessages", ids.size());
    auto set = makeRef<ClsMessageSet>();
    set->replaceIds(ids, uid);
    return set;
}

Ref<ClsMessageSet> ClsImap::Search(Text criteria, bool uid) {
    Call call(*this, "Search");
    if (!ensureSelectedState(call.log())) return nullptr;
    call.log().LogDataLong("ReadTimeout", get_ReadTimeout());
    call.log().LogDataLong("readTimeoutMs", engine_.readTimeoutMs);
    return call.finish(searchInner(criteria, uid, call.params, call.log()));
}

Ref<ClsMessageSet> ClsImap::Sort(Text sortCriteria, Text charset, Text searchCriteria, bool uid) {
    Call call(*this, "Sort");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return nullptr;
    log.LogDataLong("ReadTimeout", get_ReadTimeout());
    std::string criteria(sortCriteria);
    removeCharOccurances(criteria, '(');
    removeCharOccurances(criteria, ')');
    ImapResultSet results;
    const bool answered =
        engine_.searchOrSort(uid, "SORT", charset, trimmed(criteria), searchCriteria, results, call.params, log);
    // A refused SORT is a failure, not an empty result.
    if (!answeredOk(answered, results, "sortResponse", log)) return call.finish(Ref<ClsMessageSet>());
    std::vector<uint32_t> ids;
    results.getSearchMessageSet(ids);
    auto set = makeRef<ClsMessageSet>();
    set->replaceIds(ids, uid);
    return call.finish(std::move(set));
}

Ref<ClsJsonObject> ClsImap::ThreadCmd(Text algorithm, Text charset, Text searchCriteria, bool uid) {
    Call call(*this, "ThreadCmd");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return nullptr;
    log.LogDataLong("ReadTimeout", get_ReadTimeout());
    ImapResultSet results;
    const bool answered =
        engine_.searchOrSort(uid, "THREAD", charset, algorithm, searchCriteria, results, call.params, log);
    if (!answeredOk(answered, results, "threadResponse", log)) return call.finish(Ref<ClsJsonObject>());
    log.LogDataTrimmed("response", lastResponse_);
    std::string threads;
    for (const std::string& line : results.lines) {
        if (line.starts_with("* THREAD")) threads += std::string_view(line).substr(8);
    }
    std::string json;
    if (!threadToJson(threads, json, log)) return call.finish(Ref<ClsJsonObject>());
    log.LogData("sbJson", json);
    auto object = makeRef<ClsJsonObject>();
    (void)object->loadJson(json, log);
    return call.finish(std::move(object));
}

bool ClsImap::IdleStart() {
    Call call(*this, "IdleStart");
    if (!ensureSelectedState(call.log())) return false;
    ImapResultSet results;
    const bool ok = engine_.sendSimpleCommand("IDLE", results, call.params, call.log());
    setLastResponseLines(results);
    return call.finish(ok && engine_.idling);
}

bool ClsImap::IdleCheck(int timeoutMs, std::string& out) {
    Call call(*this, "IdleCheck");
    out.clear();
    if (!ensureSelectedState(call.log())) return false;
    if (!engine_.idling) return call.frame.fail("Not in the IDLE state. Make sure the call to IdleStart succeeded.");
    const bool ok = engine_.idleCheck(timeoutMs, out, call.params, call.log());
    return call.finish(ok);
}

bool ClsImap::IdleDone() {
    Call call(*this, "IdleDone");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return false;
    if (!engine_.idling) return call.frame.fail("Not in the IDLE state. Make sure the call to IdleStart succeeded.");
    ImapResultSet results;
    const bool answered = engine_.sendSimpleCommand("DONE", results, call.params, log);
    return call.finish(answeredOk(answered, results, "imapIdleDoneResponse", log));
}

bool ClsImap::appendMimeUtf8(Text mailbox, Text mime, Text date, bool seen, bool deleted, bool flagged, bool answered,
                             bool draft, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "appendMimeUtf8");
    log.LogData("mailbox", mailbox);
    log.LogData("separatorChar", get_SeparatorChar());
    log.LogData("date", date);
    if (deleted) log.LogInfo("Appending an email with the Deleted flag set???");
    std::string encoded(mailbox);
    if (!encodeMailboxName(encoded, log)) return false;
    log.LogData("utf7EncodedMailboxName", encoded);
    params.progress.progressReset(static_cast<int64_t>(mime.size()), log);
    ImapResultSet results;
    const bool replied =
        engine_.appendMime(encoded, mime, date, seen, deleted, flagged, answered, draft, results, params, log);
    setLastResponseLines(results);
    if (const size_t at = lastResponse_.find("APPENDUID"); at != lastResponse_.npos) {
        ImapScanner in(lastResponse_, at + 9);
        const auto validity = in.readNumber();
        const auto uid = validity ? in.readNumber() : std::nullopt;
        if (validity && uid) {
            uidValidity_ = *validity;
            appendUid_ = *uid;
        } else {
            appendUid_ = 0;
        }
    }
    const bool ok = replied && results.isOK(true, log);
    if (ok) params.progress.consumeRemaining(log);
    return ok;
}

bool ClsImap::AppendMail(Text mailbox, ClsEmail& email) {
    Call call(*this, "AppendMail");
    const CritSecExitor emailLock(email.objectLock());
    LogBase& log = call.log();
    if (!ensureAuthenticatedState(log)) return false;
    std::string mime;
    if (!email.getMimeTextSb(mime, "vnx-", log)) return call.finish(false);
    std::string value;
    const auto flag = [&](std::string_view name) {
        value.clear();
        return email.getHeaderFieldUtf8(name, value) && trimmed(value) == "YES";
    };
    const bool answered = flag("vnx-imap-answered");
    const bool draft = flag("vnx-imap-draft");
    const bool flagged = flag("vnx-imap-flagged");
    std::string date;
    (void)email.getHeaderFieldUtf8("vnx-imap-internaldate", date);
    log.LogData("vnxImapInternalDate", date);
    return call.finish(
        appendMimeUtf8(mailbox, mime, trimmed(date), AppendSeen, false, flagged, answered, draft, call.params, log));
}

bool ClsImap::AppendMime(Text mailbox, Text mime) {
    Call call(*this, "AppendMime");
    if (!ensureAuthenticatedState(call.log())) return false;
    return call.finish(
        appendMimeUtf8(mailbox, mime, {}, AppendSeen, false, false, false, false, call.params, call.log()));
}

namespace {

std::string dateOfMime(std::string_view mime, LogBase& log) {
    const size_t end = mime.find("\r\n\r\n");
    MimeHeader header;
    header.loadMimeHeaderText(end == mime.npos ? mime : mime.substr(0, end + 2), log);
    const std::string_view date = trimmed(header.valueOf("Date"));
    return date.empty() ? std::string() : rfc822DateToImapDate(date, log);
}

}  // namespace

bool ClsImap::AppendMimeWithFlags(Text mailbox, Text mime, bool seen, bool flagged, bool answered, bool draft) {
    Call call(*this, "AppendMimeWithFlags");
    if (!ensureAuthenticatedState(call.log())) return false;
    const std::string date = dateOfMime(mime, call.log());
    return call.finish(
        appendMimeUtf8(mailbox, mime, date, seen, false, flagged, answered, draft, call.params, call.log()));
}

bool ClsImap::AppendMimeWithFlagsSb(Text mailbox, ClsStringBuilder& sb, bool seen, bool flagged, bool answered,
                                    bool draft) {
    Call call(*this, "AppendMimeWithFlagsSb");
    if (!ensureAuthenticatedState(call.log())) return false;
    const std::string mime = sb.text.getUtf8();
    const std::string date = dateOfMime(mime, call.log());
    return call.finish(
        appendMimeUtf8(mailbox, mime, date, seen, false, flagged, answered, draft, call.params, call.log()));
}

bool ClsImap::AppendMimeWithDateStr(Text mailbox, Text mime, Text date) {
    Call call(*this, "AppendMimeWithDateStr");
    if (mailbox.size() > 1024 || date.size() > 256 || containsSubstring(mailbox, "Subject:") ||
        containsSubstring(date, "Subject:")) {
        return call.frame.fail("The MIME string was passed in the wrong argument.");
    }
    const std::string_view trimmedDate = trimmed(date);
    const std::string converted = trimmedDate.empty() ? std::string() : rfc822DateToImapDate(trimmedDate, call.log());
    return call.finish(
        appendMimeUtf8(mailbox, mime, converted, AppendSeen, false, false, false, false, call.params, call.log()));
}

Ref<ClsMessageSet> ClsImap::CheckForNewEmail() {
    Call call(*this, "CheckForNewEmail");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return nullptr;
    LogContextExitor context(log, "checkForNewEmail");
    const uint32_t previous = uidNext_;
    const bool examine = lastSelectExamine_;
    log.LogDataLong("currentUidNext", previous);
    const std::string mailbox = selectedMailbox_;
    log.LogInfo("Closing the currently selected mailbox...");
    if (!closeMailbox(mailbox, call.params, log)) return nullptr;
    log.LogInfo("Re-selecting the mailbox to get an updated UIDNEXT...");
    {
        LogContextExitor select(log, "selectOrExamineMailbox");
        if (!selectOrExamineMailbox(mailbox, examine, call.params, log)) return nullptr;
    }
    log.LogDataLong("newUidNext", uidNext_);
    std::string criteria = "RECENT";
    if (previous != 0) {
        if (uidNext_ == previous) {
            log.LogInfo("No new messages.");
            return makeRef<ClsMessageSet>();
        }
        criteria = "UID " + std::to_string(previous) + ":*";
    }
    LogContextExitor search(log, "search2");
    return searchInner(criteria, true, call.params, log);
}

}  // namespace vantrel
