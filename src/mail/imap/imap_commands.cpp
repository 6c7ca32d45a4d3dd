// The command builders: one command line each, sent under a fresh tag, and the answer collected.
#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/xml_escape.h"
#include "mail/imap/imap_engine.h"
#include "mail/imap/imap_summary.h"
#include "mail/imap/imap_values.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

// Names without their backslash, so that systemFlagForm can recognise them when a caller leaves it
// out.
constexpr std::string_view kSystemFlags[] = {"Seen", "Answered", "Draft", "Flagged", "Deleted"};

// "seen" becomes "\seen", with the caller's case kept, since the comparison ignores case. Names
// that already start with a backslash or "$" pass unchanged, and so does a keyword such as "Work".
std::string systemFlagForm(std::string_view flag) {
    const std::string_view name = trimmed(flag);
    if (!name.starts_with('\\') && !name.starts_with('$')) {
        for (const std::string_view system : kSystemFlags) {
            if (equalsIgnoreCase(name, system)) return "\\" + std::string(name);
        }
    }
    return std::string(name);
}

/// Splits a flag list at blanks; double-quoted groups stay together and a backslash keeps the next byte with it.
std::vector<std::string> splitFlagList(std::string_view text) {
    std::vector<std::string> names;
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) {
            // The clear below gives the moved-from string a known state again. Runs of blanks add
            // no empty names.
            if (!current.empty()) names.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
        // Only a quote is pulled in after a backslash, so that it does not switch `quoted`. In
        // "\Seen" the backslash is copied like any other byte.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') current += text[++i];
    }
    if (!current.empty()) names.push_back(std::move(current));
    return names;
}

}  // namespace

// Turns one line received while idling into an XML element: "* 5 EXISTS" becomes
// <exists>5</exists>. Lines with a number but an unknown word are kept as raw text. False is for
// lines without a message number, such as "* OK Still here", and for FETCH lines without a usable
// flag list; nothing has been added to `xml` then.
bool idleLineToXml(std::string_view line, std::string& xml) {
    const std::string_view trimmedLine = trimmedRight(line, "\r\n");
    // The length test must come first, as the digit is looked for at index 2.
    if (trimmedLine.size() < 3 || trimmedLine[0] != '*' || !isDigit(trimmedLine[2])) return false;
    size_t end = 2;
    while (end < trimmedLine.size() && isDigit(trimmedLine[end])) ++end;
    if (end >= trimmedLine.size() || trimmedLine[end] != ' ') return false;
    const std::string_view number = trimmedLine.substr(2, end - 2);
    const std::string_view rest = trimmedLine.substr(end + 1);
    if (rest.starts_with("FETCH")) {
        uint32_t seq = 0;
        std::vector<FetchItem> items;
        if (!parseFetchResponse(trimmedLine, seq, items)) return false;
        const FetchItem* flags = findFetchItem(items, "FLAGS");
        // All checks of a FETCH line are done before the first write, so a rejected line leaves no
        // half-written element behind.
        if (!flags || flags->value.size() < 2 || flags->value.front() != '(') return false;
        xml += "<flags seqnum=\"";
        xml += number;
        xml += '"';
        // A server need not send the UID along, so the attribute appears only when it is there and
        // reads as a number.
        if (const FetchItem* uid = findFetchItem(items, "UID")) {
            ImapScanner in(uid->value);
            if (const auto value = in.readNumber()) xml += " uid=\"" + std::to_string(*value) + "\"";
        }
        xml += '>';
        // Cuts off the parentheses: in "(\Seen \Draft)" the 14 bytes shrink to 12, from index 1
        // on.
        for (const std::string& name : splitFlagList(flags->value.substr(1, flags->value.size() - 2))) {
            xml += "<flag>";
            appendXmlEscaped(xml, name, XmlEscapes::MarkupAndQuot);
            xml += "</flag>";
        }
        xml += "</flags>";
        return true;
    }
    const std::string_view word = rest.substr(0, 5);
    for (const std::string_view element : {"expunge", "exists", "recent"}) {
        // Both sides are cut to five letters, so EXPUNGE is recognised by "EXPUN" and RECENT by
        // "RECEN".
        if (word == upperAscii(element).substr(0, 5)) {
            xml += "<" + std::string(element) + ">" + std::string(number) + "</" + std::string(element) + ">";
            return true;
        }
    }
    xml += "<raw>";
    appendXmlEscaped(xml, line, XmlEscapes::MarkupAndQuot);
    xml += "</raw>";
    return true;
}

// IDLE and DONE are two halves of one IMAP command. The server sends the tagged completion of IDLE
// only after DONE, so the tag is kept in `idleTag` between the two calls. Any other word is an
// ordinary command and goes through runCommand.
bool _vnImap::sendSimpleCommand(std::string_view word, ImapResultSet& results, SocketParams& params, LogBase& log) {
    if (word == "IDLE") {
        idling = true;
        const std::string tag = getNextTag();
        idleTag = tag;
        // The answer to IDLE ends with the continuation request, not with a tagged line, so "+"
        // stands in for the tag.
        results.setTag("+");
        results.setCommand(word);
        lastCommand = tag + " IDLE";
        sessionLogRequest(lastCommand + "\r\n");
        if (!sendCommand(lastCommand + "\r\n", params, log)) {
            log.LogError("Failed to send command");
            log.LogDataTrimmed("ImapCommand", lastCommand);
            idling = false;
            return false;
        }
        reportSent(lastCommand, params, log);
        // The continuation starts the idling; a tagged answer refuses it.
        sessionLogResponseMarker();
        std::string entry;
        const std::string tagSpace = tag + " ";
        ImapAnswerBudget budget;
        for (;;) {
            if (!readResponse(entry, params, log, &budget)) {
                idling = false;
                return false;
            }
            const bool continuation = entry.starts_with("+");
            const bool refused = entry.starts_with(tagSpace);
            results.lines.push_back(std::move(entry));
            // The string was moved into the results; this gives it a defined, empty state before
            // the next read.
            entry = {};
            // `idling` and `idleTag` stay set from here until DONE is sent.
            if (continuation) return true;
            if (refused) {
                idling = false;
                idleTag.clear();
                return false;
            }
        }
    }
    if (word == "DONE") {
        idling = false;
        // The tag is taken out before sending, so it serves for one DONE only.
        const std::string tag = idleTag;
        idleTag.clear();
        results.setTag(tag);
        results.setCommand(word);
        lastCommand = "DONE";
        sessionLogRequest("DONE\r\n");
        if (!sendCommand("DONE\r\n", params, log)) {
            log.LogError("Failed to send command");
            return false;
        }
        reportSent(lastCommand, params, log);
        // Without an IDLE before it there is no tag to wait for, so the result is false although
        // DONE has been sent.
        return !tag.empty() && getCompleteResponse(tag, results, params, log);
    }
    if (!runCommand(word, word, results, params, log)) {
        idling = false;
        return false;
    }
    return true;
}

// Sends the caller's text as a command. With the prefix, each "<NULL>" in the text becomes a zero
// byte: "[replace-nulls] X a<NULL>b" sends X, a blank, a, the zero byte and b. The log shows the
// form with the readable "<NULL>".
bool _vnImap::sendRawCommand(std::string_view text, ImapResultSet& results, SocketParams& params, LogBase& log) {
    const std::string_view command = trimmed(text);
    if (!command.starts_with("[replace-nulls]")) return runCommand("RAW", command, results, params, log);
    std::string line(command);
    line.erase(0, std::string_view("[replace-nulls]").size());
    const std::string shown = std::string(trimmed(line));
    std::string bytes(shown);
    // The length is given because a plain literal would end at its zero byte and count as empty.
    replaceAllOccurances(bytes, "<NULL>", std::string_view("\0", 1));
    return sendRawCommandBytes(asBytes(bytes), results, params, log, shown);
}

bool _vnImap::sendRawCommandBytes(ByteView bytes, ImapResultSet& results, SocketParams& params, LogBase& log,
                                  std::string_view shown) {
    if (bytes.empty()) return false;
    const std::string tag = getNextTag();
    results.setTag(tag);
    results.setCommand("RAW");
    // Trimming drops a line end that the caller may have supplied, as one is appended below.
    // lastCommand is taken before that, so it has none.
    std::string line = tag + " " + std::string(trimmed(asText(bytes)));
    lastCommand = shown.empty() ? line : tag + " " + std::string(shown);
    sessionLogRequest(lastCommand + "\r\n");
    line += "\r\n";
    if (!sendCommand(line, params, log)) return false;
    reportSent(lastCommand, params, log);
    return getCompleteResponse(tag, results, params, log);
}

// Builds three forms of command: SORT (keys) charset criteria, THREAD algorithm charset criteria,
// and SEARCH with CHARSET only when one is given. SORT and THREAD require a charset in their
// syntax, so UTF-8 is filled in when the caller names none.
bool _vnImap::searchOrSort(bool uid, std::string_view command, std::string_view charset,
                           std::string_view sortOrAlgorithm, std::string_view criteria, ImapResultSet& results,
                           SocketParams& params, LogBase& log) {
    const bool sort = command == "SORT";
    const bool thread = command == "THREAD";
    const std::string_view word = sort ? "SORT" : thread ? "THREAD" : "SEARCH";
    std::string line = std::string(uid ? "UID " : "") + std::string(word) + " ";
    if (sort) line += "(" + std::string(sortOrAlgorithm) + ")";
    if (thread) line += sortOrAlgorithm;
    const std::string_view chosen = trimmed(charset);
    if (!chosen.empty()) {
        if (sort || thread) {
            line += " " + upperAscii(chosen);
        } else {
            line += "CHARSET " + std::string(chosen);
        }
    } else if (sort || thread) {
        line += " UTF-8";
    }
    // The first trim removes the blank after SEARCH when no charset follows, so that one blank is
    // left before the criteria. The second removes that blank when the criteria are empty.
    line = std::string(trimmed(line)) + " " + std::string(criteria);
    line = std::string(trimmed(line));
    log.LogDataTrimmed("Command", line);
    const bool reportTimeouts = params.reportTimeouts;
    // Switched off for this one command, since a timeout gets its own, more helpful messages
    // below. The caller's setting is put back whatever the result.
    params.reportTimeouts = false;
    const bool ok = runCommand(word, line, results, params, log);
    params.reportTimeouts = reportTimeouts;
    // The advice fits only a slow server, so it is held back when anything other than a timeout
    // went wrong.
    if (!ok && params.hasOnlyTimeout()) {
        log.LogError("The IMAP server is taking a long time to respond to the SEARCH command.");
        log.LogError("It took longer than the value of the Imap.ReadTimeout property.");
        log.LogError(
            "It is likely the SEARCH command was over a large mailbox and takes the server quite some time "
            "to respond.");
        log.LogError("Try increasing the value of the Imap.ReadTimeout property.");
    }
    return ok;
}

bool _vnImap::sendListCommand(bool subscribed, std::string_view reference, std::string_view pattern,
                              ImapResultSet& results, SocketParams& params, LogBase& log) {
    std::string line = subscribed ? "LSUB " : "LIST ";
    line += imapQuoted(reference);
    // An empty pattern becomes "%", which matches one level of the hierarchy, while "*" would
    // match all levels. The pattern is placed between the quotes as it stands, unlike the
    // reference, which goes through imapQuoted.
    line += " \"" + std::string(pattern.empty() ? "%" : pattern) + "\"";
    return runCommand(subscribed ? "LSUB" : "LIST", line, results, params, log);
}

// Two outputs separate two kinds of failure: false with `gotResponse` false means that the
// exchange broke down, and false with `gotResponse` true means that the server refused the
// mailbox.
bool _vnImap::sendSelectCommand(std::string_view mailbox, bool examine, ImapResultSet& results, bool& gotResponse,
                                SocketParams& params, LogBase& log) {
    gotResponse = false;
    // Zeroed before sending, so a failed selection does not leave the count of the previous
    // mailbox.
    numMessages = 0;
    const std::string_view word = examine ? "EXAMINE" : "SELECT";
    if (!runCommand(word, std::string(word) + " \"" + std::string(mailbox) + "\"", results, params, log)) {
        return false;
    }
    gotResponse = true;
    if (!results.isOK(true, log)) return false;
    // Changed only after an OK, together with the count below.
    examined = examine;
    for (const std::string& line : results.lines) {
        if (!line.starts_with("*")) continue;
        const std::string_view text = trimmed(line);
        if (!text.ends_with("EXISTS")) continue;
        ImapScanner in(text.substr(1));
        // "* 23 EXISTS" sets the count to 23; if several such lines come, the last one counts.
        if (const auto count = in.readNumber()) numMessages = *count;
    }
    return true;
}

bool _vnImap::mailboxCommand(std::string_view word, std::string_view mailbox, ImapResultSet& results,
                             SocketParams& params, LogBase& log) {
    std::string line = std::string(word) + " \"" + std::string(mailbox) + "\"";
    // STATUS is the one command here that needs a list of items after the mailbox name.
    if (word == "STATUS") line += " (MESSAGES RECENT UIDNEXT UIDVALIDITY UNSEEN)";
    return runCommand(word, line, results, params, log);
}

bool _vnImap::renameMailbox(std::string_view from, std::string_view to, ImapResultSet& results, SocketParams& params,
                            LogBase& log) {
    return runCommand("RENAME", "RENAME \"" + std::string(from) + "\" \"" + std::string(to) + "\"", results, params,
                      log);
}

bool _vnImap::fetchMultipleSummaries(std::string_view set, bool uid, std::string_view items, ImapResultSet& results,
                                     SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchMultipleSummaries");
    const std::string line = std::string(uid ? "UID " : "") + "FETCH " + std::string(set) + " " + std::string(items);
    return runCommand("FETCH", line, results, params, log);
}

// Fetches one message and looks for it among the returned lines. A server may add FETCH lines for
// other messages at any time, so a line counts only when its own number fits. `summary` is written
// only when the result is `found`.
_vnImap::SummaryFetch _vnImap::fetchOneSummary(uint32_t id, bool uid, std::string_view items, ImapResultSet& results,
                                               ImapMsgSummary& summary, SocketParams& params, LogBase& log) {
    if (!fetchMultipleSummaries(std::to_string(id), uid, items, results, params, log)) {
        return SummaryFetch::exchangeFailed;
    }
    if (!results.isOK(true, log)) return SummaryFetch::notOk;
    for (size_t i = 0; i < results.lines.size(); ++i) {
        const std::string& line = results.lines[i];
        ImapMsgSummary candidate;
        if (!line.starts_with("* ") || !summaryFromFetch(line, candidate, log, results.literalsOf(i))) continue;
        // By UID the line must really carry one, as `uidValid` says; a missing UID must not pass
        // for a match.
        if (uid ? (candidate.uidValid && candidate.uid == id) : candidate.seqNum == id) {
            summary = std::move(candidate);
            return SummaryFetch::found;
        }
    }
    return SummaryFetch::notFound;
}

bool _vnImap::fetchMsgSummary(uint32_t id, bool uid, std::string_view items, ImapMsgSummary& summary,
                              SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchMsgSummary");
    // Only sequence numbers are tested for zero, before anything is sent.
    if (!uid && id == 0) return log.fail("Invalid sequence number.  IMAP sequence numbers begin at 1 (not 0).");
    ImapResultSet results;
    switch (fetchOneSummary(id, uid, items, results, summary, params, log)) {
        case SummaryFetch::exchangeFailed: return log.fail("Fetch summary failed.");
        case SummaryFetch::notOk:
            log.LogError("Non-OK response.");
            log.LogDataLong("msgID", id);
            log.LogDataLong("bUid", uid ? 1 : 0);
            return false;
        case SummaryFetch::notFound: return log.fail("Parse summary failed.");
        case SummaryFetch::found: return true;
    }
    return false;
}

bool _vnImap::copyOrMove(std::string_view word, std::string_view set, bool uid, std::string_view mailbox,
                         ImapResultSet& results, SocketParams& params, LogBase& log) {
    const std::string line = std::string(uid ? "UID " : "") + std::string(word) + " " + std::string(set) + " \"" +
                             std::string(mailbox) + "\"";
    if (word == "COPY") log.LogDataTrimmed("Command", line);
    return runCommand(word, line, results, params, log);
}

bool _vnImap::storeFlag(std::string_view set, bool uid, bool add, std::string_view flag, ImapResultSet& results,
                        SocketParams& params, LogBase& log) {
    // Without a set the command would read "STORE  +FLAGS.SILENT", which a server cannot parse.
    if (trimmed(set).empty()) return log.fail("Empty message set");
    // Only this method, which takes a single flag, adds a missing backslash; storeFlags sends its
    // list as given.
    const std::string name = systemFlagForm(flag);
    return storeFlags(set, uid, add, name, results, params, log);
}

bool _vnImap::storeFlags(std::string_view set, bool uid, bool add, std::string_view flags, ImapResultSet& results,
                         SocketParams& params, LogBase& log) {
    if (!isSafeImapArgument(flags)) return log.fail("A flag name holds a line break or a NUL byte.");
    // With .SILENT the server is asked not to send the changed flags back. Adding \Seen to UID 7
    // gives "UID STORE 7 +FLAGS.SILENT (\Seen)".
    const std::string line = std::string(uid ? "UID " : "") + "STORE " + std::string(trimmed(set)) + " " +
                             (add ? "+" : "-") + "FLAGS.SILENT (" + std::string(flags) + ")";
    return runCommand("STORE", line, results, params, log);
}

// Uploads a message in two steps: the command line announces its size, and the message follows
// only when the server asks for it. Problems with the date do not stop the upload; the date is
// left out instead, and the server then uses the current time.
bool _vnImap::appendMime(std::string_view mailbox, std::string_view mime, std::string_view date, bool seen,
                         bool deleted, bool flagged, bool answered, bool draft, ImapResultSet& results,
                         SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "appendMime");
    log.LogData("date", date);
    std::string dateText(date);
    replaceFirstOccurance(dateText, " (GMT)", " +0000");
    replaceFirstOccurance(dateText, " (BST)", " +0100");
    replaceFirstOccurance(dateText, " (UTC)", " +0000");
    // Cutting three letters keeps the blank before them, so "10:00:00 GMT" becomes "10:00:00
    // +0000".
    if (dateText.ends_with("GMT") || dateText.ends_with("UTC")) {
        dateText.resize(dateText.size() - 3);
        dateText += "+0000";
    }
    // Under ten bytes there is no room for a full date with its time.
    if (!dateText.empty() && dateText.size() < 10) {
        log.LogData("invalidDate", dateText);
        dateText.clear();
    } else if (dateText.size() >= 2 && dateText[1] == '-') {
        // IMAP wants the day two characters wide, so a one-digit day such as "1-Jan" gets a blank
        // in front.
        dateText.insert(0, " ");
    }
    if (!isSafeImapArgument(dateText)) {
        log.LogError("The date holds a line break or a NUL byte; it is not sent.");
        dateText.clear();
    }
    const std::string_view body = trimmed(mime);
    const std::string tag = getNextTag();
    results.setTag(tag);
    results.setCommand("APPEND");
    std::string line = tag + " APPEND \"" + std::string(mailbox) + "\"";
    std::string flags;
    const std::pair<bool, std::string_view> chosen[] = {
        {seen, "\\Seen"}, {deleted, "\\Deleted"}, {flagged, "\\Flagged"}, {answered, "\\Answered"}, {draft, "\\Draft"}};
    for (const auto& [on, name] : chosen) {
        if (!on) continue;
        if (!flags.empty()) flags += ' ';
        flags += name;
    }
    if (!flags.empty()) line += " (" + flags + ")";
    if (!dateText.empty()) {
        line += " " + imapQuoted(dateText);
        log.LogData("dateInCommand", "[" + dateText + "]");
    }
    // The announced size counts the trimmed body and the first line end after it: a body of 100
    // bytes is announced as {102}.
    line += " {" + std::to_string(body.size() + 2) + "}";
    lastCommand = line;
    sessionLogRequest(line + "\r\n");
    if (!sendCommand(line + "\r\n", params, log)) {
        log.LogError("Failed to send APPEND command");
        log.LogDataTrimmed("ImapCommand", line);
        return false;
    }
    reportSent(line, params, log);
    sessionLogResponseMarker();
    // The message goes out only after the server's continuation request.
    const std::string tagSpace = tag + " ";
    std::string entry;
    // The responses before and after the message make one answer, kept in one result set.
    ImapAnswerBudget budget;
    for (bool first = true;; first = false) {
        if (!readResponse(entry, params, log, &budget)) return log.fail("Failed to get first APPEND response.");
        // Keeps the very first line after the command, whether it is the continuation request, an
        // untagged line or a refusal.
        if (first) lastIntermediateResponse = entry;
        if (entry.starts_with("+")) break;
        const bool tagged = entry.starts_with(tagSpace);
        results.lines.push_back(entry);
        if (!tagged) continue;
        const std::string_view status = trimmedLeft(std::string_view(entry).substr(tagSpace.size()), " ");
        log.LogDataTrimmed("errorResponse", entry);
        if (status.starts_with("BAD") && containsSubstring(entry, "Command received in Invalid state")) {
            log.LogError(
                "Check to make sure the session is in the authenticated state.  It may be that the login "
                "never happened or failed.");
        }
        // A tagged line before the continuation is a refusal. The message is not sent, and the
        // line stays in `results` for the caller.
        return false;
    }
    lastAppendedMime = body;
    std::string data;
    data.reserve(body.size() + 4);
    data += body;
    // The first of these two line ends belongs to the announced size; the second ends the command
    // line itself. With 100 bytes of body, 104 go out.
    data += "\r\n\r\n";
    log.LogDataLong("mimeLength", body.size() + 2);
    if (!sendCommand(data, params, log)) return log.fail("Failed to send MIME message");
    bool noop = false;
    for (const std::string& suffix : appendNoopHosts) {
        // An empty suffix is skipped because every host name ends with it, which would send the
        // NOOP to all hosts.
        if (!suffix.empty() && connectedHost_.ends_with(suffix)) noop = true;
    }
    log.LogData("lastConnectedHostname", connectedHost_);
    ImapResultSet noopResults;
    std::string noopTag;
    if (noop) {
        noopTag = getNextTag();
        noopResults.setTag(noopTag);
        // Sent right behind the message, before the answer to APPEND is read. The two answers are
        // told apart by their tags and read in the order of sending.
        if (!sendCommand(noopTag + " NOOP\r\n", params, log)) return false;
    }
    if (!getCompleteResponse(tag, results, params, log, &budget)) {
        return log.fail("Failed to get complete response after appending MIME.");
    }
    // This answer must be read as well, or it would still be waiting when the next command looks
    // for its own.
    if (noop) return getCompleteResponse(noopTag, noopResults, params, log);
    return true;
}

// Collects what the server has reported since IDLE as one XML document. A positive wait applies to
// the first line; zero or less only looks whether something is there. Running out of time is the
// normal end and gives true, even when nothing came.
bool _vnImap::idleCheck(int waitMs, std::string& xml, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "idleCheck");
    xml = "<idle>";
    if (waitMs <= 0) {
        if (!connection_) {
            xml += "</idle>";
            return false;
        }
        // Bytes that are already in the buffer would not show up when the socket is polled, so the
        // buffer is asked first.
        if (!connection_->hasBufferedInput() && !connection_->pollDataAvailable(params, log)) {
            xml += "</idle>";
            return !params.hasNonTimeoutError();
        }
        // Something has arrived, so a short wait is enough to read it.
        waitMs = 10;
    }
    bool ok = true;
    std::string line;
    // A server that never pauses would keep this loop going: what it may send in one check is bounded.
    ImapAnswerBudget budget;
    // After the first line the wait drops to 1 ms: later turns pick up only what is already on its
    // way and do not add up to a multiple of the caller's wait.
    for (uint32_t wait = static_cast<uint32_t>(waitMs);; wait = 1) {
        if (!connection_) {
            ok = false;
            break;
        }
        // Clears what the previous read left, so that hasOnlyTimeout below speaks of this read
        // alone.
        params.initFlags();
        if (!getImapResponseLine(line, wait, params, log, true, kMaxIdleLineSize)) {
            if (params.hasOnlyTimeout()) break;
            log.LogError("Failed to receive IDLE data on socket.");
            sessionLogError("Failed to receive IDLE data on socket.");
            ok = false;
            break;
        }
        sessionLogAppend(line);
        const size_t xmlBefore = xml.size();
        // A line that cannot be turned into XML is logged and skipped; it does not end the check.
        if (line != "\r\n" && !idleLineToXml(line, xml)) log.LogDataTrimmed("idleResponseParseError", line);
        // What a check keeps is its XML, which escaping can make several times as long as the line.
        if (!budget.take(std::max(line.size(), xml.size() - xmlBefore), 0, log)) {
            // With the bound used up, unread lines may still be coming in and would mix with later
            // answers, so the connection is given up. The XML collected so far is still returned.
            closeQuietly();
            ok = false;
            break;
        }
    }
    // Reached from every way out of the loop, so the document is closed even when the result is
    // false.
    xml += "</idle>";
    return ok;
}

}  // namespace vantrel
