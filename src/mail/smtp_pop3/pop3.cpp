// POP3 commands and replies, and the commands of the transaction state (RFC 1939 sections 5 and 7).
#include "mail/smtp_pop3/pop3.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "mail/smtp_pop3/reply_line.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "mail/smtp_pop3/suspended_counting.h"
#include "net/socket/socket_params.h"
#include "platform/clock.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr std::string_view kMultiLineEnd = "\r\n.\r\n";
/// The largest listing (LIST, UIDL, CAPA, TOP) a server may send.
constexpr size_t kMaxListing = 64u << 20;
/// The largest message when the server did not list its size.
constexpr size_t kMaxMessage = 512u << 20;
/// A message may run past the size that LIST gave by as much again, and this: line ends that a server stores as LF
/// and sends as CR LF, and dot-stuffing, can at most double it.
constexpr size_t kListedSizeSlack = 1u << 20;
/// Message numbers above this in a listing are not believed.
constexpr int kHighestMsgNum = 4999999;
constexpr size_t kMostLoggedReply = 500;

bool isOk(std::string_view reply) {
    return beginsWithIgnoreCase(reply, "+OK");
}

/// One signed decimal after optional blanks, as a scanner's "%d" reads it.
bool scanInt(std::string_view& text, int& value) {
    text = trimmedLeft(text);
    size_t used = 0;
    if (!text.empty() && text[0] == '+') used = 1;
    long long parsed = 0;
    const auto [end, error] = std::from_chars(text.data() + used, text.data() + text.size(), parsed);
    if (error != std::errc() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int>(parsed);
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

/// One word after optional blanks, as "%s" reads it.
bool scanWord(std::string_view& text, std::string_view& word) {
    text = trimmedLeft(text);
    if (text.empty()) return false;
    const size_t end = std::min(text.find_first_of(" \t\r\n"), text.size());
    word = text.substr(0, end);
    text.remove_prefix(end);
    return true;
}

/// The lines of a listing: a line ends at CR, or at LF without a CR; the run of line ends after it is skipped, and
/// text after the last line end is not a line.
template <class Visit>
void forEachListingLine(std::string_view reply, Visit visit) {
    size_t start = 0;
    while (start < reply.size()) {
        const size_t cr = reply.find('\r', start);
        const size_t end = cr != reply.npos ? cr : reply.find('\n', start);
        if (end == reply.npos) return;
        const std::string_view line = trimmed(reply.substr(start, end - start));
        start = reply.find_first_not_of("\r\n", end);
        if (start == reply.npos) start = reply.size();
        if (line == "." || beginsWithIgnoreCase(line, "+OK")) continue;
        visit(line);
    }
}

std::string numberedCommand(std::string_view verb, int msgNum) {
    return std::string(verb) + " " + std::to_string(msgNum) + "\r\n";
}

}  // namespace

Pop3::~Pop3() {
    closeQuietly();
}

void Pop3::setHostname(std::string_view name) {
    const std::string_view value = trimmed(name);
    if (equalsIgnoreCase(value, hostname_)) return;
    hostname_ = value;
    reconnectNeeded_ = true;
}

void Pop3::setUsername(std::string_view name) {
    const std::string_view value = trimmed(name);
    if (equalsIgnoreCase(value, username_)) return;
    username_ = value;
    reconnectNeeded_ = true;
}

void Pop3::logTraffic(std::string_view direction, ByteView bytes) {
    if (trafficLogPath.empty() || trafficPaused_) return;
    std::FILE* file = std::fopen(trafficLogPath.c_str(), "ab");
    if (!file) return;
    if (direction != lastTrafficDirection_) {
        const std::string marker = "\r\n---- " + std::string(direction) + " ----\r\n";
        std::fwrite(marker.data(), 1, marker.size(), file);
        lastTrafficDirection_ = direction;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

bool Pop3::consumeStep(int step, std::string_view reply, SocketParams& params, LogBase& log) {
    if (!params.progress.hasSink() || step == 0) return true;
    if (!params.progress.consumeProgressAlways(step, log)) return true;
    log.LogError("POP3 command aborted by application");
    if (!reply.empty()) sessionLog += "< " + std::string(reply);
    return false;
}

bool Pop3::sendCommand(std::string_view command, std::string_view display, SocketParams& params, LogBase& log) {
    if (!connection_) {
        log.LogError("no connection.");
        return false;
    }
    std::string shown;
    if (!display.empty()) {
        shown = std::string(display) + "\r\n";
    } else if (command.starts_with("PASS ")) {
        shown = "PASS ****\r\n";
    } else {
        shown = command;
    }
    if (!connection_->sendBytes(asBytes(command), readTimeoutMs, params, log)) {
        log.LogError("Failed to send command");
        log.LogDataTrimmed("command", shown);
        if (!connection_->isSock2Connected(log)) connection_ = nullptr;
        return false;
    }
    logTraffic("Sending", asBytes(command));
    if (!consumeStep(commandStep, {}, params, log)) return false;
    sessionLog += "> " + shown;
    log.LogDataTrimmed("PopCmdSent", shown);
    params.progress.progressInfo("PopCmdSent", shown);
    return true;
}

void Pop3::dropAfterFailedRead(SocketParams& params, LogBase& log) {
    params.logSocketResults("pop3_getResponse", log);
    log.LogInfo("Closing the POP3 connection, so that a late reply cannot answer the next command.");
    closePopConnection(nullptr, log);
}

bool Pop3::getResponse(std::string_view match, std::string& reply, bool checkStatus, bool statusLineFirst,
                       SocketParams& params, LogBase& log) {
    reply.clear();
    if (!connection_) {
        log.LogError("no connection.");
        return false;
    }
    if (statusLineFirst) {
        std::string line;
        if (!readStatusLine(line, params, log)) return false;
        reply = line;
        if (!isOk(line)) {
            log.LogError("Non-success POP3 response status line.");
            sessionLog += "< " + line;
            return false;
        }
    }
    DataBuffer received;
    received.append(reply);
    const bool multiLine = match == kMultiLineEnd;
    const size_t before = received.size();
    const bool ok =
        multiLine ? readUntilTerminator(*connection_, kMultiLineEnd, received, kMaxListing, readTimeoutMs, params, log)
                  : readUntilTerminator(*connection_, match, received, kMaxReplyLine, readTimeoutMs, params, log);
    logTraffic("Received", received.view().subspan(before));
    reply.assign(received.text());
    if (!ok) {
        log.LogError(multiLine ? "Failed to received remainder of POP3 multi-line response."
                               : "Failed to receive "
                                 "POP3 response.");
        log.LogDataTrimmed("matchStr", match);
        sessionLog += "< " + reply;
        dropAfterFailedRead(params, log);
        return false;
    }
    if (!consumeStep(replyStep, reply, params, log)) return false;
    sessionLog += "< " + reply;
    const std::string shown = reply.size() > kMostLoggedReply ? reply.substr(0, kMostLoggedReply) + "...\r\n" : reply;
    params.progress.progressInfo("PopCmdResp", shown);
    log.LogDataTrimmed("PopCmdResp", shown);
    if (!checkStatus || isOk(reply) || reply == "+ \r\n") return true;
    log.LogError(beginsWithIgnoreCase(reply, "* OK") ? "This seems to be an IMAP server, and not a POP3 server..."
                                                     : "POP3 response indicates failure.");
    return false;
}

bool Pop3::readStatusLine(std::string& line, SocketParams& params, LogBase& log) {
    if (!readReplyLine(*connection_, line, readTimeoutMs, params, log)) {
        log.LogError("Failed to receive 1st line of response from POP3 server");
        dropAfterFailedRead(params, log);
        return false;
    }
    logTraffic("Received", asBytes(line));
    params.progress.progressInfo("PopCmdResp", line);
    log.LogDataTrimmed("PopCmdResp", line);
    return true;
}

bool Pop3::getOneLineResponse(std::string& reply, bool checkStatus, SocketParams& params, LogBase& log) {
    return getResponse("\r\n", reply, checkStatus, false, params, log);
}

bool Pop3::getMultiLineResponse(std::string& reply, bool statusLineFirst, SocketParams& params, LogBase& log) {
    return getResponse(kMultiLineEnd, reply, true, statusLineFirst, params, log);
}

bool Pop3::getRetrResponse(std::string& statusLine, DataBuffer& body, size_t maxBytes, SocketParams& params,
                           LogBase& log) {
    statusLine.clear();
    body.clear();
    if (!connection_) {
        log.LogError("no connection.");
        return false;
    }
    if (!readStatusLine(statusLine, params, log)) return false;
    sessionLog += "< " + statusLine;
    if (!isOk(statusLine)) {
        log.LogError("Non-success POP3 response status line");
        return false;
    }
    // The status line's LF stands before the body, so that an empty message (".\r\n" alone) ends as any other.
    body.appendChar('\n');
    const bool ok = readUntilTerminator(*connection_, "\n.\r\n", body, maxBytes, readTimeoutMs, params, log);
    body.removeHead(1);
    logTraffic("Received", body.view());
    if (!consumeStep(replyStep, {}, params, log)) return false;
    if (ok) return true;
    if (params.hasOnlyTimeout() && body.text().ends_with(">.\r\n")) {
        params.timedOut = false;
        body.shorten(3);
        body.append(kMultiLineEnd);
        return true;
    }
    log.LogError("Receive until matching . failed");
    dropAfterFailedRead(params, log);
    return false;
}

bool Pop3::cmdOneLineResponse(std::string_view command, std::string& reply, SocketParams& params, LogBase& log) {
    const uint64_t start = tickCountMs();
    if (!sendCommand(command, {}, params, log)) return false;
    if (log.verbose()) log.LogElapsedMs("sendCommand", start);
    const bool ok = getOneLineResponse(reply, true, params, log);
    if (log.verbose()) log.LogElapsedMs("getOneLineResponse", start);
    return ok;
}

bool Pop3::cmdMultiLineResponse(std::string_view command, std::string& reply, bool statusLineFirst,
                                SocketParams& params, LogBase& log) {
    const uint64_t start = tickCountMs();
    if (!sendCommand(command, {}, params, log)) return false;
    if (log.verbose()) log.LogElapsedMs("sendCommand", start);
    const bool ok = getMultiLineResponse(reply, statusLineFirst, params, log);
    if (log.verbose()) log.LogElapsedMs("getMultiLineResponse", start);
    return ok;
}

bool Pop3::cmdRetrResponse(std::string_view command, std::string& statusLine, DataBuffer& body, size_t maxBytes,
                           SocketParams& params, LogBase& log) {
    body.clear();
    const uint64_t start = tickCountMs();
    if (!sendCommand(command, {}, params, log)) {
        log.LogError("Failed to send command to POP3 server");
        log.LogDataTrimmed("command", command);
        return false;
    }
    if (log.verbose()) log.LogElapsedMs("sendCommand", start);
    if (params.progress.isAborted(log)) log.LogInfo("Application aborted POP3 operation.");
    const bool ok = getRetrResponse(statusLine, body, maxBytes, params, log);
    if (log.verbose()) log.LogElapsedMs("getRetrResponse", start);
    return ok;
}

bool Pop3::stat(int& count, uint32_t& size, SocketParams& params, LogBase& log) {
    count = -1;
    size = 0;
    std::string reply;
    {
        const SuspendedCounting quiet(params.progress);
        if (!cmdOneLineResponse("STAT\r\n", reply, params, log)) {
            log.LogError("Failed to get STAT response");
            return false;
        }
    }
    if (reply.size() > 300) {
        log.LogError("STAT response too long");
        return false;
    }
    log.LogDataTrimmed("statResponse", reply);
    std::string_view rest = reply;
    std::string_view word;
    int parsedCount = 0;
    int parsedSize = 0;
    if (!scanWord(rest, word) || !scanInt(rest, parsedCount) || !scanInt(rest, parsedSize)) {
        log.LogError("Failed to parse STAT response");
        return false;
    }
    count = statCount_ = parsedCount;
    size = statSize_ = static_cast<uint32_t>(parsedSize);
    statLoaded_ = true;
    return true;
}

int Pop3::getMailboxCount(SocketParams& params, LogBase& log) {
    if (statLoaded_) return statCount_;
    int count = -1;
    uint32_t size = 0;
    return stat(count, size, params, log) ? count : -1;
}

uint32_t Pop3::getMailboxSize(SocketParams& params, LogBase& log) {
    if (statLoaded_) return statSize_;
    int count = -1;
    uint32_t size = 0;
    return stat(count, size, params, log) ? size : 0;
}

bool Pop3::listAll(SocketParams& params, LogBase& log) {
    std::string reply;
    {
        const SuspendedCounting quiet(params.progress);
        if (!cmdMultiLineResponse("LIST\r\n", reply, false, params, log)) return false;
    }
    parseListAllResponse(reply, log);
    return true;
}

void Pop3::parseListAllResponse(std::string_view reply, LogBase& log) {
    LogContextExitor context(log, "parseListAllResponse");
    sizes_.clear();
    forEachListingLine(reply, [this](std::string_view line) {
        int msgNum = 0;
        int size = 0;
        if (!scanInt(line, msgNum) || !scanInt(line, size)) return;
        if (msgNum < 0 || msgNum > kHighestMsgNum) return;
        if (sizes_.size() <= static_cast<size_t>(msgNum)) sizes_.resize(static_cast<size_t>(msgNum) + 1, 0);
        sizes_[static_cast<size_t>(msgNum)] = size;
    });
    sizesLoaded_ = true;
}

bool Pop3::listOne(int msgNum, SocketParams& params, LogBase& log) {
    std::string reply;
    if (!cmdOneLineResponse(numberedCommand("LIST", msgNum), reply, params, log)) return false;
    if (containsSubstring(reply, "messages")) {
        std::string rest;
        if (!getResponse(kMultiLineEnd, rest, false, false, params, log)) return false;
        parseListAllResponse(reply + rest, log);
        return true;
    }
    std::string_view text = reply;
    std::string_view word;
    int number = 0;
    int size = 0;
    if (!scanWord(text, word) || !scanInt(text, number) || !scanInt(text, size)) {
        log.LogError("Failed to parse POP3 LIST response");
        log.LogDataTrimmed("response", reply);
        return false;
    }
    if (msgNum < 0 || msgNum > kHighestMsgNum) return false;
    if (sizes_.size() <= static_cast<size_t>(msgNum)) sizes_.resize(static_cast<size_t>(msgNum) + 1, 0);
    sizes_[static_cast<size_t>(msgNum)] = size;
    return true;
}

void Pop3::storeUidl(int msgNum, std::string_view uidl) {
    (*uidlMap_)[std::string(uidl)] = msgNum;
    if (uidlsByNumber_.size() <= static_cast<size_t>(msgNum)) uidlsByNumber_.resize(static_cast<size_t>(msgNum) + 1);
    uidlsByNumber_[static_cast<size_t>(msgNum)] = uidl;
}

bool Pop3::pop3_getAllUidls(bool& unsupported, std::string* listText, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "pop3_getAllUidls");
    unsupported = false;
    if (!inTransaction_) {
        log.LogError("Not in transaction state.");
        return false;
    }
    if (uidlUnsupported_) {
        unsupported = true;
        return false;
    }
    std::string reply;
    bool ok = false;
    {
        const SuspendedCounting quiet(params.progress);
        ok = cmdMultiLineResponse("UIDL\r\n", reply, true, params, log);
    }
    if (!ok) {
        if (beginsWithIgnoreCase(reply, "-ERR") || containsSubstringNoCase(reply, "not supported")) {
            unsupported = uidlUnsupported_ = true;
        }
        return false;
    }
    uidlMap_.emplace();
    uidlMap_->reserve(countCharOccurances(reply, '\n') * 2 + 13);
    uidlsByNumber_.clear();
    forEachListingLine(reply, [&](std::string_view line) {
        int msgNum = 0;
        std::string_view uidl;
        if (!scanInt(line, msgNum) || !scanWord(line, uidl)) return;
        if (msgNum < 0 || msgNum > kHighestMsgNum) return;
        if (listText) {
            *listText += uidl;
            *listText += "\r\n";
        }
        storeUidl(msgNum, uidl);
    });
    uidlMapLoaded_ = true;
    return true;
}

bool Pop3::uidlOne(int msgNum, SocketParams& params, LogBase& log) {
    std::string reply;
    if (!cmdOneLineResponse(numberedCommand("UIDL", msgNum), reply, params, log)) return false;
    std::string_view text = trimmedRight(reply, "\r\n");
    std::string_view word;
    (void)scanWord(text, word);
    (void)scanWord(text, word);
    const std::string_view uidl = trimmed(text);
    if (uidl.empty() || msgNum < 0 || msgNum > kHighestMsgNum) {
        log.LogError("Failed to parse POP3 UIDL response");
        log.LogDataTrimmed("response", reply);
        return false;
    }
    if (!uidlMap_) uidlMap_.emplace();
    storeUidl(msgNum, uidl);
    return true;
}

int Pop3::getMsgSizeWithList(int msgNum, SocketParams& params, LogBase& log) {
    const int cached = getMsgSizeByNum(msgNum);
    if (cached >= 0) return cached;
    if (!listOne(msgNum, params, log)) return -1;
    return getMsgSizeByNum(msgNum);
}

int Pop3::msgNumByUidlFetching(std::string_view uidl, bool& fetched, SocketParams& params, LogBase& log) {
    fetched = false;
    if (uidlUnsupported_) return -1;
    if (!uidlMap_) uidlMap_.emplace();
    const int known = lookupMsgNumByUidl(uidl);
    if (known >= 0) return known;
    bool unsupported = false;
    if (!pop3_getAllUidls(unsupported, nullptr, params, log)) return -1;
    fetched = true;
    const int found = lookupMsgNumByUidl(uidl);
    if (found < 0) {
        log.LogError("UIDL not found on POP3 server");
        log.LogData("uidl", uidl);
    }
    return found;
}

int Pop3::msgNumByUidl(std::string_view uidl, SocketParams& params, LogBase& log) {
    const int known = lookupMsgNumByUidl(uidl);
    if (known >= 1) return known;
    bool fetched = false;
    return msgNumByUidlFetching(uidl, fetched, params, log);
}

bool Pop3::markForDelete(int msgNum, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "markForDelete");
    if (deleteMarks_.contains(msgNum)) {
        log.LogError("Message already marked for delete");
        log.LogDataLong("msgNum", msgNum);
        return false;
    }
    std::string reply;
    bool ok = false;
    {
        const SuspendedCounting quiet(params.progress);
        ok = cmdOneLineResponse(numberedCommand("DELE", msgNum), reply, params, log);
    }
    if (!ok) {
        log.LogInfo("message may not have been successfully marked for delete");
        return false;
    }
    log.LogInfo("message successfully marked for delete");
    deleteMarks_.insert(msgNum);
    deleteMarkOrder_.push_back(msgNum);
    return true;
}

bool Pop3::retrOrTop(int msgNum, bool headerOnly, int bodyLines, DataBuffer& body, SocketParams& params, LogBase& log) {
    body.clear();
    if (deleteMarks_.contains(msgNum)) {
        log.LogError("Message already marked for delete.");
        log.LogDataLong("msgNum", msgNum);
        return false;
    }
    const std::string command =
        headerOnly ? "TOP " + std::to_string(msgNum) + " " + std::to_string(std::max(bodyLines, 1)) + "\r\n"
                   : numberedCommand("RETR", msgNum);
    const int listed = getMsgSizeByNum(msgNum);
    const size_t maxBytes = listed > 0 ? 2 * static_cast<size_t>(listed) + kListedSizeSlack : kMaxMessage;
    std::string statusLine;
    if (!cmdRetrResponse(command, statusLine, body, maxBytes, params, log)) {
        if (listed > 0 && body.size() >= maxBytes) {
            log.LogError("The message ran past twice the size that LIST gave, and 1 MiB more, without its final line.");
            log.LogDataLong("listedSize", listed);
        }
        return false;
    }
    const std::string_view text = body.text();
    if (text.ends_with("\r\n\r\n\r\n.\r\n")) {
        body.shorten(9);
        body.append(kMultiLineEnd);
    } else if (text.ends_with("\r\n\r\n.\r\n")) {
        body.shorten(7);
        body.append(kMultiLineEnd);
    }
    return true;
}

bool Pop3::fetchMime(int msgNum, DataBuffer& mime, SocketParams& params, LogBase& log) {
    mime.clear();
    if (!inTransaction_) {
        log.LogError("Not in transaction state.");
        return false;
    }
    if (!retrOrTop(msgNum, false, 0, mime, params, log)) {
        log.LogDataLong("FailedMsgNum", msgNum);
        return false;
    }
    if (mime.text().ends_with(kMultiLineEnd)) mime.shorten(3);
    // Undo the dot-stuffing in place: "\n.." becomes "\n.". The runs between stuffed lines move in one piece each.
    const std::string_view text = mime.text();
    uint8_t* bytes = mime.data();
    size_t kept = 0;
    // The first line is stuffed like any other (RFC 1939 section 3).
    size_t read = text.starts_with("..") ? 1 : 0;
    for (size_t found = text.find("\n..", read); found != text.npos; found = text.find("\n..", read)) {
        const size_t run = found + 2 - read;  // up to and including the first dot
        if (kept != read) std::memmove(bytes + kept, bytes + read, run);
        kept += run;
        read = found + 3;
    }
    const size_t rest = text.size() - read;
    if (kept != read) std::memmove(bytes + kept, bytes + read, rest);
    kept += rest;
    mime.truncate(kept);
    return true;
}

bool Pop3::noop(SocketParams& params, LogBase& log) {
    std::string reply;
    return cmdOneLineResponse("NOOP\r\n", reply, params, log);
}

bool Pop3::rset(SocketParams& params, LogBase& log) {
    std::string reply;
    if (!cmdOneLineResponse("RSET\r\n", reply, params, log)) return false;
    deleteMarks_.clear();
    deleteMarkOrder_.clear();
    return true;
}

bool Pop3::sendRawCommand(std::string_view command, std::string_view charset, std::string& reply, SocketParams& params,
                          LogBase& log) {
    reply.clear();
    const bool multiLine = equalsIgnoreCase(command, "CAPA") || equalsIgnoreCase(command, "UIDL");
    const std::string_view name = trimmed(charset);
    DataBuffer bytes = textToCharset(command, name.empty() ? std::string_view("windows-1252") : name);
    if (!isSafeCommandValue(bytes.text())) {
        log.LogError("A raw command must be one line: it holds a line break or a NUL byte.");
        return false;
    }
    bytes.append("\r\n");
    std::string received;
    const SuspendedCounting quiet(params.progress);
    const bool ok = multiLine ? cmdMultiLineResponse(bytes.text(), received, true, params, log)
                              : cmdOneLineResponse(bytes.text(), received, params, log);
    if (!ok) return false;
    XString text;
    text.appendAnsi(received);
    reply = text.getUtf8();
    return true;
}

}  // namespace vantrel
