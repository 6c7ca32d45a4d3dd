// MailMan's settings, the AutoFix rules and the certificate methods.
#include "api/mail/cls_mail_man.h"

#include <algorithm>

#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_secure_string.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "mail/smtp_pop3/smtp_send.h"

namespace vantrel {
namespace {

/// Hosts that take mail for delivery on 587 with STARTTLS only.
constexpr std::string_view kStartTlsOn587Hosts[] = {"gmail.com", "office365.com", "outlook.com", "yahoo.com",
                                                    "icloud.com"};

void logAutoFix(std::string_view message, LogBase& log) {
    log.LogInfo(message);
    log.LogInfo("To prevent auto-fix, set the AutoFix property = False/0");
}

}  // namespace

ClsMailMan::ClsMailMan() {
    HttpProxyForHttp = false;
}

ClsMailMan::~ClsMailMan() {
    badAddresses_.clear();
    sentTo_.clear();
}

void ClsMailMan::put_SmtpHost(Text host) {
    std::string text = lowerAscii(host);
    replaceFirstOccurance(text, "http://", "");
    replaceFirstOccurance(text, "https://", "");
    removeCharOccurances(text, '/');
    smtp_.host = trimmed(text);
}

void ClsMailMan::put_MailHost(Text host) {
    std::string text = lowerAscii(trimmed(host));
    replaceFirstOccurance(text, "http://", "");
    replaceFirstOccurance(text, "https://", "");
    pop3_.setHostname(text);
}

void ClsMailMan::put_SmtpAuthMethod(Text method) {
    std::string text = upperAscii(trimmed(method));
    if (containsChar(text, ' ')) {
        text = containsSubstring(text, "LOGIN")   ? "LOGIN"
               : containsSubstring(text, "PLAIN") ? "PLAIN"
               : containsSubstring(text, "NTLM")  ? "NTLM"
                                                  : "";
    }
    smtp_.authMethod = text;
}

void ClsMailMan::put_OAuth2AccessToken(Text token) {
    smtp_.oauth2Token.setFromUtf8(token);
    pop3_.accessToken.setFromUtf8(token);
}

void ClsMailMan::put_SendBufferSize(int size) {
    if (size < 1) size = 65535;
    if (size > 3000000) size = 3000000;
    if (size < 300) size = 300;
    smtp_.sendChunkLimit = static_cast<uint32_t>(size);
}

void ClsMailMan::put_ReadTimeout(int seconds) {
    const uint32_t ms = static_cast<uint32_t>(std::max(seconds, 0)) * 1000;
    smtp_.readTimeoutMs = ms;
    pop3_.readTimeoutMs = ms;
}

std::string ClsMailMan::get_SmtpSessionLog() const {
    XString text;
    text.appendAnsi(smtp_.sessionLog);
    return text.getUtf8();
}

bool ClsMailMan::get_IsSmtpConnected() const {
    LogNull log;
    return smtp_.isConnected(log);
}

bool ClsMailMan::get_SmtpSslServerCertVerified() const {
    const Socket2* connection = smtp_.connection();
    return connection && connection->isServerCertVerified();
}

void ClsMailMan::put_PopPassword(Text password) {
    pop3_.setPassword(trimmed(password));
}

std::string ClsMailMan::get_PopPasswordBase64() const {
    return toBase64(asBytes(pop3_.getPassword().getUtf8()));
}

void ClsMailMan::put_PopPasswordBase64(Text base64) {
    DataBuffer decoded = decodeBase64(base64);
    decoded.setSecure();
    pop3_.setPassword(decoded.text());
}

void ClsMailMan::put_LogMailReceivedFilename(Text path) {
    pop3_.trafficLogPath = trimmed(path);
}

bool ClsMailMan::get_IsPop3Connected() const {
    LogNull log;
    return pop3_.isConnected(log);
}

void ClsMailMan::put_SoSndBuf(int size) {
    LogContextExitor context(log(), "put_SoSndBuf");
    _clsTls::put_SoSndBuf(size);
    smtp_.applySoSndBuf(chosenSndBuf());
    pop3_.applySoSndBuf(chosenSndBuf());
}

void ClsMailMan::put_SoRcvBuf(int size) {
    LogContextExitor context(log(), "put_SoRcvBuf");
    _clsTls::put_SoRcvBuf(size);
    smtp_.applySoRcvBuf(chosenRcvBuf());
    pop3_.applySoRcvBuf(chosenRcvBuf());
}

bool ClsMailMan::SetPassword(Text protocol, ClsSecureString& secret) {
    LogContextExitor context(log(), "SetPassword");
    const XBurnAfterUsing clear = secret.getSecStr();
    if (containsSubstringNoCase(protocol, "pop")) {
        pop3_.setPassword(clear);
    } else {
        smtp_.password.setSecString(clear);
    }
    return true;
}

bool ClsMailMan::SetDecryptCert(ClsCert& cert) {
    MethodFrame call(*this, "SetDecryptCert");
    return call.finish(mergeSysCerts(cert, call.log()));
}

bool ClsMailMan::SetDecryptCert2(ClsCert& cert, ClsPrivateKey& privateKey) {
    MethodFrame call(*this, "SetDecryptCert2");
    const bool added =
        cert.setPrivateKey(privateKey.key, call.log()) && systemCerts().addCertificate(cert.certificate(), call.log());
    (void)mergeSysCerts(cert, call.log());
    return call.finish(added);
}

void ClsMailMan::autoFixSmtpSettings(LogBase& log) {
    if (!AutoFix) return;
    if (smtp_.port == 110) {
        smtp_.port = 25;
        logAutoFix("AutoFix: Port 110 is for POP3.  Using port 25 for SMTP.", log);
    } else if (smtp_.port == 143) {
        smtp_.port = 25;
        logAutoFix("AutoFix: Port 143 is for IMAP.  Using port 25 for SMTP.", log);
    }
    if (smtp_.port == 465) {
        const bool changes = smtp_.startTlsRequired || !smtp_.implicitTls;
        smtp_.startTlsRequired = false;
        smtp_.implicitTls = true;
        if (changes) logAutoFix("AutoFix: SMTP port 465 is typically for implicit SSL/TLS.", log);
    } else if (smtp_.port == 25 && smtp_.implicitTls) {
        smtp_.implicitTls = false;
        logAutoFix("AutoFix: SMTP port 25 is typically for unencrypted or explicit SSL/TLS.", log);
    } else if (smtp_.port == 587) {
        const bool known =
            std::any_of(std::begin(kStartTlsOn587Hosts), std::end(kStartTlsOn587Hosts),
                        [this](std::string_view host) { return containsSubstringNoCase(smtp_.host, host); });
        if (known) {
            const bool changes = smtp_.implicitTls || !smtp_.startTlsRequired;
            smtp_.startTlsRequired = true;
            smtp_.implicitTls = false;
            if (changes) logAutoFix("AutoFix: SMTP port 587 requires explicit SSL/TLS for this mail server.", log);
        }
    }
}

void ClsMailMan::autoFixPop3Settings(LogBase& log) {
    if (!AutoFix) return;
    if (pop3_.port == 993) {
        pop3_.port = 995;
        logAutoFix("AutoFix: Port 993 is for IMAP using implicit SSL/TLS.  Using POP3 port 995.", log);
    } else if (pop3_.port == 25) {
        pop3_.port = 110;
        logAutoFix("AutoFix: Port 25 is the standard SMTP port.  Using standard POP3 port 110.", log);
    } else if (pop3_.port == 143) {
        pop3_.port = 110;
        logAutoFix("AutoFix: Port 143 is the standard IMAP port.  Using standard POP3 port 110.", log);
    }
    if (pop3_.port == 995) {
        const bool was = pop3_.implicitTls;
        pop3_.implicitTls = true;
        if (!was) logAutoFix("AutoFix: Port 995 is the standard implicit SSL/TLS POP3 port.", log);
    } else if (pop3_.port == 110) {
        const bool was = pop3_.implicitTls;
        pop3_.implicitTls = false;
        if (was) logAutoFix("AutoFix: Port 110 is for unencrypted POP3 or explicit SSL/TLS.", log);
    }
    if (pop3_.explicitTls && pop3_.implicitTls) {
        log.LogInfo("AutoFix: Application is requesting both implicit and explicit SSL/TLS.  Must choose one...");
        log.LogInfo("(The Pop3Stls property is for explicit SSL/TLS.  The PopSsl property is for implicit SSL/TLS.)");
        if (pop3_.port == 995) {
            pop3_.explicitTls = false;
            logAutoFix("AutoFix: Port 995 is for POP3 implicit SSL/TLS.  Turning off Pop3Stls.", log);
        } else {
            pop3_.implicitTls = false;
            logAutoFix("AutoFix: Choosing Pop3Stls for this non-standard POP3 port.", log);
        }
    }
}

void ClsMailMan::chooseOneTlsMode() {
    if (!smtp_.startTlsRequired || !smtp_.implicitTls) return;
    if (smtp_.port == 465) {
        smtp_.startTlsRequired = false;
    } else {
        smtp_.implicitTls = false;
    }
}

void ClsMailMan::clearAddressLists() {
    badAddresses_.clear();
    sentTo_.clear();
}

void ClsMailMan::copyAddressLists(SmtpSend& send) {
    badAddresses_ = std::move(send.rejected);
    sentTo_ = std::move(send.accepted);
    send.rejected.clear();
    send.accepted.clear();
}

}  // namespace vantrel
