// The command and reply cycle of the control channel (RFC 959, sections 4.1 and 4.2).
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/connection/socket2.h"
#include "net/ftp/ftp2.h"
#include "net/socket/socket_params.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

constexpr size_t kMostDrainedPerRead = 2000;
constexpr std::string_view kNotConnected =
    "Not connected to an FTP server.  The connection was previously lost, or it was never established.\r\n"
    "If a previous call to Vantrel failed, your application must first reconnect and re-login, and if needed, "
    "change to the correct remote directory before sending another command.";

/// A line whose first word is PASS or ACCT carries a secret, however it was sent: also through Quote.
bool isSensitive(std::string_view line) {
    const std::string_view verb = firstWord(trimmedLeft(line));
    return equalsIgnoreCase(verb, "PASS") || equalsIgnoreCase(verb, "ACCT");
}

std::string maskedLine(std::string_view line, std::string_view mask) {
    return upperAscii(firstWord(trimmedLeft(line))) + std::string(mask);
}

/// Keeps control traffic out of percent done.
class PercentPause {
public:
    explicit PercentPause(ProgressMonitor& progress)
        : progress_(progress), before_(std::exchange(progress.percentSuspended, true)) {}
    PercentPause(const PercentPause&) = delete;
    ~PercentPause() { progress_.percentSuspended = before_; }

private:
    ProgressMonitor& progress_;
    bool before_;
};

}  // namespace

_vnFtp2::_vnFtp2() = default;

_vnFtp2::~_vnFtp2() {
    LogNull quiet;
    ProgressMonitor progress;
    if (control_) control_->sockCloseQuick(false, 100, progress);
    if (listener_) listener_->sockCloseQuick(false, 100, progress);
}

void _vnFtp2::releaseControl() {
    control_ = nullptr;
    controlIsTls_ = false;
}

bool _vnFtp2::isConnected(LogBase& log) {
    if (!control_) return false;
    if (control_->isSock2Connected(log)) return true;
    releaseControl();
    return false;
}

bool _vnFtp2::controlLost(LogBase& log) {
    if (isConnected(log)) return false;
    log.LogError(kNotConnected);
    return true;
}

void _vnFtp2::appendSessionLog(std::string_view text) {
    if (settings.KeepSessionLog) sessionLog.append(text);
}

std::optional<std::string> _vnFtp2::commandLine(std::string_view verb, std::string_view argument, LogBase& log) const {
    std::string line;
    if (verb == "QUOTE") {
        line = std::string(trimmed(argument));
    } else {
        line = std::string(verb);
        if (!argument.empty()) line.append(" ").append(argument);
    }
    // A line break or a zero byte would end the command early and let the rest be read as another.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        log.LogError("A command may not hold a CR, an LF or a zero byte. It was not sent.");
        if (!isSensitive(line)) LogDataQP(log, "command", asBytes(line));
        return std::nullopt;
    }
    return line;
}

bool _vnFtp2::sendCommand(std::string_view verb, std::string_view argument, bool quiet, SocketParams& params,
                          LogBase& log) {
    LogContextExitor context(log, "sendCommand", !quiet || log.verbose());
    if (controlLost(log)) return false;
    if (verb.empty()) return log.fail("Cannot send a null FTP command.");
    const std::optional<std::string> line = commandLine(verb, argument, log);
    if (!line) return false;
    if (!prepControlChannel(quiet, params, log)) {
        return log.fail("Failed to ensure that the FTP control channel is clear and ready.");
    }
    const bool sensitive = isSensitive(*line);
    if (!quiet || log.verbose()) log.LogData("sendingCommand", sensitive ? maskedLine(*line, " *") : *line);
    const std::string sent = *line + "\r\n";
    appendSessionLog(sensitive ? maskedLine(*line, " ****\r\n") : sent);

    DataBuffer bytes;
    if (settings.CommandCharset == "utf-8" || is7bit(sent)) {
        bytes.append(sent);
    } else {
        bytes = textToCharset(sent, settings.CommandCharset == "ansi" ? "windows-1252" : settings.CommandCharset);
        if (log.verbose() && !sensitive && bytes.text() != sent) {
            LogDataQP(log, "sendingCommandQP", asBytes(trimmedRight(bytes.text())));
        }
    }
    if (sensitive) bytes.setSecure();
    if (!control_) return log.fail("Not connected.");
    const PercentPause pause(params.progress);
    if (!control_->sendBytes(bytes, static_cast<uint32_t>(settings.IdleTimeoutMs), params, log)) {
        return log.fail("Failed to send command on FTP control connection.");
    }
    if (params.progress.hasSink()) {
        params.progress.progressInfo("FtpCmdSent", sensitive ? maskedLine(*line, " ****\r\n") : sent);
    }
    return true;
}

bool _vnFtp2::readReplyLines(bool quiet, FtpReply& reply, SocketParams& params, LogBase& log) {
    if (!control_) return log.fail("Not connected.");
    ReplyReader reader(*control_, params, log);
    // RFC 959, section 4.2: the first line is a code and a space or a '-', and something more.
    std::string_view malformed;
    bool first = true;
    reader.onLine = [&](std::string_view line) {
        if (std::exchange(first, false)) {
            if (line.size() < 5) {
                malformed = "Invalid 1st response line -- too short.";
            } else if (line[3] != ' ' && line[3] != '-') {
                malformed = "Invalid 1st response line -- no status code.";
            }
        }
        appendSessionLog(line);
        if (!quiet || log.verbose()) LogDataQP(log, "replyLineQP", asBytes(trimmedRight(line)));
        if (containsSubstring(line, "Illegal PORT command")) log.LogError("Try using Passive mode instead.");
        if (const std::string_view text = trimmed(line); !text.empty()) lastReply.setString(text);
    };
    const PercentPause pause(params.progress);
    std::optional<NumberedReply> read = reader.readReply(static_cast<uint32_t>(settings.IdleTimeoutMs));
    if (!read) {
        log.LogError("Failed to read FTP control channel reply.");
        params.logSocketResults("readFtpReply", log);
        if (reader.tooLarge()) {
            // Whatever the server sends next cannot be told apart from the rest of this reply.
            control_->forceCloseSocket(log);
            releaseControl();
        }
        return false;
    }
    if (!malformed.empty()) {
        log.LogError(malformed);
        log.LogData("responseLine", firstLine(read->text));
        return false;
    }
    reply.status = lastStatus_ = read->code;
    reply.text = std::string(trimmed(read->text));
    if (params.progress.hasSink()) params.progress.progressInfo("FtpCmdResp", read->text);
    return true;
}

bool _vnFtp2::readCommandResponse(bool quiet, FtpReply& reply, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "readCommandResponse", !quiet || log.verbose());
    reply = {};
    if (!readReplyLines(quiet, reply, params, log)) return false;
    if (!quiet && log.verbose()) {
        log.LogData("commandResponse", reply.text);
        log.LogDataLong("statusCode", reply.status);
    }
    if (params.tlsRenegotiated) {
        // Data connections must not resume TLS parameters that the server has replaced.
        tlsSession_.clearSessionInfo();
        params.tlsRenegotiated = false;
    }
    return true;
}

bool _vnFtp2::prepControlChannel(bool quiet, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "prepControlChannel", !quiet || log.verbose());
    if (!control_) return log.fail("Not connected.");
    DataBufferView& readAhead = control_->getReadAheadBuffer();
    if (readAhead.getViewSize() > 0) {
        DataBuffer stray;
        readAhead.takeInto(stray);
        LogDataQP(log, "unexpectedBufferedResponse", stray);
    }
    params.initFlags();
    size_t drained = 0;
    while (control_ && control_->pollDataAvailable(params, log)) {
        if (params.checkAbort(log)) return log.fail("aborted by app.");
        if (drained > ReplyReader::kMaxReplySize) {
            // A server that never stops talking leaves no room for a command.
            control_->forceCloseSocket(log);
            releaseControl();
            return log.fail("The server sends without being asked; the connection is closed.");
        }
        DataBuffer stray;
        if (!control_->receiveBytes(stray, kMostDrainedPerRead, static_cast<uint32_t>(settings.IdleTimeoutMs), params,
                                    log)) {
            break;
        }
        drained += stray.size();
        if (drained <= kMostDrainedPerRead * 4) LogDataQP(log, "unexpectedResponse", stray);
        if (stray.empty() || params.hasAnyError()) break;
    }
    if (!control_) return log.fail("Not connected.");
    if (params.hasNonTimeoutError()) {
        params.logSocketResults("socketError", log);
        return false;
    }
    params.initFlags();
    return true;
}

bool _vnFtp2::readUnformattedResponse(std::string& text, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "readUnformattedResponse");
    text.clear();
    if (!control_) return log.fail("Not connected.");
    DataBuffer received;
    if (!control_->receiveBytes(received, 2048, static_cast<uint32_t>(settings.IdleTimeoutMs), params, log) ||
        received.empty()) {
        log.LogError("Failed to read unformatted FTP control channel response.");
        params.logSocketResults("readUnformattedResponse", log);
        return false;
    }
    if (params.tlsRenegotiated) {
        tlsSession_.clearSessionInfo();
        params.tlsRenegotiated = false;
    }
    text.assign(received.text());
    appendSessionLog(text);
    return true;
}

bool _vnFtp2::lastWasIntermediate(SocketParams& params, LogBase& log) {
    if (lastStatus_ < 100 || lastStatus_ > 199) return true;
    LogContextExitor context(log, "lastWasIntermediate");
    const int saved = settings.IdleTimeoutMs;
    settings.IdleTimeoutMs = saved >= 5000 ? 5000 : 2000;
    FtpReply reply;
    const bool read = readCommandResponse(false, reply, params, log);
    settings.IdleTimeoutMs = saved;
    return read && !reply.inRange(100, 199);
}

bool _vnFtp2::simpleCommand(std::string_view verb, std::string_view argument, bool quiet, int low, int high,
                            FtpReply& reply, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "simpleCommand", !quiet || log.verbose());
    reply = {};
    if (!lastWasIntermediate(params, log) || !sendCommand(verb, argument, quiet, params, log)) return false;
    if (containsSubstring(verb, "INFO FLASH")) {
        // This one answers without the reply grammar.
        if (!readUnformattedResponse(reply.text, params, log)) return false;
        reply.status = 200;
        return reply.inRange(low, high);
    }
    if (!readCommandResponse(quiet, reply, params, log)) return false;
    if (verb == "PROT" && reply.status == 200 && !argument.empty()) protectionLevel = toUpperAscii(argument[0]);
    return reply.inRange(low, high);
}

}  // namespace vantrel
