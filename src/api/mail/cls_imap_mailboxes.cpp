// Imap's operations on whole mailboxes: listing, creating, deleting, renaming, subscribing, selecting, closing,
// STATUS and the quotas.
#include <functional>

#include "api/mail/cls_imap.h"
#include "api/mail/cls_mailboxes.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "mail/imap/imap_answers.h"
#include "mail/imap/imap_values.h"

namespace vantrel {
namespace {

/// One attempt with the names as they stand; true when the server said OK. `answered` tells whether a reply came.
using Attempt = std::function<bool(bool& answered)>;

/// A name with "/" or "." may be meant for a server with the other hierarchy separator (RFC 3501, section 5.1.1).
bool retryWithOtherSeparator(ClsImap& imap, const std::vector<std::string*>& names, const Attempt& attempt,
                             bool firstAnswered, LogBase& log) {
    // Up to four further attempts, each made only while the latest one got a reply: without an
    // answer, another spelling would not help. Changing the separator is tried before rewriting
    // the names. The conditions are checked again after each step, using the restored separator.
    bool answered = firstAnswered;
    const auto anyContains = [&](char c) {
        for (const std::string* name : names) {
            if (name->find(c) != std::string::npos) return true;
        }
        return false;
    };
    const auto withSeparator = [&](std::string_view separator, std::string_view message) {
        const std::string saved = imap.get_SeparatorChar();
        // The attempt reads the separator from the object, so it has to be changed there. On
        // success the new separator stays in force for later commands; on failure the old one is
        // put back.
        imap.put_SeparatorChar(separator);
        log.LogInfo(message);
        if (attempt(answered)) return true;
        imap.put_SeparatorChar(saved);
        return false;
    };
    const auto withPath = [&](char from, char to, std::string_view message) {
        // The names are changed in place through the pointers, because the attempt refers to the
        // caller's own strings. Every occurrence of the character is replaced, in all the names.
        std::vector<std::string> saved;
        for (std::string* name : names) {
            saved.push_back(*name);
            for (char& c : *name) {
                if (c == from) c = to;
            }
        }
        log.LogInfo(message);
        const bool ok = attempt(answered);
        // The original spellings come back whether or not the attempt worked, so the caller's
        // strings are the same afterwards.
        for (size_t i = 0; i < names.size(); ++i) *names[i] = saved[i];
        return ok;
    };
    // For "work/2024" under the separator ".", this step tries the separator "/" first. If the
    // server refuses, "." is restored and the step for rewriting the path sends "work.2024".
    if (answered && imap.get_SeparatorChar() != "/" && anyContains('/')) {
        if (withSeparator("/", "Retry using / for the separator char...")) return true;
    }
    if (answered && imap.get_SeparatorChar() != "." && anyContains('.')) {
        if (withSeparator(".", "Retry using . for the separator char...")) return true;
    }
    // This and the next step leave the separator alone and bring the path in line with it. At most
    // one of the two applies, as they need different separators.
    if (answered && imap.get_SeparatorChar() == "." && anyContains('/')) {
        if (withPath('/', '.', "Retry using . instead of / in the mailbox path...")) return true;
    }
    if (answered && imap.get_SeparatorChar() == "/" && anyContains('.')) {
        if (withPath('.', '/', "Retry using / instead of . in the mailbox path...")) return true;
    }
    return false;
}

/// Reads a decimal after `marker`, with leading blanks; unsigned, modulo 2^32.
std::optional<uint32_t> numberAfter(std::string_view text, std::string_view marker) {
    // A missing marker gives nullopt, while a marker without digits after it gives 0. Callers can
    // so tell an absent value from an unusable one.
    const size_t at = text.find(marker);
    if (at == text.npos) return std::nullopt;
    size_t pos = at + marker.size();
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '+')) ++pos;
    // Unsigned arithmetic wraps by definition, so an overlong number cannot cause undefined
    // behaviour: 4294967297 is read as 1.
    uint32_t value = 0;
    while (pos < text.size() && isDigit(text[pos])) value = value * 10 + static_cast<uint32_t>(text[pos++] - '0');
    return value;
}

}  // namespace

Ref<ClsMailboxes> ClsImap::ListMailboxes(Text reference, Text mailbox) {
    return listMailboxes("ListMailboxes", false, reference, mailbox);
}

Ref<ClsMailboxes> ClsImap::ListSubscribed(Text reference, Text mailbox) {
    return listMailboxes("ListSubscribed", true, reference, mailbox);
}

// Sends LIST or LSUB and turns the matching reply lines into a collection. A null reference means
// failure. An OK reply without matching lines gives an empty collection.
Ref<ClsMailboxes> ClsImap::listMailboxes(std::string_view name, bool subscribed, Text reference, Text mailbox) {
    Call call(*this, name);
    LogBase& log = call.log();
    LogContextExitor context(log, "listMailboxes");
    log.LogDataLong("bSubscribedOnly", subscribed ? 1 : 0);
    log.LogData("reference", reference);
    log.LogData("mailbox", mailbox);
    // IMAP commands end at a line break, so one inside the reference would split the command in
    // two. The reference is sent as given, whereas the mailbox pattern is encoded below.
    if (!isSafeImapArgument(reference))
        return call.finish(Ref<ClsMailboxes>(call.frame.fail("The reference holds a line break or a NUL byte.")));
    std::string pattern(mailbox);
    if (!encodeMailboxName(pattern, log)) return call.finish(Ref<ClsMailboxes>());
    log.LogData("utf7EncodedMailboxPath", pattern);
    ImapResultSet results;
    const bool answered = engine_.sendListCommand(subscribed, reference, pattern, results, call.params, log);
    setLastResponseLines(results);
    if (!answered || !results.isOK(true, log)) return call.finish(Ref<ClsMailboxes>());
    auto mailboxes = makeRef<ClsMailboxes>();
    for (const std::string& line : results.lines) {
        // "* LIST " and "* LSUB " are both 7 characters long, which is the offset cut off below.
        // Other lines, such as the tagged completion, are passed over.
        if (line.size() < 7 || !(beginsWithIgnoreCase(line, "* LIST ") || beginsWithIgnoreCase(line, "* LSUB "))) {
            continue;
        }
        mailboxes->appendMailbox(parseListLine(std::string_view(line).substr(7), separator_, log));
    }
    return call.finish(std::move(mailboxes));
}

bool ClsImap::CreateMailbox(Text mailbox) {
    return simpleMailboxCommand("CreateMailbox", "CREATE", mailbox);
}

bool ClsImap::Subscribe(Text mailbox) {
    return simpleMailboxCommand("Subscribe", "SUBSCRIBE", mailbox);
}

bool ClsImap::Unsubscribe(Text mailbox) {
    return simpleMailboxCommand("Unsubscribe", "UNSUBSCRIBE", mailbox);
}

// Carries out CREATE, SUBSCRIBE and UNSUBSCRIBE, which differ only in the word sent and the log
// texts. There is no retry with another separator here, unlike in delete, rename and select.
bool ClsImap::simpleMailboxCommand(std::string_view method, std::string_view word, Text mailbox) {
    Call call(*this, method);
    LogBase& log = call.log();
    log.LogData("mailbox", mailbox);
    if (!ensureAuthenticatedState(log)) return false;
    log.LogData("separatorChar", get_SeparatorChar());
    // The server gets the encoded name, while the log keeps both forms so that a refusal can be
    // traced to the encoding.
    std::string encoded(mailbox);
    if (!encodeMailboxName(encoded, log)) return call.finish(false);
    log.LogData("utf7EncodedMailboxName", encoded);
    ImapResultSet results;
    const bool answered = engine_.mailboxCommand(word, encoded, results, call.params, log);
    setLastResponseLines(results);
    if (!answered) return call.finish(false);
    if (!results.isOK(true, log)) {
        // Any word other than CREATE or SUBSCRIBE gets the unsubscribe texts, so a new command
        // sent through here needs a case of its own.
        const bool create = word == "CREATE";
        const bool subscribe = word == "SUBSCRIBE";
        log.LogError(create      ? "Failed to create mailbox"
                     : subscribe ? "Failed to subscribe to mailbox"
                                 : "Failed to unsubscribe to mailbox");
        log.LogData("mailbox", encoded);
        log.LogDataTrimmed(create      ? "imapCreateMailboxResponse"
                           : subscribe ? "imapSubscribeResponse"
                                       : "imapUnsubscribeResponse",
                           lastResponse_);
        if (create || subscribe) explainInvalidState(log);
        return call.finish(false);
    }
    return call.finish(true);
}

// Tries the name as given, then the other separator spellings. The last response afterwards
// belongs to the latest attempt that reached the server.
bool ClsImap::DeleteMailbox(Text mailbox) {
    Call call(*this, "DeleteMailbox");
    LogBase& log = call.log();
    if (!ensureAuthenticatedState(log)) return false;
    std::string name(mailbox);
    // name is captured by reference, which the retry depends on: it edits that string and calls
    // this again. The separator is also read anew each time.
    const Attempt attempt = [&](bool& answered) {
        log.LogData("mailbox", name);
        log.LogData("separatorChar", get_SeparatorChar());
        std::string encoded = name;
        // Cleared before encoding, so a name that cannot be encoded counts as unanswered and ends
        // the retries.
        answered = false;
        if (!encodeMailboxName(encoded, log)) return false;
        log.LogData("encodedMailbox", encoded);
        ImapResultSet results;
        answered = engine_.mailboxCommand("DELETE", encoded, results, call.params, log);
        setLastResponseLines(results);
        if (!answered) return false;
        if (results.isOK(true, log)) return true;
        log.LogError("Failed to delete mailbox...");
        log.LogDataTrimmed("imapDeleteResponse", lastResponse_);
        explainInvalidState(log);
        return false;
    };
    bool answered = false;
    if (attempt(answered)) return call.finish(true);
    return call.finish(retryWithOtherSeparator(*this, {&name}, attempt, answered, log));
}

// Works like DeleteMailbox, but with two names that are retried together. Both get the same
// separator change, so source and target are not sent in different spellings.
bool ClsImap::RenameMailbox(Text fromMailbox, Text toMailbox) {
    Call call(*this, "RenameMailbox");
    LogBase& log = call.log();
    if (!ensureAuthenticatedState(log)) return false;
    std::string from(fromMailbox);
    std::string to(toMailbox);
    // Encodes fresh copies on every call. from and to stay unencoded, so the retry can still find
    // and replace "/" and "." in them.
    const Attempt attempt = [&](bool& answered) {
        log.LogData("fromMailbox", from);
        log.LogData("toMailbox", to);
        log.LogData("separatorChar", get_SeparatorChar());
        std::string encodedFrom = from;
        std::string encodedTo = to;
        answered = false;
        if (!encodeMailboxName(encodedFrom, log) || !encodeMailboxName(encodedTo, log)) return false;
        log.LogData("utf7EncodedFromMbx", encodedFrom);
        log.LogData("utf7EncodedToMbx", encodedTo);
        ImapResultSet results;
        answered = engine_.renameMailbox(encodedFrom, encodedTo, results, call.params, log);
        setLastResponseLines(results);
        if (!answered) return false;
        if (results.isOK(true, log)) return true;
        log.LogError("Failed to rename mailbox...");
        log.LogDataTrimmed("imapRenameResponse", lastResponse_);
        explainInvalidState(log);
        return false;
    };
    bool answered = false;
    if (attempt(answered)) return call.finish(true);
    // Passing both names means that a separator character in either one is enough to start a
    // retry.
    return call.finish(retryWithOtherSeparator(*this, {&from, &to}, attempt, answered, log));
}

// Common to SELECT and EXAMINE, which opens the mailbox read-only. It tries the name, retries with
// other separators, then reads the mailbox state from the last response. That state is reset on
// failure as well, whereas the selected mailbox is changed only on success.
bool ClsImap::selectOrExamineMailbox(Text mailbox, bool examine, SocketParams& params, LogBase& log) {
    log.LogData("mailbox", mailbox);
    // Set before the command is sent, so it records the latest kind of request and not whether it
    // succeeded.
    lastSelectExamine_ = examine;
    std::string name(mailbox);
    // Keeps the same server response from being logged again by the checks on UIDNEXT and
    // UIDVALIDITY further down.
    bool responseLogged = false;
    const Attempt attempt = [&](bool& answered) {
        LogContextExitor context(log, "selectMailboxInner");
        log.LogData("mailboxPath", name);
        log.LogData("separatorChar", get_SeparatorChar());
        std::string encoded = name;
        answered = false;
        if (!encodeMailboxName(encoded, log)) return false;
        log.LogData("utf7EncodedMailboxPath", encoded);
        ImapResultSet results;
        const bool ok = engine_.sendSelectCommand(encoded, examine, results, answered, params, log);
        // Without a reply the old response is cleared. Otherwise the parsing below would find the
        // numbers of an earlier command and take them for this mailbox.
        if (answered) {
            setLastResponseLines(results);
        } else {
            setLastResponse(std::string());
        }
        return ok;
    };
    bool answered = false;
    bool ok = attempt(answered);
    // Can be called even when no reply came, because the retry then makes no attempt and returns
    // false.
    if (!ok) ok = retryWithOtherSeparator(*this, {&name}, attempt, answered, log);
    if (ok) {
        mailboxSelected_ = true;
        selectedMailbox_ = mailbox;
    } else {
        log.LogError("Failed to select/examine mailbox");
        log.LogData("mailbox", mailbox);
        log.LogDataTrimmed("imapSelectResponse", lastResponse_);
        explainInvalidState(log);
        responseLogged = true;
    }
    // Reset first, since a server may leave any of these out, and values of the mailbox selected
    // before must not remain.
    uidNext_ = 0;
    uidValidity_ = 0;
    highestModSeq_.clear();
    // Kept as text, since mod-sequences can exceed the 32 bits that numberAfter returns. 15 is the
    // length of "[HIGHESTMODSEQ ". A value without a closing bracket or longer than 32 characters
    // is ignored, so "[HIGHESTMODSEQ 715194045007]" yields 715194045007.
    if (const size_t at = lastResponse_.find("[HIGHESTMODSEQ "); at != lastResponse_.npos) {
        const size_t start = at + 15;
        const size_t close = lastResponse_.find(']', start);
        if (close != lastResponse_.npos && close - start <= 32) {
            highestModSeq_ = lastResponse_.substr(start, close - start);
            log.LogData("highestModSeq", highestModSeq_);
        }
    }
    // When the marker is there but its number reads as 0, the whole response is logged for
    // diagnosis. When the marker is absent, uidNext_ stays 0 and nothing is logged.
    if (const auto next = numberAfter(lastResponse_, "[UIDNEXT ")) {
        uidNext_ = *next;
        if (uidNext_ != 0) {
            log.LogDataLong("UidNext", uidNext_);
        } else if (!responseLogged) {
            log.LogDataTrimmed("imapSelectResponse2", lastResponse_);
            explainInvalidState(log);
            responseLogged = true;
        }
    }
    if (const auto validity = numberAfter(lastResponse_, "[UIDVALIDITY ")) {
        uidValidity_ = *validity;
        if (uidValidity_ != 0) {
            log.LogDataLong("UidValidity", uidValidity_);
        } else if (!responseLogged) {
            log.LogDataTrimmed("imapSelectResponse3", lastResponse_);
            explainInvalidState(log);
        }
    }
    return ok;
}

bool ClsImap::SelectMailbox(Text mailbox) {
    Call call(*this, "SelectMailbox");
    if (!ensureAuthenticatedState(call.log())) return false;
    return call.finish(selectOrExamineMailbox(mailbox, false, call.params, call.log()));
}

bool ClsImap::ExamineMailbox(Text mailbox) {
    Call call(*this, "ExamineMailbox");
    if (!ensureAuthenticatedState(call.log())) return false;
    return call.finish(selectOrExamineMailbox(mailbox, true, call.params, call.log()));
}

// The name is used for the log alone, because CLOSE acts on whichever mailbox is selected. By the
// IMAP standard it also removes messages marked \Deleted, without reporting them, unless the
// mailbox was opened read-only.
bool ClsImap::closeMailbox(Text mailbox, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "closeMailbox");
    log.LogData("mailbox", mailbox);
    ImapResultSet results;
    const bool answered = engine_.sendSimpleCommand("CLOSE", results, params, log);
    const bool ok = answeredOk(answered, results, "imapCloseResponse", log);
    // The selection is dropped whatever the server answered, but after the reply has been
    // evaluated.
    clearSelection();
    return ok;
}

bool ClsImap::CloseMailbox(Text mailbox) {
    Call call(*this, "CloseMailbox");
    // CLOSE is valid only in the selected state, so this asks for more than the authenticated
    // state the other mailbox commands need.
    if (!ensureSelectedState(call.log())) return false;
    return call.finish(closeMailbox(mailbox, call.params, call.log()));
}

// Turns the first usable STATUS line into one XML element. For (MESSAGES 231 UIDNEXT 44292) the
// result is <status messages="231" uidnext="44292" />. Attributes follow the order of the list in
// the loop, not the server's, and items that were not sent are left out.
bool ClsImap::GetMailboxStatus(Text mailbox, std::string& out) {
    Call call(*this, "GetMailboxStatus");
    LogBase& log = call.log();
    out.clear();
    if (!ensureAuthenticatedState(log)) return false;
    log.LogData("mailboxPath", mailbox);
    log.LogData("separatorChar", get_SeparatorChar());
    std::string encoded(mailbox);
    if (!encodeMailboxName(encoded, log)) return call.finish(false);
    log.LogData("utf7EncodedMailboxPath", encoded);
    ImapResultSet results;
    if (!engine_.mailboxCommand("STATUS", encoded, results, call.params, log)) {
        // Clears the stored response, so that the text of an earlier command is not taken for the
        // answer to this one.
        setLastResponse(std::string());
        return call.finish(false);
    }
    setLastResponseLines(results);
    if (!results.isOK(true, log)) return call.finish(false);
    std::string xml = "<status";
    bool failed = false;
    for (const std::string& line : results.lines) {
        if (!line.starts_with("* STATUS")) continue;
        // The mailbox name may be a quoted string or a literal holding "("; the item list follows it.
        ImapScanner in(line, 8);
        bool nil = false;
        // Reading the name as a string first moves the scanner past any parenthesis or item word
        // inside it, such as a mailbox called "UNSEEN (old)". A name that cannot be read marks the
        // call as failed, even if a later line parses.
        if (!in.readNString(nil)) {
            failed = true;
            continue;
        }
        in.skipSpace();
        if (in.peek() != '(') {
            log.LogError("unexpected response.");
            log.LogDataTrimmed("responseLine", line);
            failed = true;
            continue;
        }
        const std::string_view items = in.rest();
        for (const std::string_view item : {"MESSAGES", "RECENT", "UIDNEXT", "UIDVALIDITY", "UNSEEN"}) {
            const size_t at = items.find(item);
            if (at == items.npos) continue;
            // Steps over the item and the blank after it. In "(MESSAGES 231" the item is found at
            // 1, so pos becomes 1 + 8 + 1 = 10, the position of the 2.
            size_t pos = at + item.size() + 1;
            while (pos < items.size() && items[pos] == ' ') ++pos;
            bool negative = false;
            if (pos < items.size() && (items[pos] == '-' || items[pos] == '+')) negative = items[pos++] == '-';
            int64_t value = 0;
            // The bound stops the loop once the value reaches 2^32, so a long run of digits cannot
            // overflow the 64-bit sum.
            while (pos < items.size() && isDigit(items[pos]) && value < 0x100000000ll) {
                value = value * 10 + (items[pos++] - '0');
            }
            const auto number = static_cast<int32_t>(static_cast<uint32_t>(value));
            xml += " " + lowerAscii(item) + "=\"" + std::to_string(negative ? -number : number) + "\"";
        }
        break;
    }
    xml += " />";
    // out was cleared at the start and is assigned only past this point, so a failed call leaves
    // it empty and not half filled.
    if (failed) return call.finish(false);
    out = std::move(xml);
    return call.finish(true);
}

bool ClsImap::GetQuotaRoot(Text mailboxName, std::string& out) {
    Call call(*this, "GetQuotaRoot");
    if (call.log().verbose()) call.log().LogData("mailboxName", mailboxName);
    out.clear();
    // Checked before the command is built, because a line break in the name would end the command
    // and start another.
    if (!isSafeImapArgument(mailboxName)) return call.frame.fail("The mailbox name holds a line break or a NUL byte.");
    bool ok = false;
    if (!sendRawCommandInner("GETQUOTAROOT " + std::string(mailboxName), ok, call.params, call.log())) {
        return call.finish(false);
    }
    // The JSON is built from lastResponse_, so no other command may run between the exchange and
    // this line.
    composeQuotaJson(lastResponse_, out, call.log());
    return call.finish(true);
}

bool ClsImap::GetQuota(Text quotaRoot, std::string& out) {
    Call call(*this, "GetQuota");
    if (call.log().verbose()) call.log().LogData("quotaRoot", quotaRoot);
    out.clear();
    // The same check as in GetQuotaRoot. It looks at the raw argument, before the quoting that is
    // applied when the command is put together.
    if (!isSafeImapArgument(quotaRoot)) return call.frame.fail("The quota root holds a line break or a NUL byte.");
    bool ok = false;
    if (!sendRawCommandInner("GETQUOTA " + imapQuoted(quotaRoot), ok, call.params, call.log())) {
        return call.finish(false);
    }
    composeQuotaJson(lastResponse_, out, call.log());
    return call.finish(true);
}

bool ClsImap::SetQuota(Text quotaRoot, Text resource, int quota) {
    Call call(*this, "SetQuota");
    LogBase& log = call.log();
    if (log.verbose()) {
        log.LogData("quotaRoot", quotaRoot);
        log.LogData("resource", resource);
        log.LogDataLong("quota", quota);
    }
    // The resource is placed in the command without quotes, so both arguments are checked before
    // anything is sent.
    if (!isSafeImapArgument(quotaRoot) || !isSafeImapArgument(resource)) {
        return call.frame.fail("The quota root or resource holds a line break or a NUL byte.");
    }
    bool ok = false;
    // The resource and its limit form a parenthesised list: STORAGE with 512 ends the command with
    // (STORAGE 512).
    const std::string command =
        "SETQUOTA " + imapQuoted(quotaRoot) + " (" + std::string(resource) + " " + std::to_string(quota) + ")";
    // A failed exchange returns here. If the server replied but did not accept the quota, ok is
    // false, and that becomes the result below.
    if (!sendRawCommandInner(command, ok, call.params, log)) return call.finish(false);
    if (!ok) log.LogError("Response did not indicate success.");
    return call.finish(ok);
}

}  // namespace vantrel
