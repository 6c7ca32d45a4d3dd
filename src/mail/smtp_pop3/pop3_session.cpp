// Opening a POP3 session, logging on (USER/PASS, APOP, XOAUTH2, NTLM), STLS, QUIT and closing.
#include <cstdio>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/process_settings.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "crypto/hash/digest.h"
#include "mail/smtp_pop3/pop3.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "mail/smtp_pop3/suspended_counting.h"
#include "net/auth/ntlm.h"
#include "net/auth/sasl.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_socket_tunnel.h"
#include "net/ssh/ssh_transport.h"
#include "net/tls/cls_tls.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

/// "<timestamp@host>" of a greeting that offers APOP (RFC 1939 section 7).
std::optional<std::string_view> apopTimestamp(std::string_view greeting) {
    const size_t open = greeting.find('<');
    if (open == greeting.npos) return std::nullopt;
    const size_t close = greeting.find('>', open);
    if (close == greeting.npos) return std::nullopt;
    const std::string_view stamp = greeting.substr(open, close - open + 1);
    if (stamp.find('@') == stamp.npos) return std::nullopt;
    return stamp;
}

}  // namespace

void Pop3::forgetSession() {
    sizes_.clear();
    deleteMarks_.clear();
    deleteMarkOrder_.clear();
    uidlMap_.reset();
    // A close ends the numbering: the next session's message n is another message.
    uidlsByNumber_.clear();
    statCount_ = 0;
    statSize_ = 0;
    statLoaded_ = sizesLoaded_ = uidlMapLoaded_ = false;
    inTransaction_ = false;
}

bool Pop3::closePopConnection(ProgressMonitor* progress, LogBase& log) {
    LogContextExitor context(log, "closePopConnection");
    if (!connection_) {
        log.LogInfo("No POP3 socket connection exists.");
        forgetSession();
        return true;
    }
    ProgressMonitor quiet;
    if (connection_->hasTunnel()) {
        if (log.verbose()) log.LogInfo("Closing the SSH channel, if it exists.");
        SocketParams params(progress ? *progress : quiet);
        const uint32_t savedIdle = connection_->idleTimeoutMs;
        connection_->idleTimeoutMs = readTimeoutMs == 0 ? 21600000 : readTimeoutMs;
        (void)vantrel::sshCloseChannel(*connection_, params, log);
        connection_->idleTimeoutMs = savedIdle;
        const Ref<SshTransport> transport = vantrel::getSshTransport(*connection_);
        if (!transport || !transport->isConnected(log)) {
            log.LogError("Lost SSH tunnel when closing the channel.");
            connection_ = nullptr;
        }
        forgetSession();
        return true;
    }
    log.LogInfo("Closing the non-SSH tunneled POP3 connection.");
    CloseOptions options;
    options.maxWaitMs = 5;
    connection_->sockClose(options, progress ? *progress : quiet, log);
    connection_ = nullptr;
    forgetSession();
    return true;
}

bool Pop3::closeQuietly() {
    LogNull log;
    if (connection_ && connection_->hasTunnel()) return closePopConnection(nullptr, log);
    if (connection_ && connection_->isSock2Connected(log)) {
        ProgressMonitor quiet;
        connection_->sockCloseQuick(true, 100, quiet);
    }
    connection_ = nullptr;
    forgetSession();
    return true;
}

bool Pop3::quitAndClose(SocketParams& params, LogBase& log) {
    std::string reply;
    bool ok = false;
    {
        const SuspendedCounting quiet(params.progress);
        ok = connection_ && cmdOneLineResponse("QUIT\r\n", reply, params, log);
    }
    inTransaction_ = false;
    log.LogInfo("Closing POP3 connection.  If an SSH tunnel exists, it remains open.");
    closePopConnection(&params.progress, log);
    return ok;
}

bool Pop3::pop3OpenConnection(_clsTls& tls, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "pop3OpenConnection");
    const SuspendedCounting quiet(params.progress);
    closePopConnection(&params.progress, log);
    greeting.clear();
    uidlUnsupported_ = false;
    reconnectNeeded_ = false;
    if (hostname_.empty()) {
        log.LogError("No POP3 hostname specified for connect.");
        return false;
    }
    log.LogInfo("Connecting to POP3 server");
    log.LogData("hostname", hostname_);
    log.LogDataLong("port", port);
    log.LogData("tls", implicitTls ? "True" : "False");
    log.LogDataLong("connectTimeoutMs", tls.ConnectTimeoutMs);
    const bool tunnelled = connection_ && connection_->hasTunnel();
    log.LogDataLong("isInSshTunnel", tunnelled ? 1 : 0);

    if (viaSsh_ && !tunnelled) {
        log.LogError("The SSH tunnel that carries POP3 is gone: open it again, or close it to connect directly.");
        return false;
    }
    // Through a tunnel the connection object stays, and the connect opens a new channel of the tunnel.
    if (!tunnelled) connection_ = makeRef<Socket2>();
    if (!connection_->socket2Connect(hostname_, port, implicitTls, tls, readTimeoutMs, params, log)) {
        if (!tunnelled) connection_ = nullptr;
        return false;
    }
    log.LogInfo("Connected to POP3 server");
    if (!tunnelled) connection_->getUnderlyingSocket().setSessionOptions(tls.chosenRcvBuf(), tls.chosenSndBuf(), log);
    sessionLog = "**** Connected to " + hostname_ + ":" + std::to_string(port) + "\r\n";

    std::string reply;
    if (!getOneLineResponse(reply, true, params, log)) return false;
    greeting = trimmed(reply);
    log.LogData("greeting", greeting);
    inTransaction_ = false;
    uidlMapLoaded_ = sizesLoaded_ = statLoaded_ = false;
    connection_->logConnectionType(log);
    if (!explicitTls) return true;

    log.LogInfo("Fetching POP3 capabilities...");
    std::string capabilities;
    if (capa(capabilities, params, log)) {
        log.LogDataTrimmed("Pop3Capabilities", capabilities);
    } else if (!isConnected(log)) {
        return false;
    }
    log.LogInfo("Converting to TLS secure connection...");
    if (stls(tls, params, log)) return true;
    closePopConnection(&params.progress, log);
    return false;
}

bool Pop3::capa(std::string& reply, SocketParams& params, LogBase& log) {
    reply.clear();
    const SuspendedCounting quiet(params.progress);
    return cmdMultiLineResponse("CAPA\r\n", reply, true, params, log);
}

bool Pop3::stls(_clsTls& tls, SocketParams& params, LogBase& log) {
    std::string reply;
    {
        const SuspendedCounting quiet(params.progress);
        if (!cmdOneLineResponse("STLS\r\n", reply, params, log)) {
            log.LogError("Failed to get STLS response");
            return false;
        }
    }
    if (!beginsWithIgnoreCase(reply, "+OK")) {
        log.LogError("Did not receive OK response to STLS command");
        log.LogDataTrimmed("response", reply);
        return false;
    }
    connection_->discardClearReadAhead("STLS", log);
    return connection_->convertToTls(hostname_, tls, readTimeoutMs, params, log);
}

bool Pop3::sendSecret(std::string_view command, std::string_view display, std::string_view placeholder,
                      SocketParams& params, LogBase& log) {
    logTraffic("Sending", asBytes(placeholder));
    trafficPaused_ = true;
    const bool ok = sendCommand(command, display, params, log);
    trafficPaused_ = false;
    return ok;
}

bool Pop3::pop3Authenticate(std::string& lastReply, SocketParams& params, LogBase& log) {
    lastReply.clear();
    inTransaction_ = false;
    bool ok = false;
    {
        LogContextExitor context(log, "Pop3Authenticate");
        log.LogData("username", username_);
        log.LogDataLong("popSPA", ntlm ? 1 : 0);
        const SuspendedCounting quiet(params.progress);
        if (!isSafeCommandValue(username_) || !isSafeCommandValue(getPassword())) {
            log.LogError("The POP3 user name or password holds a line break or a NUL byte; nothing is sent.");
        } else if (ntlm) {
            ok = pop3AuthNtlm(params, log);
        } else if (!accessToken.isEmpty() && !username_.empty()) {
            log.LogData("greeting", greeting);
            const bool exchange =
                containsSubstring(greeting, "Microsoft Exchange") || containsSubstring(greeting, "Exchange POP");
            ok = popXoauth2(lastReply, exchange, params, log);
        } else {
            ok = pop3Login(lastReply, params, log);
            if (!ok && equalsIgnoreCase(hostname_, "pop.gmail.com")) {
                log.LogInfo("Check to see if captcha is unlocked on your GMail account.");
                log.LogInfo("See the provider's help on unlocking captcha and on app passwords.");
            }
        }
        if (ok) {
            log.LogInfo("POP3 authentication success");
        } else {
            log.LogError(containsSubstringNoCase(lastReply, "requires SSL") ? "POP3 authentication requires SSL/TLS"
                                                                            : "POP3 authentication failed");
        }
    }
    if (ok) {
        ++sessionId_;
        inTransaction_ = true;
    }
    uidlMapLoaded_ = sizesLoaded_ = statLoaded_ = false;
    return ok;
}

bool Pop3::pop3Login(std::string& lastReply, SocketParams& params, LogBase& log) {
    lastReply.clear();
    const XBurnAfterUsing secret = getPassword();
    if (username_.empty() || secret.isEmpty()) {
        log.LogError("Cannot login - username and/or password missing");
        log.LogData("username", username_);
        return false;
    }
    if (const std::optional<std::string_view> stamp = apopTimestamp(greeting)) {
        log.LogInfo("APOP is supported.");
        if (apopAllowed) {
            log.LogInfo("Using APOP authentication.");
            XBurnAfterUsing material(*stamp);
            material.appendUtf8(secret);
            Digest md5(HashId::Md5);
            md5.update(asBytes(material.getUtf8()));
            const DigestValue digest = md5.finalize();
            std::string command = "APOP " + username_ + " " + toHexLower({digest.data(), digest.size()});
            log.LogData("APOP", command);
            command += "\r\n";
            std::string reply;
            return sendCommand(command, {}, params, log) && getOneLineResponse(reply, true, params, log);
        }
    }
    if (!sendCommand("USER " + username_ + "\r\n", {}, params, log)) {
        log.LogError("Failed to send USER command");
        return false;
    }
    if (!getOneLineResponse(lastReply, true, params, log)) {
        if (!lastReply.empty()) log.LogDataTrimmed("USER_response", lastReply);
        return false;
    }
    XBurnAfterUsing command("PASS ");
    command.appendUtf8(secret);
    command.appendUtf8("\r\n");
    if (!sendSecret(command, {}, "\r\n(sending password...)\r\n", params, log)) {
        log.LogError("Failed to send PASS command");
        return false;
    }
    if (!getOneLineResponse(lastReply, true, params, log)) {
        if (!lastReply.empty()) log.LogDataTrimmed("PASS_response", lastReply);
        return false;
    }
    return true;
}

bool Pop3::popXoauth2(std::string& lastReply, bool twoSteps, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, twoSteps ? "pop_office365_xoauth2" : "pop_xoauth2");
    if (username_.empty() || accessToken.isEmpty()) {
        log.LogError("Cannot login - username and/or oauth2 access token missing");
        log.LogData("username", username_);
        return false;
    }
    const std::string_view token = accessToken;
    std::string credential = xoauth2Message(username_, token);
    const XBurnAfterUsing encoded(toBase64(asBytes(credential)));
    secureClear(credential);
    constexpr std::string_view kShown = "<base64 string in XOAUTH2 format>";
    auto failed = [&](std::string_view reply) {
        if (!reply.empty()) log.LogDataTrimmed("AUTH_XOAUTH2_response", reply);
        return false;
    };
    if (!twoSteps) {
        XBurnAfterUsing command("AUTH XOAUTH2 ");
        command.appendUtf8(encoded);
        command.appendUtf8("\r\n");
        if (!sendSecret(command, "AUTH XOAUTH2 " + std::string(kShown), "\r\n(sending password...)\r\n", params, log)) {
            log.LogError("Failed to send AUTH XOAUTH2 command");
            return false;
        }
        return getOneLineResponse(lastReply, true, params, log) || failed(lastReply);
    }
    if (!sendCommand("AUTH XOAUTH2\r\n", {}, params, log)) {
        log.LogError("Failed to send AUTH XOAUTH2 command");
        return false;
    }
    if (!getOneLineResponse(lastReply, true, params, log)) return failed(lastReply);
    log.LogDataTrimmed("auth_xoauth2_response_1", lastReply);
    XBurnAfterUsing line(encoded);
    line.appendUtf8("\r\n");
    if (!sendSecret(line, kShown, "\r\n(sending XOAUTH2 base64...)\r\n", params, log)) {
        log.LogError("Failed to send XOAUTH2 token");
        return false;
    }
    if (!getOneLineResponse(lastReply, true, params, log)) return failed(lastReply);
    log.LogDataTrimmed("auth_xoauth2_response_2", lastReply);
    return true;
}

bool Pop3::pop3AuthNtlm(SocketParams& params, LogBase& log) {
    std::string reply;
    if (!sendCommand("AUTH NTLM\r\n", {}, params, log)) {
        log.LogError("Failed to send AUTH NTLM command.");
        return false;
    }
    if (!getOneLineResponse(reply, true, params, log)) {
        log.LogError("Failed to get AUTH NTLM response");
        return false;
    }
    log.LogDataTrimmed("AuthNtlmResponse", reply);
    const XBurnAfterUsing secret = getPassword();
    NtlmEngine engine = NtlmEngine::forLogon({}, username_, secret);
    engine.ntlmVersion = processSettings.defaultNtlmVersion == 2 ? 2 : 1;
    if (!getComputerName().empty()) engine.workstation = getComputerName();
    std::string type1;
    if (!engine.genType1Msg(type1, log) || !sendCommand(type1 + "\r\n", {}, params, log)) {
        log.LogError("Failed to send NTLM Type1 message.");
        return false;
    }
    if (!getOneLineResponse(reply, false, params, log)) {
        log.LogError("Failed to get NTLM Type1 response");
        return false;
    }
    if (!reply.starts_with("+ ")) {
        log.LogError("Bad NTLM Type1 response");
        return false;
    }
    const std::string challenge(trimmed(std::string_view(reply).substr(2)));
    log.LogData("NtlmChallenge", challenge);
    std::string type3;
    if (!engine.genType3(challenge, type3, log) || !sendCommand(type3 + "\r\n", {}, params, log)) {
        log.LogError("Failed to send NTLM Type3 message.");
        return false;
    }
    if (!getOneLineResponse(reply, true, params, log)) {
        log.LogError("Failed to get NTLM Type3 response");
        return false;
    }
    log.LogInfo("NTLM authentication succeeded.");
    return true;
}

bool Pop3::ensureTransactionState(_clsTls& tls, SocketParams& params, LogBase& log) {
    if (inTransaction_ && !reconnectNeeded_) return true;
    const SuspendedCounting quiet(params.progress);
    if (inTransaction_ && hasDeleteMarks()) {
        // The old session ends with QUIT, so that the server deletes what was marked in it.
        quitAndClose(params, log);
        if (params.progress.isAborted(log)) {
            log.LogInfo("Application aborted POP3 operation.");
            return false;
        }
    }
    const bool opened = pop3OpenConnection(tls, params, log);
    if (params.progress.isAborted(log)) {
        log.LogInfo("Application aborted POP3 operation.");
        return false;
    }
    if (!opened) {
        log.LogError("Failed to connect to POP3 server.");
        return false;
    }
    std::string reply;
    if (pop3Authenticate(reply, params, log)) return true;
    if (params.progress.isAborted(log)) {
        log.LogInfo("Application aborted POP3 operation.");
        return false;
    }
    if (explicitTls || !containsSubstringNoCase(reply, "requires SSL")) {
        log.LogError("Authentication failed.");
        return false;
    }
    log.LogInfo("Will retry with POP3 STLS...");
    explicitTls = true;
    const bool reopened = pop3OpenConnection(tls, params, log);
    if (params.progress.isAborted(log) || !reopened) {
        if (!reopened) log.LogError("Failed to connect to POP3 server.");
        explicitTls = false;
        return false;
    }
    if (pop3Authenticate(reply, params, log)) return true;
    log.LogError("Authentication failed.");
    explicitTls = false;
    return false;
}

Ref<Certificate> Pop3::getServerCert(SystemCerts* repository, LogBase& log) const {
    if (!connection_ || !connection_->isTls()) return nullptr;
    return connection_->getRemoteServerCerts(repository, log);
}

void Pop3::applySoSndBuf(uint32_t size) {
    LogNull log;
    if (size != 0 && isConnected(log)) connection_->getUnderlyingSocket().setSoSndBuf(size, log);
}

void Pop3::applySoRcvBuf(uint32_t size) {
    LogNull log;
    if (size != 0 && isConnected(log)) connection_->getUnderlyingSocket().setSoRcvBuf(size, log);
}

}  // namespace vantrel
