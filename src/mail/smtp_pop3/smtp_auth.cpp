// SMTP AUTH (RFC 4954): the choice of mechanism and LOGIN, PLAIN, CRAM-MD5, XOAUTH2 and NTLM.
#include <string>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/process_settings.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "json/last_json_data.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "net/auth/ntlm.h"
#include "net/auth/sasl.h"
#include "net/socket/socket_params.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

std::string withCrlf(std::string line) {
    line += "\r\n";
    return line;
}

bool repliesMentionStartTls(const SmtpReplies& replies, size_t first) {
    if (replies.size() <= first) return false;
    return containsSubstringNoCase(replies[first].text(), "STARTTLS");
}

}  // namespace

bool SmtpConnImpl::smtpConnectAndAuthenticate(bool connectOnly, _clsTls& tls, SocketParams& params, LogBase& log) {
    if (!smtpConnect(tls, params, log)) return false;
    if (connectOnly || authMethod == "NONE") return true;
    SmtpReplies replies;
    const bool ok = smtpAuthenticate(replies, params, log);
    lastJsonData(log).updateBool("smtpAuth.success", ok);
    return ok;
}

bool SmtpConnImpl::forceMechanisms(std::string& method, LogBase& log) {
    method = upperAscii(method);
    log.LogData("smtpAuthMethod", method);
    // A mechanism that the caller names is the only one tried, so that a server lacking it is never answered with
    // another one, least of all one that carries the password in the clear.
    static constexpr struct {
        std::string_view name;
        bool SmtpMechanisms::*flag;
    } kNamed[] = {
        {"LOGIN", &SmtpMechanisms::login},
        {"PLAIN", &SmtpMechanisms::plain},
        {"CRAM-MD5", &SmtpMechanisms::cramMd5},
        {"NTLM", &SmtpMechanisms::ntlm},
        {"MSN", &SmtpMechanisms::msn},
        {"OAUTH2", &SmtpMechanisms::xoauth2},
        {"XOAUTH2", &SmtpMechanisms::xoauth2},
        {"DIGEST-MD5", &SmtpMechanisms::digestMd5},
        {"GSSAPI", &SmtpMechanisms::gssapi},
        {"KERBEROS_V4", &SmtpMechanisms::kerberosV4},
        {"ANONYMOUS", &SmtpMechanisms::anonymous},
    };
    if (method.empty()) return true;
    mechanisms = {};
    if (method == "NONE") return true;
    for (const auto& row : kNamed) {
        if (method == row.name) {
            mechanisms.*row.flag = true;
            return true;
        }
    }
    return false;
}

bool SmtpConnImpl::smtpAuthenticate(SmtpReplies& replies, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "smtpAuthenticate");
    // Without a connection there is nothing to log on to: that is no success.
    if (!connection_ || !connection_->isSock2Connected(log)) {
        log.LogError("Not connected.");
        return false;
    }
    if (authMethod == "NONE") {
        log.LogInfo("Not authenticating because SmtpAuthMethod is NONE");
        lastJsonData(log).updateString("smtpAuth.method", "none");
        return true;
    }
    params.initFlags();
    clearStatus();
    std::string user(trimmed(userName));
    XBurnAfterUsing secret(trimmed(password.getSecString().getUtf8()));
    std::string domain(trimmed(loginDomain));

    if (equalsIgnoreCase(effectiveAuthMethod_, "ntlm")) {
        if (user.empty()) user = "default";
        if (secret.isEmpty()) secret.setFromUtf8("default");
    }
    if (user.empty()) log.LogInfo("No SMTP login provided.");
    if (secret.isEmpty() && oauth2Token.isEmpty()) log.LogInfo("No SMTP password or OAuth2 access token provided.");
    if (user.empty() || (secret.isEmpty() && oauth2Token.isEmpty())) {
        effectiveAuthMethod_ = "NONE";
        log.LogInfo("Skipping SMTP authentication because no login/password provided.");
    }
    log.LogData("smtp_host", host);
    log.LogDataLong("smtp_port", port);
    if (!domain.empty()) log.LogData("domain", domain);
    log.LogData("smtp_user", user.empty() ? std::string_view("NULL") : std::string_view(user));
    if (!effectiveAuthMethod_.empty()) log.LogData("auth-method", effectiveAuthMethod_);
    if (user == "default" && secret.getUtf8() == "default") {
        log.LogInfo("Username/password is default/default, therefore using NTLM.");
        effectiveAuthMethod_ = "ntlm";
    }
    if (!forceMechanisms(effectiveAuthMethod_, log)) {
        log.LogError("SmtpAuthMethod names a login method that is not supported");
        lastJsonData(log).updateBool("smtpAuth.success", false);
        authenticated = false;
        return false;
    }

    connectedUser_ = user;
    connectedPassword_.setSecString(secret);
    connectedToken_ = oauth2Token;
    connectedDomain_ = domain;

    const bool ok = authenticateInner(replies, params, log);
    lastJsonData(log).updateBool("smtpAuth.success", ok);
    authenticated = ok;
    if (connection_) connection_->logConnectionType(log);
    return ok;
}

bool SmtpConnImpl::authenticateInner(SmtpReplies& replies, SocketParams& params, LogBase& log) {
    if (authMethod == "NONE") {
        log.LogInfo("Not authenticating because SmtpAuthMethod is NONE");
        return true;
    }
    const XBurnAfterUsing secret(connectedPassword_.getSecString());
    const std::string_view user = connectedUser_;
    const bool withPassword = !user.empty() && !secret.isEmpty();
    const bool withToken = !user.empty() && !connectedToken_.isEmpty();
    if (withPassword && !mechanisms.any()) {
        log.LogInfo("This SMTP server did not list authentication methods.");
        if (log.hasUncommonOption("SmtpForceLoginMethod")) {
            log.LogInfo("Defaulting to LOGIN authentication method.");
            mechanisms.login = true;
        } else {
            log.LogInfo("Perhaps this server controls access by IP address.");
            log.LogInfo("Defaulting to no explicit authentication...");
        }
    }

    using Mechanism = bool (SmtpConnImpl::*)(std::string_view, std::string_view, SmtpReplies&, SocketParams&, LogBase&);
    // One attempt and, when the server asked for STARTTLS first, one more after it.
    auto withStartTlsRetry = [&](Mechanism mechanism, std::string_view secretValue, std::string_view failure) {
        const size_t first = replies.size();
        if ((this->*mechanism)(user, secretValue, replies, params, log)) return true;
        if (repliesMentionStartTls(replies, first) && tls_ && autoStartTls(*tls_, params, log)) {
            replies.clear();
            if ((this->*mechanism)(user, secretValue, replies, params, log)) return true;
        }
        log.LogError(failure);
        return false;
    };
    auto logMethod = [&log](std::string_view name) { log.LogData("login_method", name); };

    if ((mechanisms.login || mechanisms.xoauth2) && withToken) {
        logMethod("XOAUTH2");
        return withStartTlsRetry(&SmtpConnImpl::authXoauth2, connectedToken_, "Failed to login using XOAUTH2 method");
    }
    if (mechanisms.login && withPassword) {
        logMethod("LOGIN");
        return withStartTlsRetry(&SmtpConnImpl::authLogin, secret, "Failed to login using LOGIN method");
    }
    if ((mechanisms.ntlm || mechanisms.msn) && withPassword) {
        const bool ntlm = mechanisms.ntlm;
        logMethod(ntlm ? "NTLM" : "MSN");
        bool packageMissing = false;
        if (ntlm ? authNtlm(connectedDomain_, user, secret, packageMissing, replies, params, log)
                 : authMsn(packageMissing, log)) {
            return true;
        }
        if (!packageMissing) {
            log.LogError(ntlm ? "Failed to login using NTLM method" : "Failed to login using MSN method");
            return false;
        }
        if (!connection_->isTls()) {
            log.LogError("Not falling back to LOGIN, which would send the password in the clear without TLS.");
            return false;
        }
        log.LogData("alt_login_method", "LOGIN");
        if (authLogin(user, secret, replies, params, log)) return true;
        log.LogError("Failed to login using LOGIN method");
        return false;
    }
    if (mechanisms.cramMd5 && withPassword) {
        logMethod("CRAM_MD5");
        return withStartTlsRetry(&SmtpConnImpl::authCramMd5, secret, "Failed to login using CRAM-MD5 method");
    }
    if (mechanisms.plain && withPassword) {
        logMethod("PLAIN");
        return withStartTlsRetry(&SmtpConnImpl::authPlain, secret, "Failed to login using PLAIN method");
    }
    struct Unsupported {
        bool SmtpMechanisms::*flag;
        std::string_view name;
        std::string_view error;
    };
    static constexpr Unsupported kUnsupported[] = {
        {&SmtpMechanisms::digestMd5, "DIGEST-MD5", "DIGEST-MD5 login method not supported"},
        {&SmtpMechanisms::gssapi, "GSSAPI", "GSSAPI login method not supported"},
        {&SmtpMechanisms::kerberosV4, "Kerberos-V4", "Kerberos v4 login method not supported"},
        {&SmtpMechanisms::anonymous, "anonymous", "Anonymous login method not supported"},
    };
    for (const Unsupported& row : kUnsupported) {
        if (mechanisms.*row.flag && withPassword) {
            logMethod(row.name);
            log.LogError(row.error);
            return false;
        }
    }
    logMethod("NONE or already authenticated");
    return true;
}

bool SmtpConnImpl::authLogin(std::string_view user, std::string_view secret, SmtpReplies& replies, SocketParams& params,
                             LogBase& log) {
    LogContextExitor context(log, "auth_login");
    lastJsonData(log).updateString("smtpAuth.user", user);
    lastJsonData(log).updateString("smtpAuth.method", "login");
    if (!hasCredentials(user, secret, "Username and/or password is empty", log)) return false;
    if (!smtpSendGet2(replies, "AUTH LOGIN\r\n", 334, params, log)) {
        log.LogError("AUTH LOGIN failed");
        return false;
    }
    if (!sendCmdToSmtp(withCrlf(toBase64(asBytes(user))), false, params, log)) {
        log.LogError("Failed to send login name");
        return false;
    }
    const std::optional<int> reply = readReply("AUTH LOGIN username", replies, params, log);
    if (!reply) return false;
    const int userCode = *reply;
    if (userCode != 334 && !isSuccess(userCode)) {
        failReason = "AuthFailure";
        log.LogError("SMTP authentication failed after sending username.");
        log.LogError("Check your username/password or your SMTP server's auth settings");
        return false;
    }
    XBurnAfterUsing line(toBase64(asBytes(secret)));
    line.appendUtf8("\r\n");
    if (!sendCmdToSmtp(line, true, params, log)) {
        log.LogError("Failed to send login password");
        return false;
    }
    if (readAuthOutcome("AUTH LOGIN password", replies, params, log)) return true;
    if (failReason != "AuthFailure") return false;
    log.LogError("SMTP authentication failed after sending password.");
    if (containsSubstringNoCase(host, "office365.com") || containsSubstringNoCase(host, "outlook.com")) {
        LogContextExitor tips(log, "office365_tips");
        log.LogInfo("Your office365 account might be requiring MFA (multi-factor authentication).");
        log.LogInfo(
            "Change your office365 account settings to allow single-factor authentication (allow legacy "
            "authentication).");
        log.LogInfo("See the provider's page on legacy (basic) authentication for SMTP.");
        log.LogInfo("Also, you may need to create an App password.");
        log.LogInfo("See the provider's page on app passwords.");
    }
    log.LogError("Check your username/password or your SMTP server's auth settings");
    return false;
}

bool SmtpConnImpl::hasCredentials(std::string_view user, std::string_view secret, std::string_view missing,
                                  LogBase& log) {
    if (!user.empty() && !secret.empty()) return true;
    failReason = "NoCredentials";
    log.LogError(missing);
    return false;
}

bool SmtpConnImpl::readAuthOutcome(std::string_view command, SmtpReplies& replies, SocketParams& params, LogBase& log) {
    const std::optional<int> reply = readReply(command, replies, params, log);
    if (!reply) return false;
    const int code = *reply;
    lastJsonData(log).updateInt("smtpAuth.statusCode", code);
    if (isSuccess(code)) return true;
    failReason = "AuthFailure";
    lastJsonData(log).updateString("smtpAuth.error", "AuthFailure");
    return false;
}

bool SmtpConnImpl::authInitialResponse(std::string_view command, std::string& message, SmtpReplies& replies,
                                       SocketParams& params, LogBase& log) {
    XBurnAfterUsing line(command);
    line.appendUtf8(" ");
    line.appendUtf8(toBase64(asBytes(message)));
    secureClear(message);
    line.appendUtf8("\r\n");
    if (!sendCmdToSmtp(line, true, params, log)) {
        log.LogError("Failed to send " + std::string(command) + " to SMTP server.");
        return false;
    }
    return readAuthOutcome(command, replies, params, log);
}

bool SmtpConnImpl::authPlain(std::string_view user, std::string_view secret, SmtpReplies& replies, SocketParams& params,
                             LogBase& log) {
    LogContextExitor context(log, "auth_plain");
    lastJsonData(log).updateString("smtpAuth.user", user);
    lastJsonData(log).updateString("smtpAuth.method", "plain");
    if (!hasCredentials(user, secret, "Username and/or password is empty", log)) return false;
    std::string message = plainMessage(user, user, secret);
    return authInitialResponse("AUTH PLAIN", message, replies, params, log);
}

bool SmtpConnImpl::authCramMd5(std::string_view user, std::string_view secret, SmtpReplies& replies,
                               SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "auth_cram_md5");
    lastJsonData(log).updateString("smtpAuth.method", "cram-md5");
    if (!hasCredentials(user, secret, "Username and/or password is empty", log)) return false;
    if (!sendCmdToSmtp("AUTH CRAM-MD5\r\n", false, params, log)) return false;
    std::string text;
    int code = 0;
    if (!expectCommandResponseString(replies, "AUTH CRAM-MD5", 334, text, code, params, log) || code != 334) {
        failReason = "AuthFailure";
        return false;
    }
    const DataBuffer challenge = decodeBase64(text.size() > 4 ? std::string_view(text).substr(4) : "");
    XBurnAfterUsing line(toBase64(asBytes(cramMd5Response(user, secret, challenge.view()))));
    line.appendUtf8("\r\n");
    if (!sendCmdToSmtp(line, true, params, log)) {
        log.LogError("Failed to send CRAM-MD5 response");
        return false;
    }
    return readAuthOutcome("AUTH CRAM-MD5 response", replies, params, log);
}

bool SmtpConnImpl::authXoauth2(std::string_view user, std::string_view token, SmtpReplies& replies,
                               SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "auth_xoauth2");
    if (!hasCredentials(user, token, "Username and/or access token is empty", log)) return false;
    log.LogData("username", user);
    std::string message = xoauth2Message(user, token);
    lastJsonData(log).updateString("smtpAuth.user", user);
    lastJsonData(log).updateString("smtpAuth.method", "xoauth2");
    return authInitialResponse("AUTH XOAUTH2", message, replies, params, log);
}

bool SmtpConnImpl::authNtlm(std::string_view domain, std::string_view user, std::string_view secret,
                            bool& packageMissing, SmtpReplies& replies, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "auth_ntlm");
    packageMissing = false;
    if (!hasCredentials(user, secret, "Username and/or password is empty", log)) return false;
    const bool currentUser = equalsIgnoreCase(trimmed(user), "default");
    // The current user's logon needs the system's package: look it up before the exchange begins, so that the
    // fall-back to LOGIN does not land inside an open AUTH NTLM.
    if (currentUser && !VantrelSSPI::hasSecurityPackage("NTLM")) {
        log.LogInfo("Using Microsoft SSPI NTLM.");
        log.LogError("The NTLM security package is not available for the current user's logon.");
        packageMissing = true;
        return false;
    }
    if (!smtpSendGet2(replies, "AUTH NTLM\r\n", 334, params, log)) {
        log.LogError("AUTH NTLM failed");
        return false;
    }
    bool ok = false;
    if (!currentUser) {
        log.LogInfo("Using Vantrel NTLM...");
        ok = ownNtlmExchange(domain, user, secret, replies, params, log);
    } else {
        log.LogInfo("Using Microsoft SSPI NTLM.");
        lastJsonData(log).updateString("smtpAuth.user", user);
        lastJsonData(log).updateString("smtpAuth.domain", domain);
        lastJsonData(log).updateString("smtpAuth.method", "ntlm");
        lastJsonData(log).updateString("smtpAuth.ntlmImpl", "microsoftSspi");
        LogContextExitor sspiContext(log, "sspiAuthenticate");
        VantrelSSPI sspi;
        const SspiLogin login{domain, {}, {}};
        ok = sspi.authenticate("NTLM", "smtp@" + host, login, *this, log);
    }
    if (!ok) {
        failReason = "AuthFailure";
        log.LogError("NTLM authentication failed");
    }
    return ok;
}

bool SmtpConnImpl::ownNtlmExchange(std::string_view domain, std::string_view user, std::string_view secret,
                                   SmtpReplies& replies, SocketParams& params, LogBase& log) {
    NtlmEngine ntlm = NtlmEngine::forLogon(domain, user, secret);
    ntlm.ntlmVersion = processSettings.defaultNtlmVersion == 2 ? 2 : 1;
    const std::string& computer = getComputerName();
    log.LogData("computerName", computer);
    if (!computer.empty()) ntlm.workstation = computer;
    lastJsonData(log).updateString("smtpAuth.user", user);
    lastJsonData(log).updateString("smtpAuth.domain", domain);
    lastJsonData(log).updateString("smtpAuth.method", "ntlm");
    lastJsonData(log).updateString("smtpAuth.ntlmImpl", "vantrel");
    lastJsonData(log).updateInt("smtpAuth.ntlmVersion", ntlm.ntlmVersion);
    lastJsonData(log).updateString("smtpAuth.computerName", computer);

    std::string type1;
    if (!ntlm.genType1Msg(type1, log)) return false;
    if (!sendCmdToSmtp(withCrlf(type1), false, params, log)) {
        log.LogError("Failed to send NTLM TYPE1 message to SMTP server.");
        return false;
    }
    std::string text;
    int code = 0;
    if (!expectCommandResponseString(replies, "NTLM TYPE1", 334, text, code, params, log)) {
        log.LogError("Failed to get NTLM successful TYPE1 response from SMTP server.");
        return false;
    }
    const std::string challenge(trimmed(text.size() > 4 ? std::string_view(text).substr(4) : ""));
    log.LogData("NtlmChallenge", challenge);
    std::string type3;
    if (!ntlm.genType3(challenge, type3, log)) return false;
    if (!sendCmdToSmtp(withCrlf(type3), false, params, log)) {
        log.LogError("Failed to send NTLM TYPE3 message to SMTP server.");
        return false;
    }
    if (!expectCommandResponseString(replies, "NTLM TYPE3", 235, text, code, params, log)) {
        log.LogData("response", text);
        log.LogError("Logon denied.  Check username, password, and domain");
        return false;
    }
    log.LogInfo("NTLM authentication succeeded.");
    return true;
}

bool SmtpConnImpl::authMsn(bool& packageMissing, LogBase& log) {
    LogContextExitor context(log, "auth_msn");
    // No system offers the MSN package here; the choice falls back to LOGIN before anything is sent.
    packageMissing = !VantrelSSPI::hasSecurityPackage("MSN");
    if (packageMissing) log.LogError("The MSN security package is not available.");
    return false;
}

std::optional<DataBuffer> SmtpConnImpl::exchangePackage(ByteView outbound, LogBase& log) {
    ProgressMonitor progress;
    SocketParams params(progress);
    if (!sendCmdToSmtp(withCrlf(toBase64(outbound)), false, params, log)) {
        log.LogError("exchangePackage: failed to send package on socket");
        return std::nullopt;
    }
    SmtpReplies replies;
    std::string text;
    int code = 0;
    if (!expectCommandResponseString(replies, "NtlmExchangePackage", 334, text, code, params, log)) {
        log.LogError("exchangePackage: failed to get success response");
        return std::nullopt;
    }
    return decodeBase64(text.size() > 4 ? std::string_view(text).substr(4) : "");
}

bool SmtpConnImpl::sendFinal(ByteView outbound, LogBase& log) {
    ProgressMonitor progress;
    SocketParams params(progress);
    if (!sendCmdToSmtp(withCrlf(toBase64(outbound)), false, params, log)) {
        log.LogError("sendFinal: failed to send package on socket");
        return false;
    }
    SmtpReplies replies;
    std::string text;
    int code = 0;
    if (expectCommandResponseString(replies, "NtlmSendFinal", 235, text, code, params, log)) return true;
    log.LogData("response", text);
    log.LogError("Logon denied.  Check username, password, and domain");
    return false;
}

}  // namespace vantrel
