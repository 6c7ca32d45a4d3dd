// The connection and session methods of Ftp2.
#include "api/ftp/cls_ftp2.h"

#include "api/pki/cls_cert.h"
#include "api/text/cls_secure_string.h"
#include "core/log_base.h"
#include "frame/method_frame.h"
#include "net/connection/socket2.h"
#include "net/socket/socket_params.h"

namespace vantrel {

void ClsFtp2::put_Hostname(Text host) {
    engine.settings.Hostname = std::string(host);
    engine.connectVerified = engine.loginVerified = false;
}

void ClsFtp2::put_Username(Text user) {
    engine.settings.Username = std::string(user);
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

void ClsFtp2::put_UseEpsv(bool on) {
    engine.settings.UseEpsv = on;
    engine.settings.AutoSetUseEpsv = false;
}

void ClsFtp2::put_Port(int port) {
    if (port != 0) engine.settings.Port = port;
}

bool ClsFtp2::get_IsConnected() {
    LogNull quiet;
    return engine.isConnected(quiet);
}

bool ClsFtp2::SetPassword(ClsSecureString& password) {
    engine.password.setSecString(password.getSecStr());
    engine.loginVerified = false;
    return true;
}

bool ClsFtp2::connectOnly(MethodFrame& call, SocketParams& params) {
    LogBase& log = call.log();
    if (engine.settings.Hostname.empty()) return log.fail("The Hostname property is empty.");
    // The usual ports give away which kind of TLS the server speaks.
    if (engine.settings.AutoFix) {
        if (engine.settings.Port == 990 && !engine.settings.Ssl) {
            log.LogInfo("AutoFix: port 990 means implicit TLS.");
            engine.settings.Ssl = true;
            engine.settings.AuthTls = engine.settings.AuthSsl = false;
        } else if (engine.settings.Port == 21 && engine.settings.Ssl) {
            log.LogInfo("AutoFix: port 21 means explicit TLS.");
            engine.settings.Ssl = false;
            engine.settings.AuthTls = true;
        }
    }
    const bool connected = engine.ftpConnect(*this, params, log);
    ConnectFailReason = params.connectFailReason;
    return connected;
}

bool ClsFtp2::loginAndDiscover(SocketParams& params, LogBase& log) {
    if (!engine.settings.Username.empty() && !engine.Login(params, log)) return false;
    std::string text;
    if (engine.settings.AutoSyst) (void)engine.syst(true, text, params, log);
    if (engine.settings.AutoFeat && engine.feat(true, text, params, log) && engine.settings.AutoOptsUtf8 &&
        engine.settings.CommandCharset == "utf-8") {
        (void)engine.optsUtf8(params, log);
    }
    return true;
}

bool ClsFtp2::Connect() {
    MethodFrame call(*this, "Connect_Ftp2");
    SocketParams params(call.progress());
    if (!connectOnly(call, params)) return call.finish(false);
    return call.finish(loginAndDiscover(params, call.log()));
}

bool ClsFtp2::ConnectOnly() {
    MethodFrame call(*this, "ConnectOnly_Ftp2");
    SocketParams params(call.progress());
    return call.finish(connectOnly(call, params));
}

bool ClsFtp2::LoginAfterConnectOnly() {
    MethodFrame call(*this, "LoginAfterConnectOnly");
    SocketParams params(call.progress());
    return call.finish(loginAndDiscover(params, call.log()));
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
    SocketParams params(call.progress());
    return call.finish(engine.authTls(*this, true, params, call.log()));
}

bool ClsFtp2::ClearControlChannel() {
    MethodFrame call(*this, "ClearControlChannel");
    SocketParams params(call.progress());
    return call.finish(engine.clearControlChannel(params, call.log()));
}

bool ClsFtp2::Noop() {
    MethodFrame call(*this, "Noop");
    SocketParams params(call.progress());
    FtpReply reply;
    return call.finish(engine.simpleCommand("NOOP", "", false, 200, 299, reply, params, call.log()));
}

bool ClsFtp2::SetModeZ() {
    MethodFrame call(*this, "SetModeZ");
    SocketParams params(call.progress());
    return call.finish(engine.setModeZ(params, call.log()));
}

bool ClsFtp2::SetTypeAscii() {
    MethodFrame call(*this, "SetTypeAscii");
    SocketParams params(call.progress());
    return call.finish(engine.setTransferMode(false, false, params, call.log()));
}

bool ClsFtp2::SetTypeBinary() {
    MethodFrame call(*this, "SetTypeBinary");
    SocketParams params(call.progress());
    return call.finish(engine.setTransferMode(true, false, params, call.log()));
}

bool ClsFtp2::Feat(std::string& out) {
    MethodFrame call(*this, "Feat");
    SocketParams params(call.progress());
    return call.finish(engine.feat(false, out, params, call.log()));
}

bool ClsFtp2::Syst(std::string& out) {
    MethodFrame call(*this, "Syst");
    SocketParams params(call.progress());
    return call.finish(engine.syst(false, out, params, call.log()));
}

bool ClsFtp2::Stat(std::string& out) {
    MethodFrame call(*this, "Stat");
    SocketParams params(call.progress());
    FtpReply reply;
    const bool success = engine.simpleCommand("STAT", "", false, 200, 299, reply, params, call.log());
    out = reply.text;
    return call.finish(success);
}

bool ClsFtp2::GetCurrentRemoteDir(std::string& out) {
    MethodFrame call(*this, "GetCurrentRemoteDir");
    SocketParams params(call.progress());
    return call.finish(engine.pwd(false, out, params, call.log()));
}

bool ClsFtp2::Quote(Text command) {
    MethodFrame call(*this, "Quote");
    SocketParams params(call.progress());
    FtpReply reply;
    return call.finish(engine.simpleCommand("QUOTE", command, false, 200, 299, reply, params, call.log()));
}

bool ClsFtp2::Site(Text argument) {
    MethodFrame call(*this, "Site");
    SocketParams params(call.progress());
    FtpReply reply;
    return call.finish(engine.simpleCommand("SITE", argument, false, 200, 299, reply, params, call.log()));
}

bool ClsFtp2::SendCommand(Text command, std::string& out) {
    MethodFrame call(*this, "SendCommand");
    SocketParams params(call.progress());
    FtpReply reply;
    const bool success = engine.simpleCommand("QUOTE", command, false, 200, 399, reply, params, call.log());
    out = reply.text;
    return call.finish(success);
}

Ref<ClsCert> ClsFtp2::GetSslServerCert() {
    MethodFrame call(*this, "GetSslServerCert");
    Socket2* const control = engine.controlConnection();
    if (!control) return call.finish(Ref<ClsCert>(call.log().fail("Must be connected to get the server cert.")));
    const Ref<Certificate> certificate = control->getRemoteServerCerts(&systemCerts(), call.log());
    return call.finish(ClsCert::createFromCert(certificate, call.log(), &systemCerts()));
}

}  // namespace vantrel
