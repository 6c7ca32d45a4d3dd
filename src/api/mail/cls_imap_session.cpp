// Imap's session: connecting with the AutoFix rules, logging in and out, raw commands, SSH and certificates.
#include "api/mail/cls_imap.h"

#include "api/net/cls_socket.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "api/text/cls_secure_string.h"
#include "core/ascii.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "crypto/keys/public_key.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {
namespace {

void logAutoFix(std::string_view message, LogBase& log) {
    log.LogInfo(message);
    log.LogInfo("To prevent auto-fix, set the AutoFix property = False/0");
}

/// Where a server's answer was text for the caller, its bytes are passed on unchanged.
void appendQp(std::string_view text, std::string& out) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '=') {
            out += c;
        } else {
            out += '=';
            appendHexByte(out, byte);
        }
    }
}

}  // namespace

void ClsImap::autoFixImapSettings(Text, LogBase& log) {
    if (!AutoFix) return;
    if (port_ == 995) {
        logAutoFix("AutoFix: Port 995 is for POP3 over SSL/TLS.  Using standard IMAP SSL/TLS port 993.", log);
        port_ = 993;
    } else if (port_ == 110) {
        logAutoFix("AutoFix: Port 110 is for POP3.  Using standard IMAP port 143.", log);
        port_ = 143;
    }
    if (port_ == 993) {
        if (!engine_.ssl || engine_.startTls)
            logAutoFix("AutoFix: IMAP port 993 is traditionally for implicit SSL/TLS.", log);
        engine_.ssl = true;
        engine_.startTls = false;
    } else if (port_ == 143) {
        if (engine_.ssl) logAutoFix("AutoFix: IMAP port 143 is traditionally NOT for implicit SSL/TLS.", log);
        engine_.ssl = false;
    }
}

bool ClsImap::connectInner(Text host, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "connectInner");
    engine_.lastAppendedMime.clear();
    engine_.lastCommand.clear();
    engine_.lastIntermediateResponse.clear();
    autoFixImapSettings(host, log);
    if (connectAttempted_) engine_.disconnectIfConnected(params);
    connectAttempted_ = true;
    // A new connection is a new session: nothing of the old login or selection carries over.
    clearSelection();
    loggedInUser_.clear();
    rawAuthenticated_ = false;
    connectedToHost_.clear();
    const std::pair<int, std::string_view> wrongPorts[] = {
        {25, "Port 25 is the SMTP port, not IMAP."},           {110, "Port 110 is the POP3 port, not IMAP."},
        {465, "Port 465 is the SMTP SSL/TLS port, not IMAP."}, {587, "Port 587 is the SMTP port, not IMAP."},
        {995, "Port 995 is the POP3 SSL/TLS port, not IMAP."},
    };
    for (const auto& [port, message] : wrongPorts) {
        if (port_ != port) continue;
        log.LogError(message);
        return log.fail(
            "An IMAP client must connect to the IMAP service.  (The client and server must speak the same "
            "protocol.)");
    }
    if (port_ == 993 && !engine_.ssl)
        log.LogInfo("Warning: Port 993 is normally SSL. Set the imap.Ssl property = True");
    greeting_.clear();
    const bool connected = engine_.connectToImapServer(host, port_, greeting_, *this, params, log);
    ConnectFailReason = params.connectFailReason;
    if (connected) {
        connectedToHost_ = host;
    } else {
        log.LogError("connect failed.");
    }
    setLastResponse(trimmedRight(greeting_, "\r\n"));
    return connected;
}

bool ClsImap::Connect(Text host) {
    Call call(*this, "Connect_Imap");
    return call.finish(connectInner(host, call.params, call.log()));
}

bool ClsImap::Disconnect() {
    Call call(*this, "Disconnect");
    clearSelection();
    connectedToHost_.clear();
    engine_.disconnect(call.log(), call.params);
    loggedInUser_.clear();
    rawAuthenticated_ = false;
    return true;
}

void ClsImap::resetSession() {
    const CritSecExitor lock(objectLock());
    clearSelection();
    connectedToHost_.clear();
    rawAuthenticated_ = false;
    engine_.dropConnection();
}

bool ClsImap::Logout() {
    Call call(*this, "Logout");
    clearSelection();
    loggedInUser_.clear();
    rawAuthenticated_ = false;
    const bool ok = engine_.logout(logoutResponse_, call.params, call.log());
    setLastResponse(trimmedRight(logoutResponse_, "\r\n"));
    return ok;
}

bool ClsImap::Noop() {
    Call call(*this, "Noop");
    if (!ensureAuthenticatedState(call.log())) return false;
    ImapResultSet results;
    const bool answered = engine_.sendRawCommand("NOOP", results, call.params, call.log());
    return call.finish(answeredOk(answered, results, "imapNoopResponse", call.log()));
}

bool ClsImap::Capability(std::string& out) {
    Call call(*this, "Capability");
    out.clear();
    ImapResultSet results;
    const bool answered = engine_.sendSimpleCommand("CAPABILITY", results, call.params, call.log());
    const bool ok = answeredOk(answered, results, "imapCapabilityResponse", call.log());
    if (ok) out = lastResponse_;
    return call.finish(ok);
}

bool ClsImap::HasCapability(Text name, Text capabilityResponse) {
    MethodFrame call(*this, "HasCapability");
    if (call.log().verbose()) {
        call.log().LogData("name", name);
        call.log().LogData("capabilityResponse", capabilityResponse);
    }
    std::string text(trimmed(capabilityResponse, " \t\r\n"));
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    size_t start = 0;
    while (start <= text.size()) {
        const size_t blank = text.find(' ', start);
        const std::string_view word =
            std::string_view(text).substr(start, blank == text.npos ? text.npos : blank - start);
        if (equalsIgnoreCase(word, name)) return true;
        if (blank == text.npos) break;
        start = blank + 1;
    }
    return false;
}

bool ClsImap::loginX(Text login, XString& password, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "loginX");
    if (log.verbose()) log.LogData("login", login);
    log.LogDataTrimmed("greeting", greeting_);
    rawAuthenticated_ = false;
    loginResponse_.clear();
    logoutResponse_.clear();
    const std::string method = upperAscii(authMethod_);
    if (method == "NONE") {
        log.LogInfo("The app chose to bypass authentication...");
        log.LogInfo("(This means your app must've set the Imap.AuthMethod property equal to NONE)");
        rawAuthenticated_ = true;
        password.secureClear();
        return true;
    }
    loggedInUser_ = login;
    bool ok = false;
    ImapResultSet results;
    const auto judged = [&](bool answered) {
        setLastResponseLines(results);
        const bool accepted = answered && results.isOK(true, log);
        if (accepted) loginResponse_ += lastResponse_;
        return accepted;
    };
    if (method == "CRAM-MD5") {
        LogContextExitor inner(log, "authenticateCramMd5");
        ok = engine_.authenticateCramMd5(login, password, loginResponse_, params, log);
        setLastResponse(trimmedRight(loginResponse_, "\r\n"));
    } else if (method == "DIGEST-MD5") {
        LogContextExitor inner(log, "authenticateDigestMd5");
        ok = engine_.authenticateDigestMd5(login, password, loginResponse_, params, log);
        setLastResponse(trimmedRight(loginResponse_, "\r\n"));
    } else if (method == "PLAIN") {
        LogContextExitor inner(log, "authenticatePlain");
        ok = judged(engine_.authenticatePlain(AuthzId, login, password, results, params, log));
    } else if (containsSubstring(method, "OAUTH2")) {
        LogContextExitor inner(log, "authenticateXOAuth2");
        ok = judged(engine_.xoauth2Imap(login, password, results, params, log));
    } else if (method == "NTLM") {
        LogContextExitor inner(log, "authenticateNTLM");
        const XString copy = password;
        bool packageMissing = false;
        if (login.empty() || equalsIgnoreCase(login, "default")) {
            log.LogInfo("Using MS SSPI NTLM...");
            ok = engine_.authenticateNtlmSspi(login, password, Domain, loginResponse_, packageMissing, params, log);
        } else {
            ok = engine_.authenticateNTLM(login, password, Domain, loginResponse_, params, log);
        }
        setLastResponse(loginResponse_);
        if (ok && loggedInUser_.empty()) loggedInUser_ = "NTLM_default";
        if (!ok && packageMissing) {
            log.LogInfo("Re-trying with LOGIN method...");
            XString retry = copy;
            loggedInUser_ = login;
            ok = judged(engine_.loginImap(login, retry, results, params, log));
            log.LogInfo(ok ? "LOGIN method successful." : "LOGIN method failed.");
        }
        XString wipe = copy;
        wipe.secureClear();
    } else {
        LogContextExitor inner(log, "authenticateLogin");
        ok = judged(engine_.loginImap(login, password, results, params, log));
    }
    password.secureClear();
    if (!ok) loggedInUser_.clear();
    return ok;
}

bool ClsImap::Login(Text login, Text password) {
    Call call(*this, "Login");
    XString secret;
    secret.setSecureX();
    secret.appendUtf8(password);
    return call.finish(loginX(login, secret, call.params, call.log()));
}

bool ClsImap::LoginSecure(ClsSecureString& login, ClsSecureString& password) {
    Call call(*this, "LoginSecure");
    XBurnAfterUsing name = login.getSecStr();
    XBurnAfterUsing secret = password.getSecStr();
    XString copy;
    copy.setSecureX();
    copy.appendUtf8(secret.getUtf8());
    secret.secureClear();
    const bool ok = loginX(name.getUtf8(), copy, call.params, call.log());
    name.secureClear();
    return call.finish(ok);
}

bool ClsImap::sendRawCommandInner(Text command, bool& ok, SocketParams& params, LogBase& log) {
    ok = false;
    setLastResponse(std::string());
    const bool auth = command.starts_with("AUTH");
    if (auth) log.LogInfo("Looks like an authenticate command...");
    ImapResultSet results;
    const bool answered = engine_.sendRawCommand(command, results, params, log);
    setLastResponseLines(results);
    if (answered) ok = results.isOK(false, log);
    if (auth) {
        rawAuthenticated_ = containsSubstring(lastResponse_, " OK");
        log.LogInfo(rawAuthenticated_ ? "Looks like authentication was successful.."
                                      : "Looks like authentication was NOT successful..");
    }
    return answered;
}

bool ClsImap::SendRawCommand(Text command, std::string& out) {
    Call call(*this, "SendRawCommand");
    out.clear();
    call.log().LogData("command_utf8", command);
    std::string qp;
    appendQp(command, qp);
    call.log().LogData("command_utf8_qp", qp);
    bool ok = false;
    const bool answered = sendRawCommandInner(command, ok, call.params, call.log());
    if (answered) out = lastResponse_;
    return call.finish(answered);
}

bool ClsImap::SendRawCommandB(Text command, DataBuffer& out) {
    Call call(*this, "SendRawCommandB");
    out.clear();
    bool ok = false;
    const bool answered = sendRawCommandInner(command, ok, call.params, call.log());
    if (answered) out.append(asBytes(lastResponse_));
    return call.finish(answered);
}

bool ClsImap::SendRawCommandC(ByteView command, DataBuffer& out) {
    Call call(*this, "SendRawCommandC");
    out.clear();
    ImapResultSet results;
    const bool answered = engine_.sendRawCommandBytes(command, results, call.params, call.log());
    setLastResponseLines(results);
    if (answered) out.append(asBytes(lastResponse_));
    return call.finish(answered);
}

// ---- SSH

bool ClsImap::UseSsh(ClsSsh& ssh) {
    Call call(*this, "UseSsh");
    Ref<SshTransport> transport = ssh.getSshTransport();
    if (!transport) {
        return call.frame.fail("No SSH transport exists (the SSH object was not connected to an SSH server).");
    }
    const bool ok = engine_.useSshTransport(std::move(transport));
    ssh.put_StderrToStdout(false);
    return call.finish(ok);
}

bool ClsImap::UseSshTunnel(ClsSocket& socket) {
    Call call(*this, "UseSshTunnel");
    Ref<SshTransport> transport = socket.getSshTransport(call.log());
    if (!transport) return call.frame.fail("No SSH tunnel established in the passed-in socket.");
    return call.finish(engine_.useSshTransport(std::move(transport)));
}

bool ClsImap::SshOpenTunnel(Text host, int port) {
    Call call(*this, "SshOpenTunnel");
    return call.finish(engine_.sshOpenTunnel(host, port, *this, call.params, call.log()));
}

bool ClsImap::SshAuthenticatePw(Text login, Text password) {
    Call call(*this, "SshAuthenticatePw");
    XBurnAfterUsing secret(password);
    return call.finish(engine_.sshAuthenticatePw(login, secret.getUtf8(), call.params, call.log()));
}

bool ClsImap::SshAuthenticatePk(Text login, ClsSshKey& key) {
    Call call(*this, "SshAuthenticatePk");
    _vnPublicKey copy;
    if (!key.copyToKey(copy, call.log())) return call.finish(false);
    return call.finish(engine_.sshAuthenticatePk(login, copy, call.params, call.log()));
}

bool ClsImap::SshCloseTunnel() {
    Call call(*this, "SshCloseTunnel");
    return call.finish(engine_.sshCloseTunnel(call.log(), call.params));
}

// ---- Certificates

Ref<ClsCert> ClsImap::GetSslServerCert() {
    Call call(*this, "GetSslServerCert");
    Ref<Certificate> certificate = engine_.getServerCert(&systemCerts(), call.log());
    if (!certificate) {
        call.log().LogError("No SSL server certificate.  Check to make sure the connection was SSL.");
        return nullptr;
    }
    return call.finish(ClsCert::createFromCert(certificate, call.log(), &systemCerts()));
}

bool ClsImap::SetDecryptCert(ClsCert& cert) {
    MethodFrame call(*this, "SetDecryptCert");
    return call.finish(mergeSysCerts(cert, call.log()));
}

bool ClsImap::SetDecryptCert2(ClsCert& cert, ClsPrivateKey& privateKey) {
    MethodFrame call(*this, "SetDecryptCert2");
    const bool added =
        cert.setPrivateKey(privateKey.key, call.log()) && systemCerts().addCertificate(cert.certificate(), call.log());
    (void)mergeSysCerts(cert, call.log());
    return call.finish(added);
}

}  // namespace vantrel
