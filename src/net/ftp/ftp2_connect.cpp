// Opening the control connection, explicit TLS (RFC 4217, section 4), logging in and saying goodbye.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "core/secret_buffer.h"
#include "core/sleep.h"
#include "net/connection/socket2.h"
#include "net/ftp/ftp2.h"
#include "net/ftp/otp.h"
#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

constexpr int kGreetingRefused = 200;
constexpr int kAuthTlsFailed = 201;

}  // namespace

bool _vnFtp2::connectControl(_clsTls& tls, SocketParams& params, LogBase& log) {
    control_ = makeRef<Socket2>();
    control_->idleTimeoutMs = static_cast<uint32_t>(settings.IdleTimeoutMs);
    // Data connections resume the control connection's session, which only TLS 1.2 and older hand out here.
    control_->setEnableTls13(false);
    if (!control_->socket2Connect(settings.Hostname, settings.Port, settings.Ssl, tls,
                                  static_cast<uint32_t>(settings.IdleTimeoutMs), params, log)) {
        log.LogDataLong("ConnectFailReason", params.connectFailReason);
        releaseControl();
        return false;
    }
    if (settings.Ssl) control_->getSslSessionInfo(tlsSession_);
    control_->getUnderlyingSocket().setTcpNoDelay(true, log);
    control_->getUnderlyingSocket().setKeepAlive(true);
    return true;
}

bool _vnFtp2::ftpConnect(_clsTls& tls, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "ftpConnect");
    params.initFlags();
    connectVerified = false;
    pbszSent_ = false;
    protectionLevel_ = ' ';
    modeZ_ = hasModeZ = false;
    typeKnown_ = false;
    epsvSwitched_ = pasvSwitched_ = false;
    dataConnectionCount_ = 0;
    lastStatus_ = 0;
    if (control_) {
        control_->forceCloseSocket(log);
        releaseControl();
    }
    sessionLog.clear();
    clearDirCache();
    log.LogData("Hostname", settings.Hostname);
    log.LogDataLong("Port", settings.Port);
    if (settings.Ssl) log.LogInfo("Connecting via SSL/TLS");
    log.LogDataLong("IdleTimeoutMs", settings.IdleTimeoutMs);

    FtpReply reply;
    for (bool retried = false;;) {
        greeting.clear();
        tlsSession_.clearSessionInfo();
        if (!connectControl(tls, params, log)) return false;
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
    if (containsSubstring(greeting, "EDI-LOB FTP")) pbszBeforeLogin_ = false;

    if (settings.Ssl || !(settings.AuthTls || settings.AuthSsl)) return true;
    log.LogInfo("converting to secure connection...");
    if (!authTls(tls, false, params, log)) {
        params.connectFailReason = kAuthTlsFailed;
        return false;
    }
    log.LogInfo("successfully converted to secure connection...");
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
    // Bytes that came in the clear after the reply cannot be trusted, so the conversion refuses them.
    if (!control_->convertToTls(settings.Hostname, tls, static_cast<uint32_t>(settings.IdleTimeoutMs), params, log)) {
        return log.fail("Failed to convert channel to SSL/TLS");
    }
    control_->getSslSessionInfo(tlsSession_);
    controlIsTls_ = true;

    const bool deferred = containsSubstringNoCase(log.uncommonOptions(), "PbszAfterLogin");
    const bool now = afterLogin ? (!pbszBeforeLogin_ || deferred) : (pbszBeforeLogin_ && !deferred);
    if (!now) return true;
    if (!simpleCommand("PBSZ", "0", false, 0, 999, reply, params, log)) return false;
    if (reply.status == 530) {
        log.LogData("PBSZ_reply", reply.text);
        log.LogInfo("Will retry PBSZ after the login...");
        pbszBeforeLogin_ = false;
        return true;
    }
    pbszSent_ = true;
    const bool sent = simpleCommand("PROT", "P", false, 0, 999, reply, params, log);
    if (containsSubstringNoCase(reply.text, "Fallback")) log.LogInfo("Server chooses to fallback to unencrypted channel..");
    return sent;
}

bool _vnFtp2::clearControlChannel(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "clearControlChannel");
    FtpReply reply;
    if (!simpleCommand("CCC", "", false, 200, 299, reply, params, log)) return false;
    if (!control_) return log.fail("Not connected.");
    return control_->convertFromTls(static_cast<uint32_t>(settings.IdleTimeoutMs), params, log);
}

bool _vnFtp2::Login(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "Login");
    loginVerified = false;
    if (!is7bit(settings.Username) && settings.CommandCharset != "utf-8") {
        log.LogInfo("Auto-setting command charset to utf-8 because username cannot be converted to the command charset.");
        settings.CommandCharset = "utf-8";
    }
    if (!sendUserPass(settings.Username, log, params)) return false;
    loginVerified = true;
    return afterLogin(params, log);
}

bool _vnFtp2::sendUserPass(std::string_view user, LogBase& log, SocketParams& params) {
    FtpReply reply;
    if (!simpleCommand("USER", user, false, 0, 999, reply, params, log) || reply.status < 200) return false;
    if (reply.inRange(200, 299)) return true;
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
            const std::string_view hash = challenge.algorithm == "otp-sha1" ? "sha1"
                                          : challenge.algorithm == "otp-md4" ? "md4"
                                                                             : "md5";
            std::string response = computeOtpResponse(plain, challenge.seed, challenge.sequence, hash);
            answer.append(response);
            secureWipe(response.data(), response.size());
        } else {
            answer.append(plain);
        }
    }
    const bool sent = simpleCommand("PASS", answer.text(), false, 0, 999, reply, params, log);
    answer.secureClear();
    if (!sent || reply.status < 200 || reply.status >= 400) return false;
    if (reply.inRange(200, 299)) return true;
    return simpleCommand("ACCT", settings.Account, false, 200, 299, reply, params, log);
}

bool _vnFtp2::afterLogin(SocketParams& params, LogBase& log) {
    log.LogInfo("FTP authentication successful.");
    return setTransferMode(binaryWanted, true, params, log);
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
    pbszSent_ = false;
    protectionLevel_ = ' ';
    loginVerified = false;
}

bool _vnFtp2::isServerCertVerified() const {
    return control_ && control_->isTls() && control_->isServerCertVerified();
}

}  // namespace vantrel
