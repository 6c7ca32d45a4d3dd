// Imap's operations on messages that stay on the server: flags, copy, move and expunge.
#include <functional>

#include "api/mail/cls_email.h"
#include "api/mail/cls_imap.h"
#include "api/mail/cls_message_set.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr std::string_view kSystemFlags[] = {"seen", "answered", "draft", "flagged", "deleted"};

/// The name without backslashes, slashes and double quotes: "\Seen" and "Seen" alike become "Seen".
std::string strippedFlagName(std::string_view flag) {
    std::string name(trimmed(flag));
    std::erase_if(name, [](char c) { return c == '\\' || c == '/' || c == '"'; });
    return std::string(trimmed(name));
}

bool isSystemFlag(std::string_view name) {
    for (const std::string_view system : kSystemFlags) {
        if (equalsIgnoreCase(name, system)) return true;
    }
    return false;
}

bool logInvalidSequence(LogBase& log) {
    return log.fail("Invalid sequence number. IMAP sequence numbers begin at 1 (not 0).");
}

}  // namespace

bool ClsImap::answeredOk(bool answered, const ImapResultSet& results, std::string_view responseName, LogBase& log) {
    setLastResponseLines(results);
    if (!answered) return false;
    if (results.isOK(true, log)) return true;
    log.LogDataTrimmed(responseName, lastResponse_);
    explainInvalidState(log);
    return false;
}

bool ClsImap::storeAccepted(bool answered, const ImapResultSet& results, LogBase& log) {
    setLastResponseLines(results);
    if (!answered) return false;
    if (results.isOK(true, log) && !results.hasUntaggedNo()) return true;
    log.LogDataTrimmed("imapResponse", lastResponse_);
    explainInvalidState(log);
    return false;
}

bool ClsImap::SetFlags(ClsMessageSet& set, Text flag, int value) {
    Call call(*this, "SetFlags");
    LogBase& log = call.log();
    const bool uid = set.HasUids;
    if (set.get_Count() == 0) {
        log.LogInfo("The message set is empty.");
        return call.finish(true);
    }
    std::string compact;
    (void)set.ToCompactString(compact);
    ImapResultSet results;
    const bool answered = engine_.storeFlag(compact, uid, value != 0, flag, results, call.params, log);
    return call.finish(storeAccepted(answered, results, log));
}

bool ClsImap::setFlagInner(uint32_t id, bool uid, int value, Text flag, SocketParams& params, LogBase& log) {
    log.LogData("Flag", flag);
    log.LogDataLong("Value", value != 0 ? 1 : 0);
    log.LogDataLong("bUid", uid ? 1 : 0);
    log.LogDataLong("UidOrSeqNum", id);
    if (!uid && id == 0) return logInvalidSequence(log);
    if (!ensureSelectedState(log)) return false;
    ImapResultSet results;
    const bool answered = engine_.storeFlag(std::to_string(id), uid, value != 0, flag, results, params, log);
    return storeAccepted(answered, results, log);
}

bool ClsImap::SetFlag(uint32_t id, bool uid, Text flag, int value) {
    Call call(*this, "SetFlag");
    if (!uid && id == 0) return logInvalidSequence(call.log());
    return call.finish(setFlagInner(id, uid, value, strippedFlagName(flag), call.params, call.log()));
}

bool ClsImap::StoreFlags(uint32_t id, bool uid, Text flagNames, int value) {
    Call call(*this, "StoreFlags");
    LogBase& log = call.log();
    log.LogData("FlagNames", flagNames);
    log.LogDataLong("Value", value);
    if (!uid && id == 0) return logInvalidSequence(log);
    if (!ensureSelectedState(log)) return false;
    ImapResultSet results;
    const bool answered = engine_.storeFlags(std::to_string(id), uid, value != 0, flagNames, results, call.params, log);
    return call.finish(storeAccepted(answered, results, log));
}

bool ClsImap::SetMailFlag(ClsEmail& email, Text flag, int value) {
    Call call(*this, "SetMailFlag");
    const CritSecExitor emailLock(email.objectLock());
    LogBase& log = call.log();
    if (!email.root()) return false;
    // The flag as the list of the e-mail holds it: "seen" becomes "\Seen".
    std::string listName(trimmed(flag));
    if (!listName.starts_with('\\') && !listName.starts_with('$') && isSystemFlag(listName)) {
        listName[0] = toUpperAscii(listName[0]);
        listName.insert(0, "\\");
    }
    std::string uidText;
    if (!email.getHeaderFieldUtf8("vnx-imap-uid", uidText)) {
        log.LogInfo("No vnx-imap-uid header field found.");
        return log.fail("Failed to get UID for email");
    }
    std::string isUid;
    const bool byUid = !email.getHeaderFieldUtf8("vnx-imap-isUid", isUid) || equalsIgnoreCase(trimmed(isUid), "YES");
    const auto id = static_cast<uint32_t>(std::strtoul(std::string(trimmed(uidText)).c_str(), nullptr, 10));
    const std::string name = strippedFlagName(flag);
    {
        LogContextExitor context(log, "setFlag");
        if (!setFlagInner(id, byUid, value, name, call.params, log)) return false;
    }
    if (isSystemFlag(name)) {
        const std::string field = "vnx-imap-" + lowerAscii(name);
        log.LogData("addingMimeHeader", field);
        email.addHeaderFieldUtf8(field, value != 0 ? "YES" : "NO", log);
    }
    std::string current;
    (void)email.getHeaderFieldUtf8("vnx-imap-flags", current);
    ImapFlags flags;
    flags.setFromText(trimmed(current));
    if (value != 0) {
        flags.addFlag(listName);
    } else {
        flags.removeFlag(listName);
    }
    std::string text;
    flags.toText(text);
    if (!trimmed(text).empty()) {
        email.addHeaderFieldUtf8("vnx-imap-flags", trimmed(text), log);
    } else {
        email.removeHeaderFieldUtf8("vnx-imap-flags");
    }
    return call.finish(true);
}

bool ClsImap::FetchFlags(uint32_t id, bool uid, std::string& out) {
    Call call(*this, "FetchFlags");
    out.clear();
    if (!uid && id == 0) return logInvalidSequence(call.log());
    ImapResultSet results;
    const bool answered =
        engine_.fetchMultipleSummaries(std::to_string(id), uid, "(FLAGS)", results, call.params, call.log());
    setLastResponseLines(results);
    if (!answered) return call.finish(false);
    return call.finish(results.getFetchFlagsText(out));
}

bool ClsImap::fetchFlags(uint32_t id, bool uid, ImapFlags& flags, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchFlags");
    ImapResultSet results;
    const bool answered = engine_.fetchMultipleSummaries(std::to_string(id), uid, "(FLAGS)", results, params, log);
    setLastResponseLines(results);
    if (!answered) return false;
    return results.getFetchFlags(flags);
}

bool ClsImap::copyOrMoveSet(std::string_view word, std::string_view set, bool uid, std::string_view encoded,
                            std::string_view responseTag, bool& answered, SocketParams& params, LogBase& log) {
    ImapResultSet results;
    answered = engine_.copyOrMove(word, set, uid, encoded, results, params, log);
    setLastResponseLines(results);
    if (!answered) return false;
    // A MOVE that left some messages behind says so in an untagged NO.
    if (!results.isOK(true, log) || (word == "MOVE" && results.hasUntaggedNo())) {
        log.LogDataTrimmed(responseTag, lastResponse_);
        explainInvalidState(log);
        return false;
    }
    return true;
}

bool ClsImap::copyInner(uint32_t id, bool uid, Text mailbox, bool& gotResponse, SocketParams& params, LogBase& log) {
    gotResponse = false;
    if (!uid && id == 0) return logInvalidSequence(log);
    log.LogData("mailbox", mailbox);
    std::string encoded(mailbox);
    if (!encodeMailboxName(encoded, log)) return false;
    log.LogData("utf7EncodedMailboxName", encoded);
    return copyOrMoveSet("COPY", std::to_string(id), uid, encoded, "imapCopyResponse", gotResponse, params, log);
}

bool ClsImap::Copy(uint32_t id, bool uid, Text mailbox) {
    Call call(*this, "Copy");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return false;
    std::string name(mailbox);
    bool answered = false;
    if (copyInner(id, uid, name, answered, call.params, log)) return call.finish(true);
    if (!answered) return call.finish(false);
    // The separator retry of the mailbox operations, on the one destination name.
    const std::string saved = get_SeparatorChar();
    const auto tryWith = [&](std::string_view separator, std::string_view path, std::string_view message) {
        if (!answered) return false;
        put_SeparatorChar(separator);
        log.LogInfo(message);
        if (copyInner(id, uid, path, answered, call.params, log)) return true;
        return false;
    };
    if (saved != "/" && containsChar(name, '/')) {
        if (tryWith("/", name, "Retry using / for the separator char...")) return call.finish(true);
        put_SeparatorChar(saved);
    }
    if (saved != "." && containsChar(name, '.')) {
        if (tryWith(".", name, "Retry using . for the separator char...")) return call.finish(true);
        put_SeparatorChar(saved);
    }
    if (saved == "." && containsChar(name, '/')) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '/', '.');
        if (tryWith(saved, path, "Retry using . instead of / in the mailbox path...")) return call.finish(true);
    }
    if (saved == "/" && containsChar(name, '.')) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '.', '/');
        if (tryWith(saved, path, "Retry using / instead of . in the mailbox path...")) return call.finish(true);
    }
    return call.finish(false);
}

bool ClsImap::CopyMultiple(ClsMessageSet& set, Text mailbox) {
    Call call(*this, "CopyMultiple");
    LogBase& log = call.log();
    if (set.get_Count() == 0) {
        log.LogInfo("Message set is empty.");
        return call.finish(true);
    }
    log.LogData("mailbox", mailbox);
    if (!ensureSelectedState(log)) return false;
    std::string compact;
    (void)set.ToCompactString(compact);
    std::string encoded(mailbox);
    if (!encodeMailboxName(encoded, log)) return call.finish(false);
    log.LogData("utf7EncodedMailboxName", encoded);
    bool answered = false;
    return call.finish(
        copyOrMoveSet("COPY", compact, set.HasUids, encoded, "imapCopyMultipleResponse", answered, call.params, log));
}

bool ClsImap::CopySequence(int start, int count, Text mailbox) {
    Call call(*this, "CopySequence");
    LogBase& log = call.log();
    if (count <= 0) {
        log.LogInfo("Count is <= 0.");
        return call.finish(true);
    }
    log.LogData("mailbox", mailbox);
    std::string encoded(mailbox);
    if (!encodeMailboxName(encoded, log)) return call.finish(false);
    log.LogData("utf7EncodedMailboxName", encoded);
    if (!ensureSelectedState(log)) return false;
    const auto first = static_cast<uint32_t>(start);
    const std::string set =
        count == 1 ? std::to_string(first)
                   : std::to_string(first) + ":" + std::to_string(first + static_cast<uint32_t>(count) - 1);
    bool answered = false;
    return call.finish(
        copyOrMoveSet("COPY", set, false, encoded, "imapCopySequenceResponse", answered, call.params, log));
}

bool ClsImap::MoveMessages(ClsMessageSet& set, Text mailbox) {
    Call call(*this, "MoveMessages");
    LogBase& log = call.log();
    if (set.get_Count() == 0) {
        log.LogInfo("The message set is empty.");
        return call.finish(true);
    }
    std::string compact;
    (void)set.ToCompactString(compact);
    std::string encoded(mailbox);
    if (!encodeMailboxName(encoded, log)) return call.finish(false);
    bool answered = false;
    return call.finish(
        copyOrMoveSet("MOVE", compact, set.HasUids, encoded, "imapResponse", answered, call.params, log));
}

bool ClsImap::Expunge() {
    Call call(*this, "Expunge");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return false;
    ImapResultSet results;
    const bool answered = engine_.sendSimpleCommand("EXPUNGE", results, call.params, log);
    setLastResponseLines(results);
    if (!answered) return call.finish(false);
    if (!results.isOK(true, log)) {
        log.LogDataTrimmed("imapExpungeResponse", lastResponse_);
        if (containsSubstringNoCase(lastResponse_, "invalid state")) {
            log.LogError(
                "The 'invalid state' error can happen if no mailbox is selected, or if the mailbox was "
                "selected for read-only by calling ExamineMailbox.");
        }
        explainInvalidState(log);
        return call.finish(false);
    }
    return call.finish(true);
}

bool ClsImap::ExpungeAndClose() {
    Call call(*this, "ExpungeAndClose");
    LogBase& log = call.log();
    if (!ensureSelectedState(log)) return false;
    ImapResultSet results;
    const bool answered = engine_.sendSimpleCommand("CLOSE", results, call.params, log);
    const bool ok = answeredOk(answered, results, "imapExpungeAndCloseResponse", log);
    clearSelection();
    return call.finish(ok);
}

}  // namespace vantrel
