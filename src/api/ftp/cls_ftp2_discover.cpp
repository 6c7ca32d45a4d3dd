// Trying connection settings, and the login sequences of FTP proxies, until one works.
#include "api/ftp/cls_ftp2.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "net/socket/socket_params.h"

namespace vantrel {
namespace {

enum class Tls { none, authTls, authSsl, implicit };

struct Variant {
    std::string_view name;
    bool implicitPort;
    bool passive;
    Tls tls;
    std::string_view report;
};

constexpr Variant kVariants[] = {
    {"NonSecure_Passive", false, true, Tls::none, "mode=\"passive\" connectType=\"nonsecure\""},
    {"NonSecure_Passive_UseHostAddr", false, true, Tls::none,
     "mode=\"passive\" connectType=\"nonsecure\" useHostAddr=\"true\""},
    {"NonSecure_Active", false, false, Tls::none, "mode=\"active\" connectType=\"nonsecure\""},
    {"AuthTls_Passive", false, true, Tls::authTls, "mode=\"passive\" connectType=\"auth tls\" ccc=\"false\""},
    {"AuthTls_Active", false, false, Tls::authTls, "mode=\"active\" connectType=\"auth tls\" ccc=\"false\""},
    {"ImplicitSSL_Passive_Port990", true, true, Tls::implicit, "mode=\"passive\" connectType=\"implicit ssl\""},
    {"ImplicitSSL_Active_Port990", true, false, Tls::implicit, "mode=\"active\" connectType=\"implicit ssl\""},
    {"AuthSsl_Passive", false, true, Tls::authSsl, "mode=\"passive\" connectType=\"auth ssl\""},
    {"AuthSsl_Active", false, false, Tls::authSsl, "mode=\"active\" connectType=\"auth ssl\""},
    {"AuthTls_Active_CCC", false, false, Tls::authTls, "mode=\"active\" connectType=\"auth tls\" ccc=\"true\""},
    {"AuthSsl_Active_CCC", false, false, Tls::authSsl, "mode=\"active\" connectType=\"auth ssl\" ccc=\"true\""},
    {"ImplicitSSL_Passive_Port21", false, true, Tls::implicit, "mode=\"passive\" connectType=\"implicit ssl\""},
    {"ImplicitSSL_Active_Port21", false, false, Tls::implicit, "mode=\"active\" connectType=\"implicit ssl\""},
    {"ImplicitSSL_Passive_Port990_NoEpsv", true, true, Tls::implicit,
     "mode=\"passive\" connectType=\"implicit ssl\" useEpsv=\"0\""},
};

/// The two ports that the trials use, 21 and 990 unless the options name others ("FtpProbePorts=2121,9990").
std::pair<int, int> probePorts(std::string_view options) {
    const size_t at = indexOfNoCase(options, "FtpProbePorts=");
    if (at == options.npos) return {21, 990};
    std::string_view rest = options.substr(at + 14);
    const int plain = intValue(rest);
    const size_t comma = rest.find(',');
    const int implicit = comma == rest.npos ? 990 : intValue(rest.substr(comma + 1));
    return {plain > 0 ? plain : 21, implicit > 0 ? implicit : 990};
}

}  // namespace

bool ClsFtp2::DetermineSettings(std::string& out) {
    out.clear();
    MethodFrame call(*this, "DetermineSettings");
    LogBase& log = call.log();
    SocketParams params(call.progress());
    engine.Disconnect(false, params, log);
    out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<FtpSettingsReport>\r\n";
    const auto [plainPort, implicitPort] = probePorts(log.uncommonOptions());

    struct Saved {
        bool passive, authTls, authSsl, ssl, useHostAddr, keepLog, autoFix;
        int port, readTimeoutMs, idleTimeoutMs;
        uint32_t connectTimeoutMs;
        std::string sessionLog;
    };
    const FtpSettings& s = engine.settings;
    const Saved saved{
        s.Passive, s.AuthTls, s.AuthSsl,       s.Ssl,           s.PassiveUseHostAddr, s.KeepSessionLog,
        AutoFix,   s.Port,    s.readTimeoutMs, s.IdleTimeoutMs, ConnectTimeoutMs,     engine.sessionLog.getString()};
    engine.clearSessionLog();
    engine.settings.KeepSessionLog = true;
    engine.settings.readTimeoutMs = 4000;
    ConnectTimeoutMs = 4000;
    engine.settings.IdleTimeoutMs = 4000;
    AutoFix = false;

    int successes = 0;
    bool firstSucceeded = false;
    for (size_t index = 0; index < std::size(kVariants); ++index) {
        const Variant& variant = kVariants[index];
        if (index == 1 && firstSucceeded) continue;
        if (index + 1 == std::size(kVariants) && successes > 0) continue;
        LogContextExitor context(log, variant.name);
        const int port = variant.implicitPort ? implicitPort : plainPort;
        engine.settings.Port = port;
        engine.settings.Passive = variant.passive;
        engine.settings.AuthTls = variant.tls == Tls::authTls;
        engine.settings.AuthSsl = variant.tls == Tls::authSsl;
        engine.settings.Ssl = variant.tls == Tls::implicit;
        engine.settings.PassiveUseHostAddr = index == 1;
        bool success = Connect();
        if (success) {
            if (index == 9 || index == 10) success = ClearControlChannel();
            if (success && index + 1 == std::size(kVariants)) put_UseEpsv(false);
            std::string listing;
            success = success && GetTextDirListing("*", listing);
            Disconnect();
        }
        if (success) ++successes;
        if (index == 0) firstSucceeded = success;
        out += "<result port=\"" + std::to_string(port) + "\" " + std::string(variant.report) + ">" +
               (success ? "Success" : "Failed") + "</result>\r\n";
        log.LogData("sessionLog", engine.sessionLog.getString());
        engine.clearSessionLog();
        log.LogData("result", success ? "Success" : "Failed");
    }
    out += "</FtpSettingsReport>\r\n";
    engine.settings.Passive = saved.passive;
    engine.settings.AuthTls = saved.authTls;
    engine.settings.AuthSsl = saved.authSsl;
    engine.settings.Ssl = saved.ssl;
    engine.settings.PassiveUseHostAddr = saved.useHostAddr;
    engine.settings.KeepSessionLog = saved.keepLog;
    engine.settings.Port = saved.port;
    engine.settings.readTimeoutMs = saved.readTimeoutMs;
    engine.settings.IdleTimeoutMs = saved.idleTimeoutMs;
    ConnectTimeoutMs = saved.connectTimeoutMs;
    AutoFix = saved.autoFix;
    engine.sessionLog.setString(saved.sessionLog);
    return true;
}

int ClsFtp2::DetermineProxyMethod() {
    MethodFrame call(*this, "DetermineProxyMethod");
    LogBase& log = call.log();
    SocketParams params(call.progress());
    engine.Disconnect(false, params, log);
    for (const int method : {3, 1, 2, 4, 5, 6, 7, 8}) {
        ProxyMethod = method;
        LogContextExitor context(log, "ProxyMethod_" + std::to_string(method));
        if (!ConnectOnly()) return -1;
        bool loggedIn = false;
        {
            const XBurnAfterUsing secret = proxyPassword.getSecString();
            loggedIn = engine.loginViaProxy(method, ProxyUsername, secret, params, log);
        }
        if (params.abortCheck(log)) return -1;
        engine.Disconnect(false, params, log);
        if (loggedIn) return method;
    }
    return 0;
}

}  // namespace vantrel
