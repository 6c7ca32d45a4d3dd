// The settings of Ftp2, and its methods that connect, log in and send single commands.
#include "api/ftp/cls_ftp2.h"

#include "api/pki/cls_cert.h"
#include "api/text/cls_secure_string.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "net/connection/socket2.h"
#include "net/socket/socket_params.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr int kLoginFailed = 301;

std::string removeAll(std::string text, std::string_view what) {
    for (size_t at; (at = text.find(what)) != std::string::npos;) text.erase(at, what.size());
    return text;
}

}  // namespace

void ClsFtp2::put_Hostname(Text host) {
    // A pasted "ftp://host/" names the host; a name with other characters is kept as it is.
    std::string name(host);
    if (is7bit(host.substr(0, 200))) {
        name = lowerAscii(removeAll(std::string(trimmed(host, kWhitespace)), "/"));
        if (name.starts_with("ftp:")) name = removeAll(name, "ftp:");
    }
    engine.settings.Hostname = std::move(name);
    engine.connectVerified = engine.loginVerified = false;
}

void ClsFtp2::put_Username(Text user) {
    engine.settings.Username = std::string(user);
    engine.loginVerified = false;
}

void ClsFtp2::put_Account(Text account) {
    engine.settings.Account = std::string(account);
    engine.loginVerified = false;
}

std::string ClsFtp2::get_Password() const {
    if (engine.password.isEmpty()) return engine.settings.defaultPassword;
    return std::string(static_cast<std::string_view>(engine.password.getSecString()));
}

void ClsFtp2::put_Password(Text password) {
    engine.password.setSecString(password);
    engine.loginVerified = false;
}

std::string ClsFtp2::get_ProxyPassword() const {
    return std::string(static_cast<std::string_view>(proxyPassword.getSecString()));
}

void ClsFtp2::put_ProxyPassword(Text password) {
    proxyPassword.setSecString(password);
}

void ClsFtp2::put_UseEpsv(bool on) {
    engine.settings.UseEpsv = on;
    engine.useEpsvChosen = true;
}

void ClsFtp2::put_Port(int port) {
    if (port != 0) engine.settings.Port = port;
}

void ClsFtp2::put_ProxyHostname(Text host) {
    ProxyHostname = removeAll(removeAll(removeAll(lowerAscii(host), "http://"), "https://"), "/");
}

void ClsFtp2::put_ProxyMethod(int method) {
    if (method >= 0) ProxyMethod = method;
}

void ClsFtp2::put_CommandCharset(Text charset) {
    std::string value = lowerAscii(trimmed(charset, kWhitespace));
    if (value == "utf8") value = "utf-8";
    engine.settings.CommandCharset = value;
}

void ClsFtp2::put_DataProtection(Text value) {
    const std::string choice = lowerAscii(trimmed(value, kWhitespace));
    if (choice == "control" || choice == "clear" || choice == "private") engine.settings.DataProtection = choice;
}

void ClsFtp2::put_ForcePortIpAddress(Text address) {
    engine.settings.bindToPortAddress = address.starts_with("bind-");
    if (engine.settings.bindToPortAddress) address.remove_prefix(5);
    engine.settings.ForcePortIpAddress = std::string(address);
}

std::string ClsFtp2::get_Greeting() const {
    // Servers greet in their own code page, which is taken to be the system's.
    return is7bit(engine.greeting) ? engine.greeting : textFromCharset(asBytes(engine.greeting), "windows-1252");
}

int ClsFtp2::get_ProgressMonSize() const {
    const int64_t size = engine.settings.ProgressMonSize64;
    return size >= INT32_MIN && size <= INT32_MAX ? static_cast<int>(size) : -1;
}

std::string ClsFtp2::get_SyncedFiles() {
    syncedFiles = std::string(trimmed(syncedFiles, kWhitespace));
    return syncedFiles;
}

bool ClsFtp2::get_IsConnected() {
    LogNull quiet;
    return engine.isConnected(quiet);
}

bool ClsFtp2::SetPassword(ClsSecureString& password) {
    MethodFrame call(*this, "SetPassword");
    engine.password.setSecString(password.getSecStr());
    engine.loginVerified = false;
    return call.finish(true);
}

void ClsFtp2::forcePassiveIfHttpProxy(LogBase& log) {
    if (engine.settings.Passive || !hasHttpProxy()) return;
    log.LogInfo("Forcing passive mode because an HTTP proxy is used.");
    engine.settings.Passive = true;
}

void ClsFtp2::logProgressMonitoring(LogBase& log) {
    LogContextExitor context(log, "ProgressMonitoring");
    log.LogData("enabled", eventSink ? "yes" : "no");
    log.LogDataLong("heartbeatMs", HeartbeatMs.load());
    log.LogDataLong("sendBufferSize", 65536);
}

void ClsFtp2::ftpServerInfo(LogBase& log) {
    LogContextExitor context(log, "ftpServerInfo");
    if (!engine.greeting.empty()) log.LogData("greeting", engine.greeting);
    if (!engine.featReply.empty()) log.LogData("features", engine.featReply);
    if (!engine.systValue.empty()) log.LogData("syst", engine.systValue);
}

bool ClsFtp2::loginStep(SocketParams& params, LogBase& log, bool& afterLoginSteps) {
    afterLoginSteps = true;
    const std::string user = lowerAscii(trimmed(engine.settings.Username, kWhitespace));
    if (user == "site-auth") {
        log.LogInfo("Sending SITE AUTH ");
        afterLoginSteps = false;
        return engine.site("AUTH", params, log);
    }
    if (ProxyMethod != 0) {
        log.LogDataLong("ProxyMethod", ProxyMethod);
        log.LogData("ProxyUsername", ProxyUsername);
        const XBurnAfterUsing secret = proxyPassword.getSecString();
        return engine.loginViaProxy(ProxyMethod, ProxyUsername, secret, params, log);
    }
    if (user.empty()) {
        log.LogInfo("Skipping authentication, no username");
        return true;
    }
    log.LogInfo("Logging in...");
    if (engine.Login(params, log)) return true;
    engine.Disconnect(false, params, log);
    return false;
}

bool ClsFtp2::connectCore(MethodFrame& call, bool connect, bool login) {
    LogBase& log = call.log();
    if (connect) engine.markControlTls(false);
    const std::string_view options = log.uncommonOptions();
    if (containsSubstringNoCase(options, "NoPersistDataListenSocket")) {
        engine.settings.persistListenSocket = false;
    } else if (containsSubstringNoCase(options, "PersistDataListenSocket")) {
        engine.settings.persistListenSocket = true;
    }
    logProgressMonitoring(log);
    SocketParams params(call.progress());
    if (connect) {
        // The usual ports give away which kind of TLS the server speaks.
        if (AutoFix) {
            FtpSettings& s = engine.settings;
            if (s.Port == 990 && !(s.Ssl && !s.AuthTls && !s.AuthSsl)) {
                log.LogInfo("AutoFix: Using implicit SSL/TLS because port is 990.");
                log.LogInfo("To prevent auto-fix, set the AutoFix property = False/0");
                s.Ssl = true;
                s.AuthTls = s.AuthSsl = false;
            } else if (s.Port == 21 && s.Ssl) {
                // TLS was asked for, so the port's own kind of TLS takes its place: never none.
                log.LogInfo("AutoFix: Port is 21, thefore should not be implicit SSL/TLS.");
                log.LogInfo("To prevent auto-fix, set the AutoFix property = False/0");
                s.Ssl = false;
                if (!s.AuthSsl) s.AuthTls = true;
            }
        }
        ConnectFailReason = 0;
        if (engine.settings.Ssl) log.LogInfo("Using Implicit SSL");
        log.LogDataLong("ImplicitSsl", engine.settings.Ssl ? 1 : 0);
        log.LogDataLong("AuthTls", engine.settings.AuthTls ? 1 : 0);
        log.LogDataLong("AuthSsl", engine.settings.AuthSsl ? 1 : 0);
        if (!get_ClientIpAddress().empty()) log.LogData("ClientIpAddr", get_ClientIpAddress());
        if (engine.settings.Hostname.empty() && ProxyMethod == 0) return log.fail("The Hostname property is empty.");
        SocketParams connecting(call.progress());
        const bool connected = ProxyMethod != 0 ? engine.ProxyConnect(*this, ProxyHostname, ProxyPort, connecting, log)
                                                : engine.ftpConnect(*this, connecting, log);
        ConnectFailReason = connecting.connectFailReason;
        if (!connected) {
            return log.fail(ProxyMethod != 0 ? "Failed to connect to FTP proxy." : "Failed to connect to FTP server.");
        }
        if (!login) return true;
    }
    bool afterLoginSteps = true;
    if (!loginStep(params, log, afterLoginSteps)) {
        if (afterLoginSteps) ConnectFailReason = kLoginFailed;
        return false;
    }
    bool success = true;
    if (afterLoginSteps) {
        log.LogInfo("Login successful.");
        std::string text;
        if (AutoSyst) {
            if (!engine.syst(text, params, log)) {
                log.LogError("SYST command failed");
            } else {
                log.LogData("Syst", text);
                if (containsSubstring(text, "MVS z/OS")) {
                    log.LogInfo("FEAT command not supported on this type of FTP server.");
                    AutoFeat = false;
                }
            }
        } else {
            log.LogInfo("Did not automatically send SYST command after connect.");
        }
        if (AutoFeat) {
            if (!engine.feat(ProxyMethod != 0, text, params, log)) log.LogError("FEAT command failed");
        } else {
            log.LogInfo("Did not automatically send FEAT command after connect.");
        }
        if (AutoOptsUtf8 && engine.hasUtf8) {
            log.LogInfo("Sending OPTS UTF8 ON");
            FtpReply reply;
            if (engine.simpleCommand("OPTS", "UTF8 ON", false, 200, 299, reply, params, log)) {
                engine.settings.CommandCharset = "utf-8";
            } else if (params.aborted || params.fatalError || params.connectionClosed) {
                success = false;
            }
        }
    }
    if (success && !engine.pbszSent &&
        (!engine.pbszBeforeLogin || containsSubstringNoCase(options, "PbszAfterLogin"))) {
        FtpReply reply;
        success = engine.simpleCommand("PBSZ", "0", false, 0, 999, reply, params, log);
        if (success) {
            engine.pbszSent = true;
            success = engine.simpleCommand("PROT", "P", false, 0, 999, reply, params, log);
            if (containsSubstringNoCase(reply.text, "Fallback"))
                log.LogInfo("Server chooses to fallback to unencrypted channel..");
        }
    }
    return success;
}

bool ClsFtp2::Connect() {
    MethodFrame call(*this, "Connect_Ftp2");
    return call.finish(connectCore(call, true, true));
}

bool ClsFtp2::ConnectOnly() {
    MethodFrame call(*this, "ConnectOnly_Ftp2");
    return call.finish(connectCore(call, true, false));
}

bool ClsFtp2::LoginAfterConnectOnly() {
    MethodFrame call(*this, "LoginAfterConnectOnly");
    return call.finish(connectCore(call, false, true));
}

bool ClsFtp2::Disconnect() {
    MethodFrame call(*this, "Disconnect");
    SocketParams params(call.progress());
    engine.Disconnect(true, params, call.log());
    return call.finish(true);
}

bool ClsFtp2::CheckConnection() {
    MethodFrame call(*this, "CheckConnection");
    return call.finish(engine.isConnected(call.log()));
}

bool ClsFtp2::ConvertToTls() {
    MethodFrame call(*this, "ConvertToTls");
    logProgressMonitoring(call.log());
    SocketParams params(call.progress());
    return call.finish(engine.authTls(*this, true, params, call.log()));
}

bool ClsFtp2::ClearControlChannel() {
    MethodFrame call(*this, "ClearControlChannel");
    SocketParams params(call.progress());
    const bool cleared = engine.clearControlChannel(params, call.log());
    call.finish(cleared);
    if (cleared) call.log().LogInfo("Success.");
    return cleared;
}

bool ClsFtp2::Noop() {
    MethodFrame call(*this, "Noop");
    SocketParams params(call.progress());
    return engine.noop(params, call.log());
}

bool ClsFtp2::SetModeZ() {
    MethodFrame call(*this, "SetModeZ");
    SocketParams params(call.progress());
    return call.finish(engine.setMode("Z", params, call.log()));
}

bool ClsFtp2::SetTypeAscii() {
    MethodFrame call(*this, "SetTypeAscii");
    SocketParams params(call.progress());
    return engine.setTransferMode(false, true, false, params, call.log());
}

bool ClsFtp2::SetTypeBinary() {
    MethodFrame call(*this, "SetTypeBinary");
    SocketParams params(call.progress());
    return engine.setTransferMode(true, true, false, params, call.log());
}

bool ClsFtp2::Feat(std::string& out) {
    MethodFrame call(*this, "Feat");
    SocketParams params(call.progress());
    return engine.feat(ProxyMethod != 0, out, params, call.log());
}

bool ClsFtp2::Syst(std::string& out) {
    MethodFrame call(*this, "Syst");
    SocketParams params(call.progress());
    return engine.syst(out, params, call.log());
}

bool ClsFtp2::Stat(std::string& out) {
    MethodFrame call(*this, "Stat");
    SocketParams params(call.progress());
    return engine.stat(out, params, call.log());
}

bool ClsFtp2::GetCurrentRemoteDir(std::string& out) {
    MethodFrame call(*this, "GetCurrentRemoteDir");
    SocketParams params(call.progress());
    return call.finish(engine.pwd(false, out, params, call.log()));
}

bool ClsFtp2::Quote(Text command) {
    MethodFrame call(*this, "Quote");
    const std::string_view verb = firstWord(trimmedLeft(command));
    const bool secret = equalsIgnoreCase(verb, "PASS") || equalsIgnoreCase(verb, "ACCT");
    call.log().LogData("cmd", secret ? upperAscii(verb) + " *" : std::string(command));
    SocketParams params(call.progress());
    return call.finish(engine.quote(command, params, call.log()));
}

bool ClsFtp2::Site(Text argument) {
    MethodFrame call(*this, "Site");
    SocketParams params(call.progress());
    return call.finish(engine.site(argument, params, call.log()));
}

bool ClsFtp2::SendCommand(Text command, std::string& out) {
    MethodFrame call(*this, "SendCommand");
    LogBase& log = call.log();
    out.clear();
    if (command.starts_with("NextDownloadStartLoc")) {
        std::string rest(command);
        rest.erase(0, std::string_view("NextDownloadStartLoc").size());
        engine.nextDownloadStart = int64Value(trimmed(rest, kWhitespace));
        engine.nextDownloadStartSet = true;
        out = "OK";
        return true;
    }
    const std::string_view line = trimmedRight(command, "\r\n");
    const std::string_view verb = firstWord(trimmedLeft(line));
    const bool secret = equalsIgnoreCase(verb, "PASS") || equalsIgnoreCase(verb, "ACCT");
    log.LogData("command", secret ? upperAscii(verb) + " *" : std::string(line));
    SocketParams params(call.progress());
    FtpReply reply;
    const bool success = engine.simpleCommand("QUOTE", line, false, 200, 299, reply, params, log);
    log.LogDataLong("statusCode", reply.status);
    out = reply.text;
    return call.finish(success);
}

Ref<ClsCert> ClsFtp2::GetSslServerCert() {
    MethodFrame call(*this, "GetSslServerCert");
    LogBase& log = call.log();
    Socket2* const control = engine.controlConnection();
    if (!control) {
        log.LogError("Must be connected to get the server cert.");
        log.LogError("Failed to get remote server cert.");
        return call.finish(Ref<ClsCert>());
    }
    const Ref<Certificate> certificate = control->getRemoteServerCerts(&systemCerts(), log);
    if (!certificate) {
        log.LogError("Failed to get remote server cert.");
        return call.finish(Ref<ClsCert>());
    }
    Ref<ClsCert> cert = ClsCert::createFromCert(certificate, log, &systemCerts());
    if (!cert) log.LogError("Failed to create cert.");
    return call.finish(cert);
}

bool ClsFtp2::SetOption(Text option) {
    MethodFrame call(*this, "SetOption");
    if (equalsIgnoreCase(option, "Microsoft-TLS-1.2-Workaround")) {
        engine.settings.microsoftTlsWorkaround = true;
        return true;
    }
    if (equalsIgnoreCase(option, "No-Microsoft-TLS-1.2-Workaround")) {
        engine.settings.microsoftTlsWorkaround = false;
        return true;
    }
    return false;
}

}  // namespace vantrel
