// MailMan's SMTP session: bringing the engine to a usable state, the session methods, recipient checks and MX look-ups.
#include <algorithm>

#include "api/mail/cls_email.h"
#include "api/mail/cls_mail_man_calls.h"
#include "api/pki/cls_cert.h"
#include "api/text/cls_string_array.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "json/last_json_data.h"
#include "mail/email/email_envelope.h"
#include "mail/smtp_pop3/smtp_send.h"
#include "mail/smtp_pop3/suspended_counting.h"
#include "net/socket/dns_records.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

/// The provider whose port 25 takes mail only after STARTTLS.
constexpr std::string_view kStartTlsOn25Domain = "office365.com";

Ref<ClsStringArray> uniqueCopy(const std::vector<std::string>& list) {
    Ref<ClsStringArray> array = makeRef<ClsStringArray>();
    array->Unique = true;
    for (const std::string& entry : list) array->appendUtf8(entry);
    return array;
}

}  // namespace

bool ClsMailMan::ensureSmtpConnection(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "ensureSmtpConnection");
    params.initFlags();
    const SuspendedCounting quiet(params.progress);
    {
        LogContextExitor settings(log, "smtpParams");
        log.LogData("SmtpHost", smtp_.host);
        log.LogDataLong("SmtpPort", smtp_.port);
        if (smtp_.port == 443) {
            log.LogError(
                "Warning: Port 443 is the HTTPS port.  MailMan expects to be talking to an SMTP server using "
                "the SMTP protocol, not an HTTP server using the HTTP protocol.");
        }
        log.LogData("SmtpUsername", smtp_.userName);
        log.LogDataBool("SmtpSsl", smtp_.implicitTls);
        if (AutoFix && containsSubstringNoCase(smtp_.host, kStartTlsOn25Domain) && !smtp_.implicitTls &&
            !smtp_.startTlsRequired && smtp_.port == 25) {
            smtp_.startTlsRequired = true;
        }
        log.LogDataBool("StartTLS", smtp_.startTlsRequired);
        if (smtp_.port == 587 && smtp_.implicitTls) {
            log.LogInfo(
                "Port 587 is the customary explicit SSL/TLS SMTP port.  For explicit SSL/TLS, set SmtpSsl "
                "equal to 0/false, and set StartTLS equal to 1/true");
        }
    }
    autoFixSmtpSettings(log);
    smtp_.dsnNotify = trimmed(DsnNotify);
    smtp_.dsnEnvid = trimmed(DsnEnvid);
    smtp_.dsnRet = trimmed(DsnRet);
    const bool connected = smtp_.smtpConnect(*this, params, log);
    ConnectFailReason = params.connectFailReason;
    return connected;
}

bool ClsMailMan::ensureSmtpAuthenticated(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "ensureSmtpAuthenticated");
    params.initFlags();
    const SuspendedCounting quiet(params.progress);
    if (!smtp_.authMethod.empty()) log.LogData("SmtpAuthMethod", smtp_.authMethod);
    SmtpReplies replies;
    bool success = true;
    if (!smtp_.authenticated) {
        success = smtp_.smtpAuthenticate(replies, params, log);
        lastJsonData(log).updateBool("smtpAuth.success", success);
    } else if (!smtp_.isConnected(log)) {
        success = ensureSmtpConnection(params, log) && smtp_.smtpAuthenticate(replies, params, log);
    }
    return success;
}

bool ClsMailMan::ensureSmtpSession(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "ensureSmtpSession");
    if (!ensureSmtpConnection(params, log)) return false;
    if (smtp_.authenticated) return true;
    return ensureSmtpAuthenticated(params, log);
}

bool ClsMailMan::SmtpConnect() {
    SmtpCall call(*this, "SmtpConnect");
    return call.finish(ensureSmtpConnection(call.params, call.log()));
}

bool ClsMailMan::SmtpAuthenticate() {
    SmtpCall call(*this, "SmtpAuthenticate");
    return call.finish(ensureSmtpAuthenticated(call.params, call.log()));
}

bool ClsMailMan::OpenSmtpConnection() {
    SmtpCall call(*this, "OpenSmtpConnection");
    const bool success = ensureSmtpSession(call.params, call.log());
    if (!success) call.log().LogError("Failed to connect to SMTP server");
    return call.finish(success);
}

bool ClsMailMan::CloseSmtpConnection() {
    MethodFrame call(*this, "CloseSmtpConnection");
    if (smtp_.isConnected(call.log())) (void)smtp_.smtpQuit(call.log());
    smtp_.closeSmtpConnection();
    return true;
}

bool ClsMailMan::SmtpReset() {
    SmtpCall call(*this, "SmtpReset");
    if (!ensureSmtpSession(call.params, call.log())) return false;
    const bool success = smtp_.smtpRset(call.params, call.log());
    smtp_.finishFailReason(success);
    return success;
}

bool ClsMailMan::SmtpNoop() {
    SmtpCall call(*this, "SmtpNoop");
    if (!ensureSmtpSession(call.params, call.log())) return false;
    const bool success = smtp_.smtpNoop(call.params, call.log());
    smtp_.finishFailReason(success);
    return success;
}

bool ClsMailMan::SmtpSendRawCommand(Text command, Text charset, bool base64, std::string& reply) {
    SmtpCall call(*this, "SmtpSendRawCommand");
    if (!ensureSmtpSession(call.params, call.log())) return call.frame.finish(false);
    const bool success = smtp_.smtpRawCommand(command, charset, base64, reply, call.params, call.log());
    call.log().LogDataLong("smtpStatus", smtp_.lastStatus);
    call.log().LogDataTrimmed("smtpResponse", reply);
    return call.finish(success);
}

bool ClsMailMan::initSmtp(std::string_view method, bool connectOnly) {
    MethodFrame call(*this, method);
    SocketParams params(call.progress());
    SmtpConnImpl trial;
    trial.readTimeoutMs = smtp_.readTimeoutMs;
    trial.startTlsRequired = smtp_.startTlsRequired;
    trial.startTlsIfPossible = smtp_.startTlsIfPossible;
    trial.implicitTls = smtp_.implicitTls;
    trial.port = smtp_.port;
    trial.allOrNone = smtp_.allOrNone;
    trial.host = smtp_.host;
    if (!connectOnly) {
        trial.userName = smtp_.userName;
        trial.password.setSecString(smtp_.password.getSecString());
        trial.oauth2Token.setFromUtf8(smtp_.oauth2Token.getUtf8());
        trial.loginDomain = smtp_.loginDomain;
        trial.authMethod = smtp_.authMethod;
    }
    if (!smtp_.heloHostname.empty()) trial.heloHostname = smtp_.heloHostname;
    autoFixSmtpSettings(call.log());
    const bool success = trial.smtpConnectAndAuthenticate(connectOnly, *this, params, call.log());
    if (!success) params.logSocketResults("initSmtp", call.log());
    return call.finish(success);
}

bool ClsMailMan::VerifySmtpConnection() {
    return initSmtp("VerifySmtpConnection", true);
}

bool ClsMailMan::VerifySmtpLogin() {
    return initSmtp("VerifySmtpLogin", false);
}

bool ClsMailMan::VerifyRecipients(ClsEmail& email, ClsStringArray& badAddresses) {
    MethodFrame call(*this, "VerifyRecipients");
    LogBase& log = call.log();
    badAddresses.Clear();
    smtp_.resetFailReason();
    CritSecExitor emailLock(email.objectLock());
    Email2* root = email.root();
    if (!root) {
        smtp_.failReason = "InternalFailure";
        return call.finish(false);
    }
    SocketParams params(call.progress());
    if (!ensureSmtpSession(params, log)) {
        log.LogError("Failed to connect to SMTP server.");
        return call.finish(false);
    }
    SmtpSend send;
    send.verifyOnly = true;
    send.pipelining = SmtpPipelining;
    send.reversePath = getSmtpReversePath(*root, log);
    (void)getAllRecipientAddresses(*root, send.recipients, email.replacePatterns(), log);
    const bool success = smtp_.sendSmtpEmail(send, params, log);
    copyAddressLists(send);
    for (const std::string& address : badAddresses_) badAddresses.appendUtf8(address);
    return call.finish(success);
}

bool ClsMailMan::IsSmtpDsnCapable() {
    MethodFrame call(*this, "IsSmtpDsnCapable");
    SocketParams params(call.progress());
    smtp_.resetFailReason();
    autoFixSmtpSettings(call.log());
    if (!smtp_.smtpConnectAndAuthenticate(true, *this, params, call.log())) return false;
    return smtp_.dsnOffered;
}

Ref<ClsCert> ClsMailMan::GetSmtpSslServerCert() {
    MethodFrame call(*this, "GetSmtpSslServerCert");
    const Socket2* connection = smtp_.connection();
    if (!connection) return call.finish(Ref<ClsCert>());
    const Ref<Certificate> certificate = connection->getRemoteServerCerts(&systemCerts(), call.log());
    if (!certificate) return call.finish(Ref<ClsCert>());
    Ref<ClsCert> cert = ClsCert::createFromCert(certificate, call.log(), &systemCerts());
    return call.finish(std::move(cert));
}

bool ClsMailMan::MxLookup(Text emailOrDomain, std::string& host) {
    MethodFrame call(*this, "MxLookup");
    call.log().LogData("emailAddr", emailOrDomain);
    const std::optional<std::string> best = DnsRecords().getMxDomain(emailOrDomain, call.log());
    if (!best || best->empty()) return call.finish(false);
    host = *best;
    call.log().LogData("hostname", host);
    return call.finish(true);
}

Ref<ClsStringArray> ClsMailMan::MxLookupAll(Text emailOrDomain) {
    MethodFrame call(*this, "MxLookupAll");
    call.log().LogData("emailAddr", emailOrDomain);
    const std::optional<std::vector<MailExchanger>> all = DnsRecords().getAllMx(emailOrDomain, call.log());
    if (!all) return call.finish(Ref<ClsStringArray>());
    Ref<ClsStringArray> hosts = makeRef<ClsStringArray>();
    for (const MailExchanger& exchanger : *all) hosts->appendUtf8(exchanger.host);
    return call.finish(std::move(hosts));
}

Ref<ClsStringArray> ClsMailMan::GetBadEmailAddrs() {
    CritSecExitor lock(objectLock());
    return uniqueCopy(badAddresses_);
}

Ref<ClsStringArray> ClsMailMan::GetSentToEmailAddrs() {
    CritSecExitor lock(objectLock());
    return uniqueCopy(sentTo_);
}

}  // namespace vantrel
