// MailMan through SSH: one tunnel carries both the SMTP and the POP3 connection.
#include "api/mail/cls_mail_man.h"
#include "api/net/cls_socket.h"
#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_key.h"
#include "core/log_base.h"
#include "crypto/keys/public_key.h"
#include "net/socket/socket_params.h"
#include "net/ssh/ssh_transport.h"

namespace vantrel {

bool ClsMailMan::SshOpenTunnel(Text sshHostname, int sshPort) {
    MethodFrame call(*this, "SshOpenTunnel");
    SocketParams params(call.progress());
    if (!smtp_.sshOpenTunnel(sshHostname, sshPort, *this, params, call.log())) {
        ConnectFailReason = params.connectFailReason;
        return call.finish(false);
    }
    const Ref<SshTransport> transport = smtp_.getSshTransport();
    if (!transport) return call.finish(false);
    pop3_.useSshTransport(transport);
    return call.finish(true);
}

bool ClsMailMan::SshAuthenticatePw(Text sshLogin, Text sshPassword) {
    const XBurnAfterUsing password(sshPassword);
    MethodFrame call(*this, "SshAuthenticatePw");
    SocketParams params(call.progress());
    if (smtp_.hasSshTunnel()) {
        return call.finish(smtp_.sshAuthenticatePw(sshLogin, password.getUtf8(), params, call.log()));
    }
    return call.finish(pop3_.sshAuthenticatePw(sshLogin, password.getUtf8(), params, call.log()));
}

bool ClsMailMan::SshAuthenticatePk(Text sshLogin, ClsSshKey& privateKey) {
    MethodFrame call(*this, "SshAuthenticatePk");
    SocketParams params(call.progress());
    _vnPublicKey key;
    if (!privateKey.copyToKey(key, call.log())) return call.finish(false);
    if (smtp_.hasSshTunnel()) return call.finish(smtp_.sshAuthenticatePk(sshLogin, key, params, call.log()));
    return call.finish(pop3_.sshAuthenticatePk(sshLogin, key, params, call.log()));
}

bool ClsMailMan::SshCloseTunnel() {
    MethodFrame call(*this, "SshCloseTunnel");
    SocketParams params(call.progress());
    (void)smtp_.sshCloseTunnel(params, call.log());
    (void)pop3_.sshCloseTunnel(params, call.log());
    return call.finish(true);
}

bool ClsMailMan::UseSsh(ClsSsh& ssh) {
    MethodFrame call(*this, "UseSsh");
    const Ref<SshTransport> transport = ssh.getSshTransport();
    if (!transport) return call.fail("No SSH transport exists (the SSH object was not connected to an SSH server).");
    smtp_.useSshTransport(transport);
    pop3_.useSshTransport(transport);
    ssh.put_StderrToStdout(false);
    return call.finish(true);
}

bool ClsMailMan::UseSshChannel(ClsSocket& socket) {
    MethodFrame call(*this, "UseSshChannel");
    const Ref<SshTransport> transport = socket.getSshTransport(call.log());
    if (!transport) return call.fail("No SSH tunnel established in the passed-in socket.");
    smtp_.useSshTransport(transport);
    pop3_.useSshTransport(transport);
    return call.finish(true);
}

}  // namespace vantrel
