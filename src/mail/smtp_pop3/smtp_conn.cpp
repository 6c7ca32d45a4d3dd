// Opening, greeting, EHLO, STARTTLS, reuse and closing of the SMTP connection.
#include "mail/smtp_pop3/smtp_conn.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/socket/resolver.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_socket_tunnel.h"
#include "net/ssh/ssh_transport.h"
#include "net/tls/cls_tls.h"
#include "platform/clock.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr uint64_t kMostIdleMs = 60000;
constexpr uint32_t kQuitWaitMs = 5000;
/// How long closing an SSH channel may wait when no read timeout is set.
constexpr uint32_t kLongestChannelCloseMs = 21600000;

/// The local host name as EHLO may carry it: no bytes above 0x7F and no underscores.
const std::string& cleanLocalHostname() {
    static const std::string name = [] {
        std::string text = getLocalHostname();
        std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '_'; });
        return text.empty() ? std::string("localhost") : text;
    }();
    return name;
}

}  // namespace

bool SmtpMechanisms::any() const {
    return cramMd5 || anonymous || plain || login || digestMd5 || gssapi || kerberosV4 || ntlm || msn || xoauth2;
}

SmtpConnImpl::~SmtpConnImpl() {
    LogNull log;
    if (!isConnected(log)) return;
    if (readTimeoutMs == 0 || readTimeoutMs > kQuitWaitMs) readTimeoutMs = kQuitWaitMs;
    smtpQuit(log);
    connection_ = nullptr;
}

void SmtpConnImpl::clearStatus() {
    lastStatus = 0;
    lastStatusText.clear();
    currentStatus_ = 0;
    currentLine_.clear();
}

bool SmtpConnImpl::smtpConnect(_clsTls& tls, SocketParams& params, LogBase& log) {
    params.initFlags();
    clearStatus();
    tls_ = &tls;
    if (host.empty()) {
        failReason = "NoSmtpHostname";
        log.LogError("Application did not provide an SMTP hostname.");
        return false;
    }
    log.LogData("smtpHostname", host);
    log.LogDataLong("smtpPort", port);

    SmtpReplies replies;
    if (connectionIsReady(replies, params, log)) {
        const uint64_t now = tickCountMs();
        const bool idleTooLong = now > lastUseTick_ && now - lastUseTick_ >= kMostIdleMs;
        lastUseTick_ = now;
        if (!idleTooLong) {
            connection_->logConnectionType(log);
            return true;
        }
        log.LogInfo("Reconnecting because the connection has been idle for too long.");
    }
    // Whatever fails from here on leaves no half-open connection that a later call could take for ready.
    if (connectAndGreet(tls, replies, params, log)) {
        lastUseTick_ = tickCountMs();
        return true;
    }
    closeSmtpConnection();
    return false;
}

bool SmtpConnImpl::connectAndGreet(_clsTls& tls, SmtpReplies& replies, SocketParams& params, LogBase& log) {
    authenticated = false;
    extensions = {};
    mechanisms = {};
    dsnOffered = false;
    heloInUse_ = false;
    sessionLog.clear();
    connectedHost_ = lowerAscii(trimmed(host));
    connectedPort_ = port;
    connectedImplicitTls_ = implicitTls;
    connectedStartTls_ = startTlsRequired;

    if (!isSafeCommandValue(heloHostname)) {
        log.LogError("The HELO host name holds a line break or a NUL byte.");
        failReason = "GreetingError";
        return false;
    }
    if (!smtpSocketConnect(tls, params, log)) {
        failReason = "ConnectFailed";
        return false;
    }
    if (!smtpGreeting(replies, params, log)) {
        if (params.aborted) {
            failReason = "Aborted";
            return false;
        }
        log.LogError("Failed to get initial SMTP response..");
        log.LogInfo("Will re-try one time...");
        if (!smtpSocketConnect(tls, params, log)) {
            failReason = "ConnectFailed";
            return false;
        }
        replies.clear();
        if (!smtpGreeting(replies, params, log)) {
            log.LogError("Failed to get initial SMTP response again.");
            return false;
        }
    }
    if (startTlsRequired) {
        bool rejected = false;
        if (!startTLS(tls, false, replies, rejected, params, log)) return false;
    }
    effectiveAuthMethod_ = trimmed(authMethod);
    if (!ehloWithHeloFallback(replies, params, log)) return false;

    if (!connection_->isTls() && extensions.startTls && startTlsIfPossible) {
        log.LogInfo("This SMTP server supports STARTTLS.  Automatically doing STARTTLS...");
        log.LogInfo("If you don't want TLS, set mailman.StartTLSifPossible equal to false (or 0)");
        replies.clear();
        bool rejected = false;
        if (startTLS(tls, true, replies, rejected, params, log)) {
            if (!ehloWithHeloFallback(replies, params, log)) return false;
        } else if (!rejected) {
            return false;
        }
    }
    return true;
}

bool SmtpConnImpl::ehloWithHeloFallback(SmtpReplies& replies, SocketParams& params, LogBase& log) {
    int status = 0;
    if (ehloCommand(heloInUse_, replies, status, params, log)) return true;
    if (status <= 0 || heloInUse_) return false;
    heloInUse_ = true;
    return ehloCommand(true, replies, status, params, log);
}

bool SmtpConnImpl::smtpSocketConnect(_clsTls& tls, SocketParams& params, LogBase& log) {
    if (connection_) closeSmtpConnection();
    if (viaSsh_ && !hasSshTunnel()) {
        failReason = "ConnectFailed";
        return log.fail("The SSH tunnel that carries SMTP is gone: open it again, or close it to connect directly.");
    }
    // A connection object that holds an SSH tunnel stays: the connect opens a new channel of the tunnel.
    if (!connection_) connection_ = makeRef<Socket2>();
    if (!connection_->socket2Connect(host, port, implicitTls, tls, readTimeoutMs, params, log)) {
        failReason = "ConnectFailed";
        log.LogError("Failed to connect to SMTP server..");
        if (!connection_->hasTunnel()) connection_ = nullptr;
        return false;
    }
    if (connection_->hasTunnel()) return true;
    connection_->getUnderlyingSocket().setSessionOptions(tls.chosenRcvBuf(), tls.chosenSndBuf(), log);
    return true;
}

bool SmtpConnImpl::smtpGreeting(SmtpReplies& replies, SocketParams& params, LogBase& log) {
    const std::optional<int> reply = readReply("greeting", replies, params, log);
    if (!reply) return false;
    const int code = *reply;
    if (isSuccess(code)) return true;
    log.LogError("Failed SMTP greeting response code.");
    return false;
}

std::string SmtpConnImpl::ehloLine(bool helo) const {
    std::string line = helo ? "HELO " : "EHLO ";
    line += heloHostname.empty() ? cleanLocalHostname() : heloHostname;
    line += "\r\n";
    return line;
}

bool SmtpConnImpl::ehloCommand(bool helo, SmtpReplies& replies, int& status, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, helo ? "heloCommand" : "ehloCommand");
    status = 0;
    const std::string line = ehloLine(helo);
    if (!sendCmdToSmtp(line, false, params, log)) {
        log.LogError("Failed to send EHLO");
        return false;
    }
    std::optional<SmtpResponse> reply = readSmtpResponse(line, params, log);
    if (!reply) return false;
    status = reply->status;
    replies.push_back(*reply);
    if (!isSuccess(status)) {
        log.LogError("Non-success EHLO response.");
        failReason = "GreetingError";
        return false;
    }
    for (const std::string& replyLine : reply->lines) parseEhloLine(replyLine, log);
    return true;
}

void SmtpConnImpl::parseEhloLine(std::string_view raw, LogBase& log) {
    const std::string_view line = trimmed(raw);
    if (line.size() < 3) {
        log.LogError("SMTP response is too short.");
        log.LogData("smtpResponseLine", line);
        return;
    }
    const std::string_view keyword = line.size() > 4 ? line.substr(4) : std::string_view{};
    if (equalsIgnoreCase(keyword, "AUTH") && effectiveAuthMethod_.empty()) effectiveAuthMethod_ = "NONE";

    struct Flag {
        std::string_view name;
        bool SmtpExtensions::*flag;
    };
    static constexpr Flag kFlags[] = {
        {"8BITMIME", &SmtpExtensions::eightBitMime}, {"ENHANCEDSTATUSCODES", &SmtpExtensions::enhancedStatusCodes},
        {"STARTTLS", &SmtpExtensions::startTls},     {"PIPELINING", &SmtpExtensions::pipelining},
        {"CHUNKING", &SmtpExtensions::chunking},     {"SMTPUTF8", &SmtpExtensions::smtpUtf8},
    };
    for (const Flag& flag : kFlags) {
        if (beginsWithIgnoreCase(keyword, flag.name)) {
            extensions.*flag.flag = true;
            return;
        }
    }
    if (beginsWithIgnoreCase(keyword, "DSN")) {
        dsnOffered = true;
        return;
    }
    if (!beginsWithIgnoreCase(keyword, "AUTH ") && !beginsWithIgnoreCase(keyword, "AUTH=")) return;

    struct Mechanism {
        std::string_view marker;
        bool SmtpMechanisms::*flag;
    };
    static constexpr Mechanism kMechanisms[] = {
        {" LOGIN", &SmtpMechanisms::login},
        {"=LOGIN", &SmtpMechanisms::login},
        {" NTLM", &SmtpMechanisms::ntlm},
        {" MSN", &SmtpMechanisms::msn},
        {" GSSAPI", &SmtpMechanisms::gssapi},
        {" ANONYMOUS", &SmtpMechanisms::anonymous},
        {" PLAIN", &SmtpMechanisms::plain},
        {" CRAM-MD5", &SmtpMechanisms::cramMd5},
        {" DIGEST-MD5", &SmtpMechanisms::digestMd5},
        {" XOAUTH2", &SmtpMechanisms::xoauth2},
        {" KERBEROS_V4", &SmtpMechanisms::kerberosV4},
    };
    for (const Mechanism& mechanism : kMechanisms) {
        if (containsSubstringNoCase(line, mechanism.marker)) mechanisms.*mechanism.flag = true;
    }
}

bool SmtpConnImpl::startTLS(_clsTls& tls, bool ehloSent, SmtpReplies& replies, bool& rejected, SocketParams& params,
                            LogBase& log) {
    rejected = false;
    if (!ehloSent) {
        const std::string line = ehloLine(false);
        const std::optional<int> code = commandReply(line, replies, params, log);
        if (!code) return false;
        if (!isSuccess(*code)) {
            log.LogError("Non-success EHLO response.");
            closeSmtpConnection();
            failReason = "GreetingError";
            return false;
        }
    }
    const std::optional<int> reply = commandReply("STARTTLS\r\n", replies, params, log);
    if (!reply) return false;
    const int code = *reply;
    if (!isSuccess(code)) {
        log.LogError("Non-success STARTTLS response.");
        rejected = true;
        if (code == 503) {
            log.LogError(
                "A 503 (bad sequence of commands) reply to STARTTLS means that the mail server has not "
                "enabled STARTTLS.");
            log.LogError("The solution is to enable STARTTLS on the mail server.");
            log.LogError(
                "When STARTTLS is enabled on the mail server, you will see STARTTLS listed in the "
                "capabilities/extensions reported in response to the EHLO command.");
        }
        return false;
    }
    connection_->discardClearReadAhead("STARTTLS", log);
    if (!connection_->convertToTls(host, tls, readTimeoutMs, params, log)) {
        failReason = "StartTlsFailed";
        log.LogError("Failed to establish TLS connection.");
        return false;
    }
    log.LogInfo("TLS connection established.");
    return true;
}

bool SmtpConnImpl::autoStartTls(_clsTls& tls, SocketParams& params, LogBase& log) {
    if (startTlsRequired) return false;
    startTlsRequired = true;
    SmtpReplies replies;
    bool rejected = false;
    if (!startTLS(tls, false, replies, rejected, params, log)) {
        startTlsRequired = false;
        if (rejected) closeSmtpConnection();
        return false;
    }
    effectiveAuthMethod_ = trimmed(authMethod);
    if (!ehloWithHeloFallback(replies, params, log)) {
        startTlsRequired = false;
        return false;
    }
    return true;
}

bool SmtpConnImpl::credentialsChanged() const {
    return host != connectedHost_ || port != connectedPort_ || userName != connectedUser_ ||
           password.getSecString().getUtf8() != connectedPassword_.getSecString().getUtf8() ||
           oauth2Token.getUtf8() != connectedToken_.getUtf8() || loginDomain != connectedDomain_;
}

bool SmtpConnImpl::connectionIsReady(SmtpReplies& replies, SocketParams& params, LogBase& log) {
    if (!connection_ || !connection_->isSock2Connected(log)) {
        log.LogInfo("No connection, need new SMTP connection.");
        return false;
    }
    if (credentialsChanged()) {
        log.LogInfo("Need new SMTP connection");
        closeSmtpConnection();
        return false;
    }
    if (autoReset) {
        LogContextExitor context(log, "autoReset");
        if (!smtpSendGet2(replies, "RSET\r\n", 250, params, log)) {
            log.LogError("Non-success RSET response.");
            closeSmtpConnection();
            return false;
        }
    }
    log.LogInfo("Using existing/open SMTP connection to send email.");
    return true;
}

bool SmtpConnImpl::smtpRset(SocketParams& params, LogBase& log) {
    log.LogInfo("Sending RSET command.");
    const std::string reason = failReason;
    const int status = lastStatus;
    const std::string statusText = lastStatusText;
    SmtpReplies replies;
    const bool ok = smtpSendGet2(replies, "RSET\r\n", 250, params, log);
    failReason = reason;
    lastStatus = status;
    lastStatusText = statusText;
    if (!ok) closeSmtpConnection();
    return ok;
}

bool SmtpConnImpl::smtpNoop(SocketParams& params, LogBase& log) {
    SmtpReplies replies;
    const bool ok = smtpSendGet2(replies, "NOOP\r\n", 250, params, log);
    if (!ok) closeSmtpConnection();
    return ok;
}

bool SmtpConnImpl::smtpRawCommand(std::string_view command, std::string_view charset, bool base64, std::string& reply,
                                  SocketParams& params, LogBase& log) {
    reply.clear();
    if (command.ends_with("\r\n")) command.remove_suffix(2);
    const DataBuffer bytes = textToCharset(command, charset.empty() ? std::string_view("utf-8") : charset);
    if (bytes.empty()) {
        log.LogError("Zero-length command!");
        return false;
    }
    std::string line = base64 ? toBase64(bytes.view()) : std::string(bytes.text());
    if (!isSafeCommandValue(line)) {
        log.LogError("A raw command must be one line: it holds a line break or a NUL byte.");
        return false;
    }
    line += "\r\n";
    if (!sendCmdToSmtp(line, false, params, log)) return false;
    std::optional<SmtpResponse> response = readSmtpResponse(line, params, log);
    if (!response) return false;
    reply = response->text();
    return true;
}

bool SmtpConnImpl::smtpQuit(LogBase& log) {
    ProgressMonitor progress;
    SocketParams params(progress);
    if (!sendCmdToSmtp("QUIT\r\n", false, params, log)) return false;
    const std::optional<SmtpResponse> reply = readSmtpResponse("QUIT\r\n", params, log);
    return reply && isSuccess(reply->status);
}

void SmtpConnImpl::closeSmtpConnection() {
    if (!connection_) return;
    authenticated = false;
    connectedImplicitTls_ = connectedStartTls_ = false;
    connectedHost_.clear();
    connectedUser_.clear();
    connectedPassword_.secureClear();
    connectedToken_.secureClear();
    connectedDomain_.clear();
    connectedPort_ = 25;
    if (connection_->hasTunnel()) {
        // Only the channel closes; the tunnel carries the next connection when it is still up.
        ProgressMonitor progress;
        SocketParams params(progress);
        LogNull quiet;
        const uint32_t savedIdle = connection_->idleTimeoutMs;
        connection_->idleTimeoutMs = readTimeoutMs == 0 ? kLongestChannelCloseMs : readTimeoutMs;
        (void)vantrel::sshCloseChannel(*connection_, params, quiet);
        connection_->idleTimeoutMs = savedIdle;
        const Ref<SshTransport> transport = vantrel::getSshTransport(*connection_);
        if (transport && transport->isConnected(quiet)) return;
    } else {
        ProgressMonitor progress;
        connection_->sockCloseQuick(true, 60, progress);
    }
    connection_ = nullptr;
}

void SmtpConnImpl::applySoSndBuf(uint32_t size) {
    LogNull log;
    if (size != 0 && isConnected(log)) connection_->getUnderlyingSocket().setSoSndBuf(size, log);
}

void SmtpConnImpl::applySoRcvBuf(uint32_t size) {
    LogNull log;
    if (size != 0 && isConnected(log)) connection_->getUnderlyingSocket().setSoRcvBuf(size, log);
}

}  // namespace vantrel
