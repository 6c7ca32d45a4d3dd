// Carrying the SMTP and POP3 connections through an SSH tunnel. The connection object holds the tunnel; each connect
// opens a new channel of it, each close closes only that channel, and the tunnel lasts until it is closed itself.
#include "core/log_base.h"
#include "mail/smtp_pop3/pop3.h"
#include "mail/smtp_pop3/smtp_conn.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_socket_tunnel.h"
#include "net/ssh/ssh_transport.h"
#include "net/tls/cls_tls.h"

namespace vantrel {

bool SmtpConnImpl::sshOpenTunnel(std::string_view sshHost, int sshPort, _clsTls& settings, SocketParams& params,
                                 LogBase& log) {
    LogContextExitor context(log, "smtpSshTunnel");
    if (connection_) {
        closeSmtpConnection();
        if (connection_) (void)vantrel::sshCloseTunnel(*connection_, params, log);
        connection_ = nullptr;
    }
    auto tunnel = makeRef<Socket2>();
    tunnel->idleTimeoutMs = readTimeoutMs;
    if (!vantrel::sshTunnel(*tunnel, sshHost, sshPort, settings, params, log)) return false;
    connection_ = std::move(tunnel);
    viaSsh_ = true;
    return true;
}

bool SmtpConnImpl::sshAuthenticatePw(std::string_view login, std::string_view password, SocketParams& params,
                                     LogBase& log) {
    return hasSshTunnel() && vantrel::sshAuthenticatePw(*connection_, login, password, params, log);
}

bool SmtpConnImpl::sshAuthenticatePk(std::string_view login, const _vnPublicKey& key, SocketParams& params,
                                     LogBase& log) {
    return hasSshTunnel() && vantrel::sshAuthenticatePk(*connection_, login, key, params, log);
}

bool SmtpConnImpl::sshCloseTunnel(SocketParams& params, LogBase& log) {
    viaSsh_ = false;
    if (!connection_) {
        if (log.verbose()) log.LogInfo("No SMTP socket connection exists (no SSH tunnel to be closed).");
        return true;
    }
    closeSmtpConnection();
    if (connection_) (void)vantrel::sshCloseTunnel(*connection_, params, log);
    connection_ = nullptr;
    return true;
}

Ref<SshTransport> SmtpConnImpl::getSshTransport() const {
    return connection_ ? vantrel::getSshTransport(*connection_) : nullptr;
}

void SmtpConnImpl::useSshTransport(Ref<SshTransport> transport) {
    closeSmtpConnection();
    connection_ = makeRef<Socket2>();
    connection_->idleTimeoutMs = readTimeoutMs;
    vantrel::setSshTransport(*connection_, std::move(transport));
    viaSsh_ = true;
}

void Pop3::useSshTransport(Ref<SshTransport> transport) {
    LogNull quiet;
    (void)closePopConnection(nullptr, quiet);
    connection_ = makeRef<Socket2>();
    connection_->idleTimeoutMs = readTimeoutMs;
    vantrel::setSshTransport(*connection_, std::move(transport));
    viaSsh_ = true;
}

bool Pop3::sshAuthenticatePw(std::string_view login, std::string_view password, SocketParams& params, LogBase& log) {
    return hasSshTunnel() && vantrel::sshAuthenticatePw(*connection_, login, password, params, log);
}

bool Pop3::sshAuthenticatePk(std::string_view login, const _vnPublicKey& key, SocketParams& params, LogBase& log) {
    return hasSshTunnel() && vantrel::sshAuthenticatePk(*connection_, login, key, params, log);
}

bool Pop3::sshCloseTunnel(SocketParams& params, LogBase& log) {
    viaSsh_ = false;
    if (!connection_) {
        if (log.verbose()) log.LogInfo("No POP3 socket connection exists (no SSH tunnel to be closed).");
        return true;
    }
    (void)vantrel::sshCloseTunnel(*connection_, params, log);
    connection_ = nullptr;
    forgetSession();
    return true;
}

}  // namespace vantrel
