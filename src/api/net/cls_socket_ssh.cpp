// Socket: carrying the connection through an SSH server. A tunnel is an SSH connection held by the connection with
// no channel yet; each Connect then opens a channel of it to the destination, and Close closes only that channel.
#include "api/net/cls_socket.h"

#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "core/log_base.h"
#include "core/reset_to_false.h"
#include "net/socket/vantrel_socket.h"
#include "net/ssh/ssh_socket_tunnel.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

bool ClsSocket::keepsSshTunnel() const {
    return connection_ && connection_->hasTunnel();
}

bool ClsSocket::SshOpenTunnel(std::string_view sshHostname, int sshPort) {
    Call call(*this, "SshOpenTunnel");
    if (isInUse()) {
        LastMethodFailed = true;
        return call.fail("Another call of this object is under way.");
    }
    return call.finish(sshOpenTunnel(sshHostname, sshPort, call.params, call.log()));
}

bool ClsSocket::sshOpenTunnel(std::string_view sshHostname, int sshPort, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sshOpenTunnel");
    ConnectFailReason = 0;
    LastMethodFailed = false;
    log.LogData("sshHostname", sshHostname);
    log.LogDataLong("port", sshPort);
    if (!checkRecreate(log)) {
        LastMethodFailed = true;
        return false;
    }
    const ResetToFalse guard(connecting_);
    const Ref<Socket2> connection = connection_;
    connection->idleTimeoutMs = maxReadIdleMs_.load();
    const bool opened = vantrel::sshTunnel(*connection, sshHostname, sshPort, *this, params, log);
    const Ref<SshTransport> transport = opened ? vantrel::getSshTransport(*connection) : nullptr;
    if (const Ref<Socket2> carrier = transport ? transport->carrier() : nullptr) {
        // The tunnel's own socket takes the options that this object's connections would have.
        VantrelSocket& socket = carrier->getUnderlyingSocket();
        if (get_TcpNoDelay()) socket.setTcpNoDelay(true, log);
        if (keepAlive_) socket.setKeepAlive(true);
        if (chosenSndBuf() != 0) socket.setSoSndBuf(chosenSndBuf(), log);
        if (chosenRcvBuf() != 0) socket.setSoRcvBuf(chosenRcvBuf(), log);
        socket.logSocketOptions(log);
    }
    if (!opened) {
        ConnectFailReason = params.connectFailReason;
        LastMethodFailed = true;
        setConnection(nullptr);
    }
    return opened;
}

bool ClsSocket::SshAuthenticatePw(std::string_view sshLogin, std::string_view sshPassword) {
    const XBurnAfterUsing password(sshPassword);
    Call call(*this, "SshAuthenticatePw");
    LastMethodFailed = false;
    if (!checkConnection(SendFailReason, call.log())) return finishMethod(call, false);
    const ResetToFalse reading(reading_), writing(writing_);
    return finishMethod(
        call, vantrel::sshAuthenticatePw(*connection_, sshLogin, password.getUtf8(), call.params, call.log()));
}

bool ClsSocket::SshAuthenticatePk(std::string_view sshLogin, ClsSshKey& privateKey) {
    Call call(*this, "SshAuthenticatePk");
    LastMethodFailed = false;
    if (!checkConnection(SendFailReason, call.log())) return finishMethod(call, false);
    _vnPublicKey key;
    if (!privateKey.copyToKey(key, call.log())) return finishMethod(call, false);
    const ResetToFalse reading(reading_), writing(writing_);
    return finishMethod(call, vantrel::sshAuthenticatePk(*connection_, sshLogin, key, call.params, call.log()));
}

bool ClsSocket::SshCloseTunnel() {
    Call call(*this, "SshCloseTunnel");
    if (!checkConnection(SendFailReason, call.log())) return finishMethod(call, false);
    return finishMethod(call, vantrel::sshCloseTunnel(*connection_, call.params, call.log()));
}

Ref<ClsSocket> ClsSocket::SshOpenChannel(std::string_view hostname, int port, bool ssl, uint32_t maxWaitMs) {
    Call call(*this, "SshOpenChannel");
    LastMethodFailed = false;
    ConnectFailReason = 0;
    Ref<ClsSocket> channel = clsSocketSshOpenChannel(hostname, port, ssl, maxWaitMs, call.params, call.log());
    if (!channel) LastMethodFailed = true;
    return call.finish(std::move(channel));
}

Ref<ClsSocket> ClsSocket::clsSocketSshOpenChannel(std::string_view hostname, int port, bool tls, uint32_t maxWaitMs,
                                                  SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "clsSocketSshOpenChannel");
    if (!connection_) return log.fail("No SSH tunnel for creating a new channel.");
    if (!vantrel::getSshTransport(*connection_)) return log.fail("Must be an SSH tunnel to create an SSH channel.");
    auto channel = makeRef<ClsSocket>();
    channel->copySettings(*this);
    {
        LogContextExitor dup(log, "dupForSshChannel");
        Ref<Socket2> clone = vantrel::cloneForNewSshChannel(*connection_, log);
        if (!clone) return nullptr;
        channel->setConnection(std::move(clone));
    }
    if (!channel->clsSocketConnect(hostname, port, tls, maxWaitMs, params, log)) return nullptr;
    return channel;
}

bool ClsSocket::UseSsh(ClsSsh& ssh) {
    Call call(*this, "UseSsh");
    const Ref<SshTransport> transport = ssh.getSshTransport();
    if (!transport) return call.fail("No SSH transport exists (the SSH object was not connected to an SSH server).");
    if (!connection_) {
        setConnection(makeRef<Socket2>());
        applySettings(call.log());
    }
    vantrel::setSshTransport(*connection_, transport);
    ssh.put_StderrToStdout(false);
    return call.finish(true);
}

Ref<SshTransport> ClsSocket::getSshTransport(LogBase& log) {
    const CritSecExitor lock(objectLock());
    LogContextExitor context(log, "getSshTransport");
    return connection_ ? vantrel::getSshTransport(*connection_) : nullptr;
}

}  // namespace vantrel
