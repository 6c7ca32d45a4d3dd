#include "net/ssh/ssh_session.h"

#include "core/log_base.h"
#include "crypto/keys/public_key.h"
#include "net/connection/socket2.h"
#include "net/socket/socket_params.h"

namespace vantrel {

Ref<SshTransport> SshSession::transport() const {
    const std::lock_guard lock(mutex_);
    return transport_;
}

Ref<Socket2> SshSession::carrierSocket() const {
    const Ref<SshTransport> current = transport();
    return current ? current->carrier() : nullptr;
}

void SshSession::applySoSndBuf(int size, LogBase& log) const {
    const Ref<Socket2> socket = carrierSocket();
    if (socket && size != 0) socket->getUnderlyingSocket().setSoSndBuf(static_cast<uint32_t>(size), log);
}

void SshSession::applySoRcvBuf(int size, LogBase& log) const {
    const Ref<Socket2> socket = carrierSocket();
    if (socket && size != 0) socket->getUnderlyingSocket().setSoRcvBuf(static_cast<uint32_t>(size), log);
}

void SshSession::applyTcpNoDelay(bool on) const {
    const Ref<Socket2> socket = carrierSocket();
    LogNull log;
    if (socket && on) socket->getUnderlyingSocket().setTcpNoDelay(true, log);
}

bool SshSession::isConnected(LogBase& log) const {
    const Ref<SshTransport> current = transport();
    return current && current->isConnected(log);
}

void SshSession::clearSessionLog() {
    const Ref<SshTransport> current = transport();
    if (current) current->clearSessionLog();
    const std::scoped_lock lock(mutex_);
    savedSessionLog_.clear();
}

std::string SshSession::sessionLog() const {
    const Ref<SshTransport> current = transport();
    if (current) return current->sessionLog();
    const std::lock_guard lock(mutex_);
    return savedSessionLog_;
}

void SshSession::dropTransport() {
    Ref<SshTransport> old;
    {
        const std::lock_guard lock(mutex_);
        old = std::move(transport_);
        transport_ = nullptr;
        if (old) savedSessionLog_ = old->sessionLog();
    }
    authenticated_ = false;
}

bool SshSession::startTransport(LogBase& log) {
    static_cast<void>(log);
    dropTransport();
    auto fresh = makeRef<SshTransport>();
    fresh->settings = settings;
    if (log.hasUncommonOption("KEX_DH_GEX_REQUEST_OLD")) fresh->settings.oldGexRequest = true;
    const std::lock_guard lock(mutex_);
    transport_ = std::move(fresh);
    return true;
}

bool SshSession::connect(std::string_view host, int port, _clsTcp& tcp, SocketParams& params, LogBase& log) {
    if (host.starts_with("sftp://")) host.remove_prefix(7);
    disconnectCode = 0;
    disconnectReason.clear();
    hostKeyFingerprint.clear();
    serverIdentifier.clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!startTransport(log)) return false;
        const Ref<SshTransport> current = transport();
        if (current->connectAndSetup(host, port, tcp, params, log)) {
            settings.enableCompression = current->settings.enableCompression;
            settings.preferRsaHostKey = current->settings.preferRsaHostKey;
            hostKeyFingerprint = current->hostKeyFingerprint();
            serverIdentifier = current->serverVersion();
            return true;
        }
        hostKeyFingerprint = current->hostKeyFingerprint();
        // A server that closes the connection in the key exchange while DSS is preferred gets one more try with RSA.
        const bool again = current->serverClosedDuringKex() && !settings.preferRsaHostKey && !params.aborted;
        dropTransport();
        if (!again) return false;
        settings.preferRsaHostKey = true;
        log.LogInfo(
            "The server closed the connection during the key exchange; connecting once more with RSA preferred.");
    }
    return false;
}

bool SshSession::connectOver(Ref<Socket2> carrier, std::string_view host, int port, SocketParams& params,
                             LogBase& log) {
    if (host.starts_with("sftp://")) host.remove_prefix(7);
    log.LogData("hostname", host);
    log.LogDataLong("port", port);
    disconnectCode = 0;
    disconnectReason.clear();
    hostKeyFingerprint.clear();
    serverIdentifier.clear();
    if (!carrier) return log.fail("Cannot open SSH channel -- no SSH connection exists.");
    if (!startTransport(log)) return false;
    const Ref<SshTransport> current = transport();
    current->useCarrier(std::move(carrier));
    if (!current->sshSetupConnection(params, log)) {
        hostKeyFingerprint = current->hostKeyFingerprint();
        dropTransport();
        return false;
    }
    settings.enableCompression = current->settings.enableCompression;
    hostKeyFingerprint = current->hostKeyFingerprint();
    serverIdentifier = current->serverVersion();
    return true;
}

void SshSession::disconnect(SocketParams& params, LogBase& log) {
    static_cast<void>(params);
    const LogContextExitor context(log, "disconnect");
    if (const Ref<SshTransport> current = transport()) current->forceDisconnectSocket(log);
    dropTransport();
}

bool SshSession::checkConnected(LogBase& log) {
    const Ref<SshTransport> current = transport();
    if (!current) {
        log.LogError("Must first connect to the SSH server.");
        log.LogError("If the connection was inactive for a long period of time, the SSH server may have disconnected.");
        log.LogError("The lost connection is discovered when the client tries to send a message.");
        log.LogError("One preventative option is to periodically call SendIgnore to keep the connection active.");
        log.LogError(
            "An application can also check the IsConnected property and re-connect/re-authenticate/etc. to "
            "auto-recover.");
        return false;
    }
    if (!current->isConnected(log)) {
        log.LogError("No longer connected to the SSH server.");
        return false;
    }
    return true;
}

void SshSession::dropIfLost(SocketParams& params, LogBase& log, bool logLoss) {
    if (!params.connectionClosed && !params.fatalError) return;
    const Ref<SshTransport> current = transport();
    if (!current) return;
    disconnectCode = current->disconnectCode();
    disconnectReason = current->disconnectReason();
    if (logLoss) log.LogError("Socket connection lost.");
    dropTransport();
}

bool SshSession::checkPrivateKey(const _vnPublicKey& key, LogBase& log) {
    if (key.isEmpty()) {
        authFailReason = ssh_auth_fail::kKeyUnusable;
        return log.fail("The SSH key object did not contain a loaded private key.");
    }
    if (!key.canSign()) {
        authFailReason = ssh_auth_fail::kKeyUnusable;
        return log.fail("Requires a private key, not a public key.");
    }
    return true;
}

bool SshSession::readyForLogin(LogBase& log) {
    if (!checkConnected(log)) {
        authFailReason = ssh_auth_fail::kTransport;
        return false;
    }
    if (authenticated_) {
        authFailReason = ssh_auth_fail::kAlreadyAuthenticated;
        return log.fail("Already authenticated.");
    }
    userAuthBanner.clear();
    return true;
}

bool SshSession::finishLogin(SshTransport& current, bool ok, SocketParams& params, LogBase& log) {
    userAuthBanner = current.authBanner();
    if (ok) {
        authenticated_ = true;
    } else {
        dropIfLost(params, log);
    }
    return ok;
}

bool SshSession::authenticatePw(std::string_view user, std::string_view password, SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "authenticatePw");
    if (log.verbose()) log.LogData("login", "[" + std::string(user) + "]");
    passwordChangeRequested = false;
    if (!readyForLogin(log)) return false;
    const Ref<SshTransport> current = transport();
    const bool ok = current->sshAuthenticatePw(user, password, authFailReason, passwordChangeRequested, params, log);
    return finishLogin(*current, ok, params, log);
}

bool SshSession::authenticatePk(std::string_view user, const _vnPublicKey& key, SocketParams& params, LogBase& log) {
    if (!readyForLogin(log)) return false;
    if (!checkPrivateKey(key, log)) return false;
    const Ref<SshTransport> current = transport();
    const bool ok = current->sshAuthenticatePk(user, std::nullopt, key, authFailReason, params, log);
    return finishLogin(*current, ok, params, log);
}

bool SshSession::authenticatePwPk(std::string_view user, std::string_view password, const _vnPublicKey& key,
                                  SocketParams& params, LogBase& log) {
    const LogContextExitor context(log, "authenticatePwPk");
    if (!readyForLogin(log)) return false;
    if (!checkPrivateKey(key, log)) return false;
    passwordChangeRequested = false;
    const Ref<SshTransport> current = transport();
    const bool ok = current->sshAuthenticatePk(user, password, key, authFailReason, params, log);
    return finishLogin(*current, ok, params, log);
}

bool SshSession::getAuthMethods(std::string& methods, SocketParams& params, LogBase& log) {
    methods.clear();
    if (!checkConnected(log)) {
        authFailReason = ssh_auth_fail::kTransport;
        return false;
    }
    const Ref<SshTransport> current = transport();
    const bool ok = current->getAuthMethods(methods, params, log);
    if (params.connectionClosed || params.fatalError) {
        dropIfLost(params, log, false);
        return ok;
    }
    // The query was made for a placeholder user: the application connects again before it authenticates.
    disconnect(params, log);
    return ok;
}

bool SshSession::startKeyboardAuth(std::string_view user, std::string& xml, SocketParams& params, LogBase& log) {
    xml.clear();
    userAuthBanner.clear();
    log.LogData("username", user);
    if (!checkConnected(log)) return false;
    if (authenticated_) return log.fail("Already authenticated.");
    const Ref<SshTransport> current = transport();
    // The prompts never set the session's own authenticated state (an Ssh still sends a password login after
    // them); an owner that counts them asks the transport, which knows whether the server said USERAUTH_SUCCESS.
    const bool ok = current->startKeyboardAuth(user, xml, params, log);
    userAuthBanner = current->authBanner();
    if (log.verbose() && !xml.empty()) log.LogData("xmlOut", xml);
    if (!ok) dropIfLost(params, log);
    return ok;
}

bool SshSession::continueKeyboardAuth(std::string_view responses, std::string& xml, SocketParams& params,
                                      LogBase& log) {
    xml.clear();
    if (!checkConnected(log)) return false;
    const Ref<SshTransport> current = transport();
    const bool ok = current->continueKeyboardAuth(responses, xml, params, log);
    if (!ok) dropIfLost(params, log);
    return ok;
}

bool SshSession::reKey(SocketParams& params, LogBase& log) {
    if (!checkConnected(log)) return false;
    const bool ok = transport()->reKey(params, log);
    if (!ok) dropIfLost(params, log);
    return ok;
}

}  // namespace vantrel
