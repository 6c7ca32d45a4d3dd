// SshTunnel: the object, its SSH connection and logging in.
#include "api/ssh/cls_ssh_tunnel.h"

#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "api/text/cls_secure_string.h"
#include "core/ascii.h"
#include "frame/method_frame.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_channel_stream.h"
#include "net/ssh/ssh_transport.h"
#include "net/ssh/ssh_tunnel_client.h"

namespace vantrel {
namespace {

/// The tunnel keeps its connection alive with an IGNORE after this long without a send.
constexpr uint32_t kTunnelKeepAliveMs = 20000;

/// The frame of a method that may use the network.
struct TunnelCall : MethodFrame {
    TunnelCall(ClsSshTunnel& tunnel, std::string_view name) : MethodFrame(tunnel, name) {}
    SocketParams params{progress()};
};

}  // namespace

void TunnelThreadLog::reset(std::string_view firstLine) {
    logger_.Clear();
    if (keep && !firstLine.empty()) logger_.LogInfo(firstLine);
}

ClsSshTunnel::ClsSshTunnel() = default;

ClsSshTunnel::~ClsSshTunnel() {
    clearClients();
}

bool ClsSshTunnel::Connect(std::string_view hostname, int port) {
    TunnelCall call(*this, "Connect_SshTunnel");
    return call.finish(connectInner(nullptr, hostname, port, call.params, call.log()));
}

bool ClsSshTunnel::ConnectThroughSsh(ClsSsh& ssh, std::string_view hostname, int port) {
    TunnelCall call(*this, "ConnectThroughSsh_Tunnel");
    return call.finish(connectInner(&ssh, hostname, port, call.params, call.log()));
}

bool ClsSshTunnel::connectInner(ClsSsh* carrier, std::string_view hostname, int port, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "connectInner");
    if (session_.isConnected(log)) return log.fail("The SSH tunnel already exists.");
    HostKeyFingerprint.clear();
    if (hostname.starts_with("sftp://")) hostname.remove_prefix(7);
    if (port == 0) port = 22;
    log.LogData("hostname", hostname);
    log.LogDataLong("port", port);

    SshSettings& settings = session_.settings;
    settings.keepSessionLog = false;
    settings.idleTimeoutMs = idleTimeoutMs_;
    settings.preferRsaHostKey = true;
    settings.oldGexRequest = log.hasUncommonOption("KEX_DH_GEX_REQUEST_OLD");
    settings.keepAliveIntervalMs = 0;

    const Ref<SshTransport> carrierTransport = carrier ? carrier->getSshTransport() : nullptr;
    const Ref<SshTransport> transport =
        connectSshSession(session_, carrierTransport, hostname, port, sshIdleWait(idleTimeoutMs_), *this, sp, log);
    if (!transport) return false;
    HostKeyFingerprint = transport->hostKeyFingerprint();
    if (!transport->sendIgnore({}, sp, log)) {
        ProgressMonitor progress;
        SocketParams lost(progress);
        lost.connectionClosed = true;
        session_.dropIfLost(lost, log, false);
        return false;
    }
    transport->settings.keepAliveIntervalMs = log.hasUncommonOption("NoKeepAliveIgnoreMsg") ? 0 : kTunnelKeepAliveMs;
    // It matters only for later key exchanges.
    transport->settings.enableCompression = true;
    return startManagerThread(log);
}

bool ClsSshTunnel::IsSshConnected() {
    MethodFrame call(*this, "IsSshConnected", MethodFrame::Header::VersionOnly);
    return session_.isConnected(call.log());
}

bool ClsSshTunnel::checkReadyForLogin(LogBase& log) {
    if (!session_.isConnected(log)) return log.fail("Not yet connected to the SSH tunnel.");
    if (session_.isAuthenticated()) return log.fail("Already authenticated.");
    return true;
}

void ClsSshTunnel::afterFailedLogin(SocketParams& sp, LogBase& log) {
    if (sp.connectionClosed || sp.fatalError) {
        log.LogError("Lost connection to SSH server.");
        session_.dropIfLost(sp, log, false);
    }
}

bool ClsSshTunnel::authenticatePw(std::string_view login, std::string_view password, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "authenticatePw");
    if (!checkReadyForLogin(log)) return false;
    if (log.verbose()) log.LogData("login", login);
    if (session_.authenticatePw(login, password, sp, log)) return true;
    afterFailedLogin(sp, log);
    return false;
}

bool ClsSshTunnel::AuthenticatePw(std::string_view login, std::string_view password) {
    const XBurnAfterUsing user(login);
    const XBurnAfterUsing secret(password);
    TunnelCall call(*this, "AuthenticatePw");
    return call.finish(authenticatePw(user.getUtf8(), secret.getUtf8(), call.params, call.log()));
}

bool ClsSshTunnel::AuthenticateSecPw(ClsSecureString& login, ClsSecureString& password) {
    const XBurnAfterUsing user = login.getSecStr();
    const XBurnAfterUsing secret = password.getSecStr();
    TunnelCall call(*this, "AuthenticateSecPw");
    return call.finish(authenticatePw(user.getUtf8(), secret.getUtf8(), call.params, call.log()));
}

bool ClsSshTunnel::authenticatePwPk(std::string_view login, const std::string* password, ClsSshKey& key,
                                    SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "authenticatePwPk");
    if (!session_.isConnected(log)) return log.fail("Not yet connected to the SSH tunnel.");
    // A key object without a key copies as an empty key, which the login refuses with the key's own message.
    _vnPublicKey copy;
    LogNull quiet;
    (void)key.copyToKey(copy, quiet);
    if (session_.isAuthenticated()) return log.fail("Already authenticated.");
    if (log.verbose()) log.LogData("login", login);
    const bool success = password ? session_.authenticatePwPk(login, *password, copy, sp, log)
                                  : session_.authenticatePk(login, copy, sp, log);
    if (!success) afterFailedLogin(sp, log);
    return success;
}

bool ClsSshTunnel::AuthenticatePk(std::string_view login, ClsSshKey& key) {
    const XBurnAfterUsing user(login);
    TunnelCall call(*this, "AuthenticatePK");
    return call.finish(authenticatePwPk(user.getUtf8(), nullptr, key, call.params, call.log()));
}

bool ClsSshTunnel::AuthenticatePwPk(std::string_view login, std::string_view password, ClsSshKey& key) {
    const XBurnAfterUsing user(login);
    const XBurnAfterUsing secret(password);
    TunnelCall call(*this, "AuthenticatePwPk");
    return call.finish(authenticatePwPk(user.getUtf8(), &secret.getUtf8(), key, call.params, call.log()));
}

bool ClsSshTunnel::AuthenticateSecPwPk(ClsSecureString& login, ClsSecureString& password, ClsSshKey& key) {
    const XBurnAfterUsing user = login.getSecStr();
    const XBurnAfterUsing secret = password.getSecStr();
    TunnelCall call(*this, "AuthenticateSecPwPk");
    return call.finish(authenticatePwPk(user.getUtf8(), &secret.getUtf8(), key, call.params, call.log()));
}

bool ClsSshTunnel::StartKeyboardAuth(std::string_view login, std::string& xml) {
    TunnelCall call(*this, "StartKeyboardAuth");
    LogBase& log = call.log();
    xml.clear();
    if (!checkReadyForLogin(log)) return false;
    authBanner_.clear();
    log.LogData("login", login);
    const bool started = session_.startKeyboardAuth(login, xml, call.params, log);
    if (log.verbose() && !xml.empty()) log.LogData("xmlOut", xml);
    if (const Ref<SshTransport> transport = session_.transport()) authBanner_ = transport->authBanner();
    if (!started) afterFailedLogin(call.params, log);
    return call.finish(started);
}

bool ClsSshTunnel::ContinueKeyboardAuth(std::string_view response, std::string& xml) {
    const XBurnAfterUsing answers(response);
    TunnelCall call(*this, "ContinueKeyboardAuth");
    LogBase& log = call.log();
    xml.clear();
    if (!checkReadyForLogin(log)) return false;
    const bool continued = session_.continueKeyboardAuth(answers.getUtf8(), xml, call.params, log);
    if (!continued) afterFailedLogin(call.params, log);
    return call.finish(continued);
}

}  // namespace vantrel
