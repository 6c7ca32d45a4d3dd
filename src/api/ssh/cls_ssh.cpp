// Ssh: the object, its properties, connecting and authenticating.
#include "api/ssh/cls_ssh.h"

#include "api/ssh/cls_ssh_key.h"
#include "api/text/cls_secure_string.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_channel_stream.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

Ref<SshTransport> connectSshSession(SshSession& session, const Ref<SshTransport>& carrier, std::string_view hostname,
                                    int port, uint32_t carrierWaitMs, _clsTcp& tcp, SocketParams& sp, LogBase& log) {
    bool connected;
    if (carrier) {
        SshReadParams rp;
        rp.idleTimeoutMs = carrierWaitMs;
        rp.totalTimeoutMs = session.settings.idleTimeoutMs;
        const Ref<Socket2> through = openSshChannelConnection(*carrier, hostname, port, 32768, rp, sp, log);
        connected = through && session.connectOver(through, hostname, port, sp, log);
    } else {
        connected = session.connect(hostname, port, tcp, sp, log);
    }
    Ref<SshTransport> transport = session.transport();
    if (!connected || !transport) return nullptr;
    if (const Ref<Socket2> socket = transport->carrier()) {
        VantrelSocket& socketOptions = socket->getUnderlyingSocket();
        if (tcp.get_TcpNoDelay()) socketOptions.setTcpNoDelay(true, log);
        if (tcp.chosenRcvBuf() != 0) socketOptions.setSoRcvBuf(tcp.chosenRcvBuf(), log);
        if (tcp.chosenSndBuf() != 0) socketOptions.setSoSndBuf(tcp.chosenSndBuf(), log);
        socketOptions.logSocketOptions(log);
    }
    return transport;
}

ClsSsh::Call::Call(ClsSsh& ssh, std::string_view name, Header header) : MethodFrame(ssh, name, header) {
    if (const Ref<SshTransport> transport = ssh.session_.transport())
        log().LogData("SshVersion", transport->serverVersion());
}

ClsSsh::ClsSsh() {
    put_TcpNoDelay(true);
}

ClsSsh::~ClsSsh() {
    pool_.clear();
}

bool ClsSsh::checkConnected(LogBase& log) {
    return session_.checkConnected(log);
}

bool ClsSsh::Connect(std::string_view hostname, int port) {
    Call call(*this, "Connect_Ssh");
    ServerIdentifier.clear();
    if (call.log().verbose()) {
        call.log().LogDataLong("idleTimeoutMs", idleTimeoutMs_);
        call.log().LogDataLong("connectTimeoutMs", ConnectTimeoutMs);
    }
    const bool connected = connectWithRetries(nullptr, hostname, port == 0 ? 22 : port, call.params, call.log());
    if (connected) ServerIdentifier = session_.serverIdentifier;
    return call.finish(connected);
}

bool ClsSsh::ConnectThroughSsh(ClsSsh& ssh, std::string_view hostname, int port) {
    Call call(*this, "ConnectThroughSsh_Ssh");
    return call.finish(connectWithRetries(&ssh, hostname, port, call.params, call.log()));
}

bool ClsSsh::connectWithRetries(ClsSsh* carrier, std::string_view hostname, int port, SocketParams& sp, LogBase& log) {
    lostAfterIgnore_ = false;
    if (connectInner(carrier, hostname, port, sp, log)) return true;
    // A server that drops the connection on its first packet after compression was agreed gets one more try without.
    if (!EnableCompression || !lostAfterIgnore_ || sp.aborted) return false;
    EnableCompression = false;
    return connectInner(carrier, hostname, port, sp, log);
}

bool ClsSsh::connectInner(ClsSsh* carrier, std::string_view hostname, int port, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "connectInner");
    if (hostname.starts_with("sftp://")) hostname.remove_prefix(7);
    log.LogData("hostname", hostname);
    log.LogDataLong("port", port);
    pool_.detachTransport();
    ChannelOpenFailCode = 0;
    ChannelOpenFailReason.clear();
    bareLf_ = false;

    SshSettings& settings = session_.settings;
    settings.keepSessionLog = keepSessionLog_;
    settings.enableCompression = EnableCompression;
    settings.idleTimeoutMs = idleTimeoutMs_;
    settings.preferRsaHostKey = preferRsa_;
    settings.forceCipher = ForceCipher;
    settings.clientVersion = ClientIdentifier;
    settings.oldGexRequest = log.hasUncommonOption("KEX_DH_GEX_REQUEST_OLD");
    if (log.verbose()) log.LogDataBool("preferRsaHostKeyAlgorithm", preferRsa_);

    // An Ssh object that is not connected leaves the connection direct.
    const Ref<SshTransport> carrierTransport = carrier ? carrier->getSshTransport() : nullptr;
    const Ref<SshTransport> transport =
        connectSshSession(session_, carrierTransport, hostname, port, sshIdleWait(readTimeoutMs_), *this, sp, log);
    if (!transport) return false;
    EnableCompression = transport->settings.enableCompression;
    preferRsa_ = transport->settings.preferRsaHostKey;
    if (transport->stringPropContains("serverversion", "SSH-2.0-Cisco-1.")) {
        log.LogInfo("Cisco SSH server requires commands sent with bare-LF line endings (not CRLF line endings).");
        bareLf_ = true;
    }
    pool_.setTransport(transport);
    const bool sent = transport->sendIgnore({}, sp, log);
    if (!transport->isConnected(log)) {
        lostAfterIgnore_ = true;
        log.LogError("Lost connection after sending IGNORE.");
        ProgressMonitor progress;
        SocketParams lost(progress);
        lost.connectionClosed = true;
        session_.dropIfLost(lost, log, false);
        pool_.detachTransport();
        return false;
    }
    return sent;
}

void ClsSsh::Disconnect() {
    MethodFrame call(*this, "Disconnect");
    disconnect(call.log());
}

void ClsSsh::disconnect(LogBase& log) {
    LogContextExitor context(log, "disconnect");
    ProgressMonitor progress;
    SocketParams sp(progress);
    if (session_.transport()) session_.disconnect(sp, log);
    pool_.detachTransport();
}

bool ClsSsh::get_IsConnected() {
    LogNull log;
    return session_.isConnected(log);
}

bool ClsSsh::CheckConnection() {
    return get_IsConnected();
}

std::string ClsSsh::get_SessionLog() {
    return session_.sessionLog();
}

std::string ClsSsh::get_HostKeyFingerprint() {
    const Ref<SshTransport> transport = session_.transport();
    return transport ? transport->hostKeyFingerprint() : std::string();
}

void ClsSsh::put_HostKeyAlg(std::string_view value) {
    std::string upper(value);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    preferRsa_ = upper.find("RSA") != std::string::npos;
    if (const Ref<SshTransport> transport = session_.transport()) transport->settings.preferRsaHostKey = preferRsa_;
}

void ClsSsh::put_IdleTimeoutMs(int ms) {
    idleTimeoutMs_ = static_cast<uint32_t>(std::max(ms, 0));
    if (const Ref<SshTransport> transport = session_.transport()) transport->setIdleTimeoutMs(idleTimeoutMs_);
}

void ClsSsh::put_ReadTimeoutMs(int ms) {
    readTimeoutMs_ = static_cast<uint32_t>(std::max(ms, 0));
    if (const Ref<SshTransport> transport = session_.transport()) transport->settings.readTimeoutMs = readTimeoutMs_;
}

void ClsSsh::put_KeepSessionLog(bool on) {
    keepSessionLog_ = on;
    if (const Ref<SshTransport> transport = session_.transport()) transport->settings.keepSessionLog = on;
}

int ClsSsh::get_NumOpenChannels() {
    if (!session_.transport()) return 0;
    pool_.moveClosedChannels();
    return static_cast<int>(pool_.numOpenChannels());
}

void ClsSsh::put_SoSndBuf(int size) {
    MethodFrame call(*this, "SoSndBuf");
    _clsTcp::put_SoSndBuf(size);
    session_.applySoSndBuf(size, call.log());
}

void ClsSsh::put_SoRcvBuf(int size) {
    MethodFrame call(*this, "SoRcvBuf");
    _clsTcp::put_SoRcvBuf(size);
    session_.applySoRcvBuf(size, call.log());
}

void ClsSsh::put_TcpNoDelay(bool on) {
    _clsTcp::put_TcpNoDelay(on);
    session_.applyTcpNoDelay(on);
}

bool ClsSsh::SendIgnore() {
    Call call(*this, "SendIgnore");
    if (!checkConnected(call.log())) return false;
    return call.finish(session_.transport()->sendIgnore({}, call.params, call.log()));
}

int ClsSsh::GetChannelNumber(int index) {
    MethodFrame call(*this, "GetChannelNumber");
    if (!session_.transport() || index < 0) return -1;
    const ChannelCheckout channel = pool_.checkoutOpenChannelAt(static_cast<size_t>(index));
    return channel ? static_cast<int>(channel->clientChannelNum) : -1;
}

bool ClsSsh::GetChannelType(int index, std::string& out) {
    MethodFrame call(*this, "GetChannelType");
    out.clear();
    if (!session_.transport() || index < 0) return false;
    const ChannelCheckout channel = pool_.checkoutOpenChannelAt(static_cast<size_t>(index));
    if (channel) out = channel->channelType;
    return static_cast<bool>(channel);
}

bool ClsSsh::SendReqXonXoff(int, bool) {
    MethodFrame call(*this, "SendReqXonXoff");
    return call.finish(false);
}

bool ClsSsh::authenticatePw(std::string_view method, std::string_view login, std::string_view password) {
    Call call(*this, method);
    const bool success = session_.authenticatePw(login, password, call.params, call.log());
    if (!success && !session_.transport()) pool_.detachTransport();
    return call.finish(success);
}

bool ClsSsh::AuthenticatePw(std::string_view login, std::string_view password) {
    return authenticatePw("AuthenticatePw", login, password);
}

bool ClsSsh::AuthenticateSecPw(ClsSecureString& login, ClsSecureString& password) {
    const XBurnAfterUsing user = login.getSecStr();
    const XBurnAfterUsing secret = password.getSecStr();
    return authenticatePw("AuthenticateSecPw", user.getUtf8(), secret.getUtf8());
}

bool ClsSsh::authenticatePwPk(std::string_view method, std::string_view login, const std::string* password,
                              ClsSshKey& key) {
    Call call(*this, method);
    // A key object without a key copies as an empty key: the login reports it after the connection check.
    _vnPublicKey copy;
    LogNull quiet;
    (void)key.copyToKey(copy, quiet);
    const bool success = password ? session_.authenticatePwPk(login, *password, copy, call.params, call.log())
                                  : session_.authenticatePk(login, copy, call.params, call.log());
    if (!success && !session_.transport()) pool_.detachTransport();
    return call.finish(success);
}

bool ClsSsh::AuthenticatePk(std::string_view login, ClsSshKey& key) {
    return authenticatePwPk("AuthenticatePk", login, nullptr, key);
}

bool ClsSsh::AuthenticatePwPk(std::string_view login, std::string_view password, ClsSshKey& key) {
    const XBurnAfterUsing secret(password);
    return authenticatePwPk("AuthenticatePwPk", login, &secret.getUtf8(), key);
}

bool ClsSsh::AuthenticateSecPwPk(ClsSecureString& login, ClsSecureString& password, ClsSshKey& key) {
    const XBurnAfterUsing user = login.getSecStr();
    const XBurnAfterUsing secret = password.getSecStr();
    return authenticatePwPk("AuthenticateSecPwPk", user.getUtf8(), &secret.getUtf8(), key);
}

bool ClsSsh::GetAuthMethods(std::string& out) {
    Call call(*this, "GetAuthMethods");
    out.clear();
    const bool success = session_.getAuthMethods(out, call.params, call.log());
    pool_.detachTransport();
    return call.finish(success);
}

bool ClsSsh::StartKeyboardAuth(std::string_view login, std::string& xml) {
    Call call(*this, "StartKeyboardAuth");
    xml.clear();
    const bool success = session_.startKeyboardAuth(login, xml, call.params, call.log());
    if (!success && !session_.transport()) pool_.detachTransport();
    return call.finish(success);
}

bool ClsSsh::ContinueKeyboardAuth(std::string_view response, std::string& xml) {
    Call call(*this, "ContinueKeyboardAuth");
    xml.clear();
    const bool success = session_.continueKeyboardAuth(response, xml, call.params, call.log());
    if (!success && !session_.transport()) pool_.detachTransport();
    return call.finish(success);
}

bool ClsSsh::ReKey() {
    Call call(*this, "ReKey");
    const bool success = session_.reKey(call.params, call.log());
    if (!success && !session_.transport()) pool_.detachTransport();
    return call.finish(success);
}

}  // namespace vantrel
