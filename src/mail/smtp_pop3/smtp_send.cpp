// MAIL, RCPT and DATA (RFC 5321 section 3.3), pipelined as RFC 2920 allows, with DSN parameters (RFC 3461).
#include "mail/smtp_pop3/smtp_send.h"
#include "core/ascii.h"

#include <algorithm>
#include <string>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "mail/smtp_pop3/suspended_counting.h"
#include "net/connection/socket2_streams.h"
#include "net/socket/socket_params.h"
#include "text/charset/punycode.h"

namespace vantrel {
namespace {

constexpr size_t kLargeMessage = 10000;
constexpr uint32_t kRcptProgress = 80;
/// Pipelined RCPTs go out in groups of this many, with the replies read between the groups.
constexpr size_t kRcptBurst = 100;
constexpr std::string_view kTerminator = "\r\n.\r\n";

/// IDNA for a recipient whose domain is not ASCII: each such label becomes "xn--" and its punycode.
std::string asciiDomainAddress(std::string_view address) {
    const size_t at = address.find('@');
    if (at == address.npos || address.find('@', at + 1) != address.npos) {
        return "xn--" + punycodeEncode(address).value_or(std::string(address));
    }
    std::string out(address.substr(0, at + 1));
    bool first = true;
    for (const std::string_view label : split(address.substr(at + 1), '.')) {
        if (!first) out += '.';
        first = false;
        if (is7bit(label.substr(0, 1000))) {
            out += label;
        } else {
            out += "xn--";
            out += punycodeEncode(label).value_or(std::string(label));
        }
    }
    return out;
}

}  // namespace

bool DotStuffingOutput::_writeBytes(ByteView bytes, LogBase& log) {
    const std::string_view text = asText(bytes);
    size_t start = 0;
    while (start < text.size()) {
        if (atLineStart_ && text[start] == '.') pending_.appendChar('.');
        const size_t lineEnd = text.find('\n', start);
        const size_t end = lineEnd == text.npos ? text.size() : lineEnd + 1;
        pending_.append(text.substr(start, end - start));
        atLineStart_ = lineEnd != text.npos;
        start = end;
    }
    return pending_.size() < chunk_ || flush(log);
}

bool DotStuffingOutput::flush(LogBase& log) {
    stuffedSize_ += pending_.size();
    if (copy_) copy_->append(pending_.view());
    const bool ok = connection_.writeBytes(pending_.view(), log);
    pending_.clear();
    return ok;
}

bool DotStuffingOutput::finishWithTerminator(LogBase& log) {
    const size_t dataSize = pending_.size();
    stuffedSize_ += dataSize;
    if (copy_) copy_->append(pending_.view());
    pending_.append(kTerminator);
    const bool ok = connection_.writeBytes(pending_.view(), log);
    pending_.clear();
    return ok;
}

std::string SmtpConnImpl::mailFromLine(std::string_view reversePath, LogBase& log) {
    log.LogData("mailFrom", reversePath);
    const std::string path(trimmed(reversePath));
    if (path.empty()) {
        failReason = "NoFrom";
        log.LogError("Warning: No From Address");
    }
    std::string line = "MAIL FROM:<" + path + ">";
    if (dsnOffered) {
        if (!dsnRet.empty()) line += " RET=" + dsnRet;
        if (!dsnEnvid.empty()) line += " ENVID=" + dsnEnvid;
    }
    line += "\r\n";
    return line;
}

bool SmtpConnImpl::sendMailFrom(std::string_view reversePath, SocketParams& params, LogBase& log) {
    if (sendCmdToSmtp(mailFromLine(reversePath, log), false, params, log)) return true;
    log.LogError("Failed to send MAIL FROM:<" + std::string(trimmed(reversePath)) + ">");
    closeSmtpConnection();
    return false;
}

std::optional<std::string> SmtpConnImpl::rcptLine(std::string& recipient, LogBase& log) const {
    if (recipient.empty()) return std::nullopt;
    std::string address;
    if (is7bit(std::string_view(recipient).substr(0, 100))) {
        while (!recipient.empty() && recipient.back() == '>') recipient.pop_back();
        recipient.erase(0, recipient.find_first_not_of('<') == recipient.npos ? recipient.size()
                                                                              : recipient.find_first_not_of('<'));
        address = recipient;
    } else {
        address = asciiDomainAddress(recipient);
    }
    if (!address.empty() && address.back() == ';') address.pop_back();
    if (!isSafeCommandValue(address)) {
        log.LogError("A recipient holds a line break or a NUL byte; nothing is sent for it.");
        return std::nullopt;
    }
    std::string line = "RCPT TO:<" + address + ">";
    if (dsnOffered && !dsnNotify.empty()) line += " NOTIFY=" + dsnNotify;
    line += "\r\n";
    return line;
}

bool SmtpConnImpl::readRcptTo(SmtpSend& send, size_t index, std::string_view line, SocketParams& params, LogBase& log) {
    std::optional<SmtpResponse> reply = readSmtpResponse(line, params, log);
    if (!reply) return false;
    if (params.progress.hasSink() && params.progress.consumeProgress(kRcptProgress, log)) {
        params.aborted = true;
        log.LogError("Aborted by application callback after receiving RCPT TO response.");
        failReason = "Aborted";
        return false;
    }
    const std::string& address = send.recipients[index];
    if (isSuccess(reply->status)) {
        ++send.acceptedCount;
        log.LogData("recipient", address);
        send.accepted.push_back(address);
    } else {
        log.LogData("bad_address", address);
        send.rejected.push_back(address);
        if (reply->status == 421) send.retryOnNewConnection = true;
    }
    return true;
}

bool SmtpConnImpl::rsetAfterRefusal(SocketParams& params, LogBase& log) {
    return smtpRset(params, log);
}

bool SmtpConnImpl::sendNonPipelining(SmtpSend& send, SocketParams& params, LogBase& log) {
    send.retryOnNewConnection = false;
    if (!sendMailFrom(send.reversePath, params, log)) {
        send.retryOnNewConnection = !params.aborted && !params.timedOut;
        return false;
    }
    std::optional<SmtpResponse> mailReply = readSmtpResponse("MAIL FROM", params, log);
    if (!mailReply) return false;
    if (!isSuccess(mailReply->status)) {
        if (mailReply->status == 421) send.retryOnNewConnection = true;
        failReason = "FromFailure";
        (void)rsetAfterRefusal(params, log);
        return false;
    }
    send.acceptedCount = send.sentCount = 0;
    for (size_t i = 0; i < send.recipients.size(); ++i) {
        const std::optional<std::string> line = rcptLine(send.recipients[i], log);
        if (!line || !sendCmdToSmtp(*line, false, params, log)) {
            log.LogError("Failed to send RCPT TO command.");
            if (line) {
                closeSmtpConnection();
            } else {
                (void)rsetAfterRefusal(params, log);
            }
            return false;
        }
        ++send.sentCount;
        if (!readRcptTo(send, i, *line, params, log)) {
            log.LogError("Failed to read RCPT TO response.");
            return false;
        }
    }
    if (send.verifyOnly) return true;
    if (send.acceptedCount == 0) {
        (void)rsetAfterRefusal(params, log);
        log.LogError("No valid recipients");
        failReason = "NoValidRecipients";
        return false;
    }
    if (send.acceptedCount != send.sentCount && allOrNone) {
        (void)rsetAfterRefusal(params, log);
        failReason = "SomeBadRecipients";
        log.LogError("Some recipients were refused, and AllOrNone is set: nothing is sent.");
        return false;
    }
    if (!sendCmdToSmtp("DATA\r\n", false, params, log)) return false;
    std::optional<SmtpResponse> dataReply = readSmtpResponse("DATA", params, log);
    if (!dataReply) return false;
    if (dataReply->status == 354) return true;
    (void)rsetAfterRefusal(params, log);
    if (dataReply->status == 421) send.retryOnNewConnection = true;
    log.LogError("Non-success DATA response.");
    failReason = "DataFailure";
    return false;
}

bool SmtpConnImpl::sendWithPipelining(SmtpSend& send, SocketParams& params, LogBase& log) {
    send.acceptedCount = send.sentCount = 0;
    send.retryOnNewConnection = false;
    auto sendFailed = [&] {
        send.retryOnNewConnection = !params.aborted && !params.timedOut;
        return false;
    };
    // MAIL, the RCPTs and DATA go out together, in groups that a server's receive buffer can take.
    std::vector<std::string> lines;
    lines.reserve(send.recipients.size());
    for (std::string& recipient : send.recipients) {
        std::optional<std::string> line = rcptLine(recipient, log);
        if (!line) {
            log.LogError("Failed to send RCPT TO command.");
            return false;
        }
        lines.push_back(std::move(*line));
    }
    bool mailReplyRead = false;
    size_t repliesRead = 0;
    auto readMailReply = [&]() -> std::optional<int> {
        std::optional<SmtpResponse> reply = readSmtpResponse("MAIL FROM", params, log);
        if (!reply) return std::nullopt;
        mailReplyRead = true;
        if (!isSuccess(reply->status)) {
            if (reply->status == 421) send.retryOnNewConnection = true;
            failReason = "FromFailure";
        }
        return reply->status;
    };
    for (size_t start = 0; start < lines.size(); start += kRcptBurst) {
        const size_t end = std::min(lines.size(), start + kRcptBurst);
        std::string burst = start == 0 ? mailFromLine(send.reversePath, log) : std::string();
        for (size_t i = start; i < end; ++i) burst += lines[i];
        const bool last = end == lines.size();
        if (last && !send.verifyOnly) burst += "DATA\r\n";
        if (!sendCmdToSmtp(burst, false, params, log)) {
            log.LogError("Failed to send RCPT TO command.");
            return sendFailed();
        }
        send.sentCount += static_cast<uint32_t>(end - start);
        if (!mailReplyRead) {
            const std::optional<int> code = readMailReply();
            if (!code) return false;
            if (*code == 354) {
                log.LogInfo("Strange that a 354 response was already received.");
                log.LogInfo("Try turning off the mailman.SmtpPipelining property by setting it equal to false/0.");
                return true;
            }
        }
        if (last) break;
        for (; repliesRead < end; ++repliesRead) {
            if (!readRcptTo(send, repliesRead, lines[repliesRead], params, log)) {
                log.LogError("Failed to read RCPT TO response.");
                return false;
            }
        }
    }
    for (; repliesRead < lines.size(); ++repliesRead) {
        if (!readRcptTo(send, repliesRead, lines[repliesRead], params, log)) {
            log.LogError("Failed to read RCPT TO response.");
            return false;
        }
    }
    if (send.verifyOnly) return true;
    std::optional<SmtpResponse> dataReply = readSmtpResponse("DATA", params, log);
    if (!dataReply) return false;
    if (dataReply->status == 354) return true;
    if (dataReply->status == 421) send.retryOnNewConnection = true;
    failReason = "DataFailure";
    (void)rsetAfterRefusal(params, log);
    return false;
}

bool SmtpConnImpl::sendSmtpEmail(SmtpSend& send, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendSmtpEmail");
    params.initFlags();
    clearStatus();
    send.acceptedCount = send.sentCount = 0;
    send.retryOnNewConnection = false;
    if (send.recipients.empty()) {
        failReason = "NoValidRecipients";
        log.LogError("No SMTP recipients.");
        log.LogError(
            "You have not added any TO, CC, or BCC recipients.  Make sure to call email.AddTo, AddCC, or "
            "AddBcc at least once.");
        log.LogError("There is no point in trying to send an email if there are no recipients.");
        return false;
    }
    if (!isSafeCommandValue(send.reversePath) || !isSafeCommandValue(dsnRet) || !isSafeCommandValue(dsnEnvid) ||
        !isSafeCommandValue(dsnNotify)) {
        failReason = "FromFailure";
        log.LogError("The sender or a DSN value holds a line break or a NUL byte: nothing is sent.");
        return false;
    }
    // Checked before MAIL, so that a refused recipient cannot leave a transaction open on the connection.
    if (!std::all_of(send.recipients.begin(), send.recipients.end(), isSafeCommandValue)) {
        log.LogError("A recipient holds a line break or a NUL byte: nothing is sent.");
        return false;
    }
    const bool pipelined = extensions.pipelining && send.pipelining;
    if (!(pipelined ? sendWithPipelining(send, params, log) : sendNonPipelining(send, params, log))) {
        if (!params.aborted && params.progress.hasSink() && params.progress.consumeProgress(send.progressAmount, log)) {
            params.aborted = true;
            log.LogError("Aborted by application callback.");
            failReason = "Aborted";
        }
        return false;
    }
    if (send.verifyOnly) {
        (void)smtpRset(params, log);
        return true;
    }
    return sendMessageData(send, params, log);
}

bool SmtpConnImpl::sendMessageData(SmtpSend& send, SocketParams& params, LogBase& log) {
    if (!connection_) {
        log.LogError("no connection.");
        return false;
    }
    LogContextExitor context(log, "sendDataToSmtp");
    const uint64_t size = send.source ? send.messageSize : send.messageData.size();
    if (!send.source && send.messageData.empty()) {
        log.LogError("No MIME to send for this email?");
        return false;
    }
    VantrelSocket& socket = connection_->getUnderlyingSocket();
    const bool large = size > kLargeMessage;
    if (large) socket.setTcpNoDelay(false, log);
    Socket2Output wire(*connection_, readTimeoutMs, params);
    DotStuffingOutput stuffed(wire, sendChunkLimit);
    DataBuffer copy;
    if (!sentMailLogPath.empty()) stuffed.keepCopy(&copy);
    if (!send.source) log.LogDataLong("mimeDataSize", size);

    bool written =
        send.source ? send.source->writeMime(stuffed, params, log) : stuffed.writeBytes(send.messageData, log);
    const bool terminated = written && stuffed.finishWithTerminator(log);
    if (large) socket.setTcpNoDelay(true, log);
    sessionLog += "{" + std::to_string(stuffed.stuffedSize()) + " bytes}\n";
    if (terminated) sessionLog += "<CRLF>.<CRLF>\n";
    params.progress.progressInfo(terminated ? "SmtpDataSent" : "SmtpDataSendFailed", "...");
    if (!terminated) {
        failReason = params.timedOut ? "Timeout" : params.aborted ? "Aborted" : "ConnectionLost";
        params.logSocketResults("sendDataToSmtp", log);
    }
    log.LogDataLong("numBytesSent", stuffed.stuffedSize());
    logSentMail(copy.view());
    return finishData(terminated, params, log);
}

bool SmtpConnImpl::finishData(bool dataSent, SocketParams& params, LogBase& log) {
    if (!dataSent) {
        if (params.aborted) {
            log.LogError("Aborted by application callback while sending MIME data.");
            failReason = "Aborted";
        } else {
            log.LogError("Failed when sending MIME body");
        }
        closeSmtpConnection();
        return false;
    }
    currentStatus_ = 0;
    currentLine_.clear();
    const std::optional<SmtpResponse> reply = readSmtpResponse(".", params, log);
    if (params.aborted) {
        log.LogError("Aborted by application callback at DATA terminator.");
        failReason = "Aborted";
        closeSmtpConnection();
        return true;  // the server may already hold the message
    }
    if (!reply) {
        log.LogError("SMTP failed when receiving the DATA terminator response.");
        params.logSocketResults("smtpRcvFinalResponse", log);
        closeSmtpConnection();
        return false;
    }
    if (reply->status >= 400) {
        log.LogError("Non-success DATA terminator response.");
        failReason = "DataFailure";
        closeSmtpConnection();
        return false;
    }
    return true;
}

}  // namespace vantrel
