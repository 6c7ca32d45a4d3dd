// Sending one SMTP command and reading one reply, with the session log, the status values and the sent-mail log.
#include <cstdio>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "json/last_json_data.h"
#include "mail/smtp_pop3/reply_line.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "mail/smtp_pop3/suspended_counting.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

/// A reply with more lines than this is a hostile server.
constexpr size_t kMaxReplyLines = 10000;

void logResultOfRead(std::string_view failReason, LogBase& log) {
    log.LogDataTrimmed("smtpFailReason", failReason);
}

void logProviderHints(int code, std::string_view line, LogBase& log) {
    if (code == 554 && containsSubstring(line, "SendAsDeniedException.Mapi")) {
        LogContextExitor hints(log, "office365_hints");
        log.LogInfo("The account may need to be allowed to send e-mail on behalf of another user.");
        log.LogInfo("See the provider's documentation on mailbox permissions (Send As, Send on Behalf).");
        log.LogInfo(
            "This error occurs if the email address used for authentication is different than the FROM email "
            "address.");
        log.LogInfo(
            "The solution is to update your Office365 account settings to allow for sending on behalf of the "
            "FROM email address.");
    }
    if (code == 535 && containsSubstring(line, "BadCredentials")) {
        LogContextExitor hints(log, "gmail_hints");
        log.LogInfo(
            "To send email via GMail using login/password authentication, your GMail account must be "
            "configured to");
        log.LogInfo("allow less secure apps, or use an app password.");
        log.LogInfo("Otherwise you need to use OAuth2 authentication.");
    }
}

}  // namespace

bool isSafeCommandValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == value.npos;
}

std::string SmtpResponse::text() const {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

std::string_view SmtpResponse::lastLineText() const {
    if (lines.empty()) return {};
    const std::string_view line = trimmed(lines.back());
    return line.size() > 4 ? line.substr(4) : std::string_view{};
}

void SmtpConnImpl::finishFailReason(bool success) {
    if (success) {
        failReason = "Success";
    } else if (failReason == "Success") {
        failReason = "Failed";
    }
}

bool SmtpConnImpl::sendCmdToSmtp(std::string_view command, bool hideCredentials, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendCmdToSmtp");
    if (!connection_) {
        log.LogError("no connection.");
        return false;
    }
    std::string logged(hideCredentials ? std::string_view("{PasswordOrCredentials}") : command);
    replaceAllOccurances(logged, "\r\n", "<CRLF>");
    logged += '\n';
    sessionLog += logged;

    bool sent = false;
    {
        const SuspendedCounting quiet(params.progress);
        sent = connection_->sendBytes(asBytes(command), readTimeoutMs, params, log);
    }

    if (params.abortCheck(log)) {
        log.LogError("Aborted by application callback.");
        failReason = "Aborted";
        closeSmtpConnection();
        return false;
    }
    if (!sent) {
        params.progress.progressInfo("SmtpCmdSendFailed", logged);
        log.LogDataTrimmed("SmtpCmdSendFailed", logged);
        failReason = params.timedOut ? "Timeout" : "ConnectionLost";
        return false;
    }
    params.progress.progressInfo("SmtpCmdSent", logged);
    log.LogDataTrimmed("SmtpCmdSent", logged);
    return true;
}

std::optional<SmtpResponse> SmtpConnImpl::readSmtpResponse(std::string_view command, SocketParams& params,
                                                           LogBase& log) {
    LogContextExitor context(log, "readSmtpResponse");
    params.initFlags();
    SmtpResponse reply;
    reply.command = trimmed(command);
    currentStatus_ = 0;
    currentLine_.clear();

    while (connection_) {
        std::string line;
        if (!readReplyLine(*connection_, line, readTimeoutMs, params, log)) {
            if (params.timedOut) {
                failReason = "Timeout";
                log.LogDataLong("idleTimeoutMs", readTimeoutMs);
            } else {
                failReason = params.aborted ? "Aborted" : "ConnectionLost";
            }
            logResultOfRead(failReason, log);
            closeSmtpConnection();
            return std::nullopt;
        }
        currentLine_ = trimmed(line);
        sessionLog += line;
        params.progress.progressInfo("SmtpCmdResp", line);
        log.LogDataTrimmed("SmtpCmdResp", line);
        if (!currentLine_.empty()) lastJsonData(log).updateString("smtp.lastResponse", currentLine_);
        if (containsSubstring(line, "501 Syntax error - line too long")) {
            log.LogInfo("Try sending this email using the quoted-printable or base64 transfer encoding.");
            log.LogInfo("For example: email.AddHeaderField(\"Content-Transfer-Encoding\", \"quoted-printable\")");
        }
        reply.lines.push_back(line);

        // After the code: a dash goes on to the next line; a space, the line's end or a NUL makes this the last one.
        static constexpr std::string_view kAfterCode("- \r\n\0", 5);
        if (line.size() < 4 || kAfterCode.find(line[3]) == kAfterCode.npos) {
            log.LogError("Unrecognized response from SMTP server");
            log.LogDataTrimmed("responseLine", line);
            closeSmtpConnection();
            return std::nullopt;
        }
        if (line[3] == '-') {
            if (reply.lines.size() > kMaxReplyLines) {
                log.LogError("The SMTP reply has too many lines; the connection is closed.");
                failReason = "ConnectionLost";
                closeSmtpConnection();
                return std::nullopt;
            }
            continue;
        }
        if (!isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])) return std::nullopt;
        const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        reply.status = code;
        currentStatus_ = code;
        if (log.verbose()) log.LogDataLong("smtpStatusCode", code);
        logProviderHints(code, line, log);
        if (code > 0) {
            lastJsonData(log).updateInt("smtp.lastStatus", code);
            lastStatus = code;
            lastStatusText = currentLine_;
            return reply;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> SmtpConnImpl::readReply(std::string_view command, SmtpReplies& replies, SocketParams& params,
                                           LogBase& log) {
    std::optional<SmtpResponse> reply = readSmtpResponse(command, params, log);
    if (!reply) return std::nullopt;
    const int code = reply->status;
    replies.push_back(std::move(*reply));
    return code;
}

std::optional<int> SmtpConnImpl::commandReply(std::string_view command, SmtpReplies& replies, SocketParams& params,
                                              LogBase& log) {
    if (!sendCmdToSmtp(command, false, params, log)) return std::nullopt;
    return readReply(command, replies, params, log);
}

bool SmtpConnImpl::smtpSendGet2(SmtpReplies& replies, std::string_view command, int expected, SocketParams& params,
                                LogBase& log) {
    const std::optional<int> code = commandReply(command, replies, params, log);
    return code && (isSuccess(*code) || *code == expected);
}

bool SmtpConnImpl::expectCommandResponseString(SmtpReplies& replies, std::string_view command, int expected,
                                               std::string& text, int& code, SocketParams& params, LogBase& log) {
    if (log.verbose()) log.LogDataLong("expectedNumber", expected);
    code = -1;
    text.clear();
    const std::optional<int> reply = readReply(command, replies, params, log);
    if (!reply) return false;
    code = *reply;
    text = trimmed(replies.back().text());
    return isSuccess(code) || code == expected;
}

void SmtpConnImpl::logSentMail(ByteView stuffedData) const {
    if (sentMailLogPath.empty()) return;
    std::FILE* file = std::fopen(sentMailLogPath.c_str(), "ab");
    if (!file) return;
    static constexpr std::string_view kBegin = "--BEGIN SENT VANTREL EMAIL--\n";
    static constexpr std::string_view kEnd = "\n--END SENT VANTREL EMAIL--\n";
    std::fwrite(kBegin.data(), 1, kBegin.size(), file);
    std::fwrite(stuffedData.data(), 1, stuffedData.size(), file);
    std::fwrite(kEnd.data(), 1, kEnd.size(), file);
    std::fclose(file);
}

}  // namespace vantrel
