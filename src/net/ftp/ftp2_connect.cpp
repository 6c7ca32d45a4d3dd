// Opening the control connection, directly or to an FTP proxy, explicit TLS (RFC 4217, section 4), logging in (with
// the one-time passwords of RFC 2289 and the login sequences of FTP proxies) and saying goodbye.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/secret_buffer.h"
#include "core/sleep.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/connection/socket2.h"
#include "net/ftp/ftp2.h"
#include "net/ftp/otp.h"
#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr int kGreetingRefused = 200;
constexpr int kAuthTlsFailed = 201;

std::string withPort(std::string_view host, int port) {
    std::string text(host);
    if (port != 21) text += ":" + std::to_string(port);
    return text;
}

std::string trimmedText(std::string_view text) {
    return std::string(trimmed(text, kWhitespace));
}

}  // namespace

bool _vnFtp2::fitsCommandCharset(std::string_view text) const {
    const std::string charset = settings.CommandCharset == "ansi" ? "windows-1252" : settings.CommandCharset;
    const DataBuffer converted = textToCharset(text, charset);
    return !converted.empty() && textFromCharset(converted, charset) == text;
}

bool _vnFtp2::connectControl(_clsTls& tls, std::string_view host, int port, bool tls13Off, SocketParams& params,
                             LogBase& log) {
    if (!control_) control_ = makeRef<Socket2>();
    control_->idleTimeoutMs = static_cast<uint32_t>(settings.IdleTimeoutMs);
    // Data connections resume the control connection's TLS state, which only TLS 1.2 and older hand out here.
    if (tls13Off) control_->setEnableTls13(false);
    if (!control_->socket2Connect(host, port, settings.Ssl, tls, static_cast<uint32_t>(settings.IdleTimeoutMs), params,
                                  log)) {
        log.LogDataLong("ConnectFailReason", params.connectFailReason);
        return false;
    }
    // Through a proxy or a tunnel the data connections take the same road, to the server by its name.
    indirect_ = control_->viaProxy();
    indirectAddress_ = indirect_ ? settings.Hostname : std::string();
    if (indirect_ && log.verbose()) log.LogData("indirectDestIp", indirectAddress_);
    control_->getUnderlyingSocket().setTcpNoDelay(true, log);
    control_->getUnderlyingSocket().setKeepAlive(true);
    return true;
}

void _vnFtp2::applyGreetingQuirks(LogBase& log) {
    if (containsSubstringNoCase(greeting, "SecurePortal2000") || containsSubstring(greeting, " TANDEM") ||
        containsSubstringNoCase(log.uncommonOptions(), "IGNORE_INTERMEDIATE_REPLY_BYTE_COUNT")) {
        ignoreByteCount_ = true;
    }
    if (containsSubstringNoCase(greeting, " ProFTPD ")) remainingCount_ = true;
    if (containsSubstringNoCase(greeting, "GIS FTP Server (java -1")) {
        log.LogInfo("Skipping the TYPE I command that is normally sent after login.");
        skipTypeAfterLogin_ = true;
    }
    if (containsSubstring(greeting, "EDI-LOB FTP")) pbszBeforeLogin = false;
}

bool _vnFtp2::ftpConnect(_clsTls& tls, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "ftpConnect");
    params.initFlags();
    connectVerified = false;
    timeSetMethod_ = 0;
    pbszSent = false;
    protectionLevel = ' ';
    if (control_) control_->forceCloseSocket(log);
    releaseControl();
    modeZ_ = false;
    serverBinary_ = false;
    sessionLog.clear();
    dataConnectionCount_ = 0;
    lastStatus_ = 0;
    log.LogData("Hostname", settings.Hostname);
    log.LogDataLong("Port", settings.Port);
    if (settings.Ssl) log.LogInfo("Connecting via SSL/TLS");
    log.LogDataLong("IdleTimeoutMs", settings.IdleTimeoutMs);

    FtpReply reply;
    for (bool retried = false;;) {
        greeting.clear();
        tlsSession_.clearSessionInfo();
        if (!connectControl(tls, settings.Hostname, settings.Port, true, params, log)) return false;
        if (settings.Ssl) control_->getSslSessionInfo(tlsSession_);
        const bool read = readCommandResponse(false, reply, params, log);
        greeting = reply.text;
        if (!read || reply.status != 221) {
            if (!reply.inRange(200, 299)) {
                params.connectFailReason = kGreetingRefused;
                if (control_) control_->forceCloseSocket(log);
                releaseControl();
                return false;
            }
            connectVerified = true;
            if (!read) return false;
            break;
        }
        // Some servers say goodbye to the first connection of a client.
        if (retried) {
            connectVerified = true;
            break;
        }
        log.LogInfo("Retrying after 221 initial response...");
        retried = true;
        control_->forceCloseSocket(log);
        releaseControl();
        sleepWithAbortCheck(50, params.progress, log);
        sessionLog.clear();
    }
    log.LogDataLong("initialStatus", reply.status);
    log.LogData("initialResponse", greeting);
    applyGreetingQuirks(log);

    if (settings.Ssl || !(settings.AuthTls || settings.AuthSsl)) return true;
    log.LogInfo("converting to secure connection...");
    if (!authTls(tls, false, params, log)) {
        params.connectFailReason = kAuthTlsFailed;
        return false;
    }
    log.LogInfo("successfully converted to secure connection...");
    return true;
}

bool _vnFtp2::ProxyConnect(_clsTls& tls, std::string_view proxyHost, int proxyPort, SocketParams& params,
                           LogBase& log) {
    LogContextExitor context(log, "ProxyConnect");
    params.initFlags();
    connectVerified = false;
    if (control_) control_->forceCloseSocket(log);
    releaseControl();
    dataConnectionCount_ = 0;
    sessionLog.clear();
    log.LogData("proxyHostname", proxyHost);
    log.LogDataLong("port", proxyPort);
    if (settings.Ssl) log.LogInfo("Connecting via SSL/TLS");
    log.LogDataLong("idleTimeoutMs", settings.IdleTimeoutMs);
    if (!connectControl(tls, proxyHost, proxyPort, false, params, log)) return false;
    FtpReply reply;
    if (!readCommandResponse(false, reply, params, log) || !reply.inRange(200, 299)) {
        params.connectFailReason = kGreetingRefused;
        if (control_) control_->forceCloseSocket(log);
        releaseControl();
        return false;
    }
    connectVerified = true;
    return true;
}

bool _vnFtp2::authTls(_clsTls& tls, bool afterLogin, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "authTls");
    controlIsTls_ = false;
    FtpReply reply;
    if (!simpleCommand("AUTH", settings.AuthTls || !settings.AuthSsl ? "TLS" : "SSL", false, 200, 399, reply, params,
                       log)) {
        return false;
    }
    tlsSession_.clearSessionInfo();
    if (!control_) return log.fail("Not connected.");
    control_->setEnableTls13(false);
    if (!control_->convertToTls(settings.Hostname, tls, static_cast<uint32_t>(settings.IdleTimeoutMs), params, log)) {
        return log.fail("Failed to convert channel to SSL/TLS");
    }
    control_->getSslSessionInfo(tlsSession_);
    controlIsTls_ = true;

    const bool deferred = containsSubstringNoCase(log.uncommonOptions(), "PbszAfterLogin");
    const bool now = afterLogin ? (!pbszBeforeLogin || deferred) : (pbszBeforeLogin && !deferred);
    if (!now) return true;
    if (!simpleCommand("PBSZ", "0", false, 0, 999, reply, params, log)) return false;
    if (reply.status == 530) {
        log.LogData("PBSZ_reply", reply.text);
        log.LogInfo("Will retry PBSZ after the login...");
        pbszBeforeLogin = false;
        return true;
    }
    pbszSent = true;
    const bool sent = simpleCommand("PROT", "P", false, 0, 999, reply, params, log);
    if (containsSubstringNoCase(reply.text, "Fallback"))
        log.LogInfo("Server chooses to fallback to unencrypted channel..");
    return sent;
}

bool _vnFtp2::clearControlChannel(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "clearControlChannel");
    FtpReply reply;
    if (!simpleCommand("CCC", "", false, 200, 299, reply, params, log)) return false;
    if (!control_) return log.fail("Not connected.");
    // The control-TLS flag stays: DataProtection "control" goes on protecting the data connections.
    return control_->convertFromTls(static_cast<uint32_t>(settings.IdleTimeoutMs), params, log);
}

bool _vnFtp2::Login(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "Login");
    loginVerified = false;
    if (!is7bit(settings.Username) && settings.CommandCharset != "utf-8" && !fitsCommandCharset(settings.Username)) {
        log.LogInfo(
            "Auto-setting command charset to utf-8 because username cannot be converted to the command charset.");
        settings.CommandCharset = "utf-8";
    }
    FtpReply reply;
    if (!simpleCommand("USER", settings.Username, false, 0, 999, reply, params, log) || reply.status < 200) {
        return false;
    }
    if (reply.inRange(200, 299)) {
        loginVerified = true;
        return afterLogin(params, log);
    }
    if (!reply.inRange(300, 399)) return false;

    DataBuffer answer = secretBuffer();
    {
        const XBurnAfterUsing secret = password.getSecString();
        const std::string_view plain = password.isEmpty() ? std::string_view(settings.defaultPassword) : secret;
        OtpChallenge challenge;
        if (findOtpChallenge(reply.text, challenge)) {
            log.LogData("OtpAlgorithm", challenge.algorithm);
            log.LogDataLong("OtpCount", challenge.sequence);
            log.LogData("OtpSeed", challenge.seed);
            log.LogInfo("Using OTP...");
            const std::string_view hash = equalsIgnoreCase(challenge.algorithm, "otp-sha1")  ? "sha1"
                                          : equalsIgnoreCase(challenge.algorithm, "otp-md4") ? "md4"
                                                                                             : "md5";
            std::string response = computeOtpResponse(plain, challenge.seed, challenge.sequence, hash);
            answer.append(response);
            secureClear(response);
        } else {
            answer.append(plain);
        }
    }
    const bool sent = simpleCommand("PASS", answer.text(), false, 0, 999, reply, params, log);
    answer.secureClear();
    if (!sent || reply.status < 200 || reply.status >= 400) return false;
    if (reply.inRange(300, 399) && !simpleCommand("ACCT", settings.Account, false, 200, 299, reply, params, log)) {
        return false;
    }
    loginVerified = true;
    return afterLogin(params, log);
}

bool _vnFtp2::sendUserPass(std::string_view user, std::string_view pass, std::string_view account, SocketParams& params,
                           LogBase& log) {
    LogContextExitor context(log, "sendUserPass");
    lastReply.clear();
    FtpReply reply;
    if (!simpleCommand("USER", user, false, 0, 999, reply, params, log) || reply.status < 200) return false;
    if (reply.inRange(200, 299)) return true;
    if (!reply.inRange(300, 399)) return false;
    if (!simpleCommand("PASS", pass, false, 0, 999, reply, params, log) || reply.status < 200) return false;
    if (reply.inRange(200, 299)) return true;
    if (!reply.inRange(300, 399)) return false;
    return simpleCommand("ACCT", account, false, 200, 299, reply, params, log);
}

bool _vnFtp2::loginProxyMethod(int method, std::string_view puser, std::string_view ppass, SocketParams& params,
                               LogBase& log) {
    const XBurnAfterUsing secret = password.getSecString();
    const std::string_view pass = password.isEmpty() ? std::string_view(settings.defaultPassword) : secret;
    const std::string& user = settings.Username;
    const std::string& host = settings.Hostname;
    const int port = settings.Port;
    FtpReply reply;
    const auto siteOrOpen = [&](std::string_view verb, std::string_view argument, int high) {
        if (!simpleCommand(verb, argument, false, 200, high, reply, params, log)) return false;
        return !controlLost(log);
    };
    switch (method) {
        case 1:
            return sendUserPass(puser, ppass, {}, params, log) && siteOrOpen("SITE", host, 299) &&
                   sendUserPass(user, pass, {}, params, log);
        case 2: return sendUserPass(user + "@" + withPort(host, port), pass, {}, params, log);
        case 3:
            return sendUserPass(puser, ppass, {}, params, log) &&
                   sendUserPass(trimmedText(trimmedText(user) + "@" + withPort(host, port)), pass, {}, params, log);
        case 4: {
            const std::string login =
                trimmedText(withPort(trimmedText(trimmedText(user) + "@" + host), port) + " " + std::string(puser));
            return sendUserPass(login, pass, ppass, params, log);
        }
        case 5:
            return sendUserPass(puser, ppass, {}, params, log) && siteOrOpen("OPEN", host, 399) &&
                   sendUserPass(user, pass, {}, params, log);
        case 6:
            return simpleCommand("USER", trimmedText(trimmedText(puser) + "@" + host), false, 200, 399, reply, params,
                                 log) &&
                   sendUserPass(user, pass, {}, params, log);
        case 7:
            return sendUserPass(puser, ppass, {}, params, log) &&
                   siteOrOpen("SITE", host + ":" + std::to_string(port), 299) &&
                   sendUserPass(user, pass, {}, params, log);
        case 8: {
            DataBuffer combined = secretBuffer();
            combined.append(pass);
            combined.append("@");
            combined.append(ppass);
            const bool done = sendUserPass(user + "@" + std::string(puser) + "@" + withPort(host, port),
                                           combined.text(), {}, params, log);
            combined.secureClear();
            return done;
        }
        case 9: return sendUserPass(puser, ppass, {}, params, log) && sendUserPass(user, pass, {}, params, log);
        default: return false;
    }
}

bool _vnFtp2::loginViaProxy(int method, std::string_view proxyUser, std::string_view proxyPassword,
                            SocketParams& params, LogBase& log) {
    loginVerified = false;
    if (method < 1 || method > 9) return false;
    LogContextExitor context(log, "LoginProxy" + std::to_string(method));
    loginVerified = loginProxyMethod(method, proxyUser, proxyPassword, params, log);
    return loginVerified && afterLogin(params, log);
}

bool _vnFtp2::afterLogin(SocketParams& params, LogBase& log) {
    log.LogInfo("FTP authentication successful.");
    if (skipTypeAfterLogin_) {
        log.LogInfo("Skipping mode selection, authentication is successful.");
        serverBinary_ = true;
        return true;
    }
    return setTransferMode(binaryWanted, true, true, params, log);
}

void _vnFtp2::Disconnect(bool sendQuit, SocketParams& params, LogBase& log) {
    if (!control_) return;
    if (sendQuit && control_->isSock2Connected(log)) {
        LogContextExitor context(log, "Disconnect");
        const int saved = settings.IdleTimeoutMs;
        if (saved == 0 || saved > 3000) settings.IdleTimeoutMs = 3000;
        FtpReply reply;
        (void)simpleCommand("QUIT", "", false, 200, 299, reply, params, log);
        settings.IdleTimeoutMs = saved;
    }
    if (control_) {
        const uint32_t wait = settings.IdleTimeoutMs <= 0 ? 2000 : std::min(settings.IdleTimeoutMs, 2000);
        control_->sockClose({.maxWaitMs = wait}, params.progress, log);
    }
    releaseControl();
    timeSetMethod_ = 0;
    pbszSent = false;
    protectionLevel = ' ';
}

bool _vnFtp2::isServerCertVerified() const {
    return control_ && control_->isTls() && control_->isServerCertVerified();
}

}  // namespace vantrel
