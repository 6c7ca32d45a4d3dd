#include "api/json/json_members.h"
#include "api/net/connection_members.h"
#include "api/runtime/task_members.h"
#include "api/ssh/cls_ssh.h"
#include "api/ssh/cls_ssh_tunnel.h"
#include "api/ssh/cls_ssh_key.h"
#include "api/text/cls_secure_string.h"
#include "frame/binding.h"
#include "frame/common_members.h"

namespace vantrel {

const PythonType sshTunnelType = type<ClsSshTunnel>("SshTunnel", "Forwards local TCP clients through an SSH server, to a fixed destination or to one that each names by SOCKS.", {
    logMembers(), optionMembers(), abortMembers(), lastJsonDataMembers(), taskCallerMembers<ClsSshTunnel>(),
    socksMembers(), httpProxyMembers(), socketBufferMembers(),
}, {
    tcpNoDelayMember(),
    connectTimeoutMsMember(),
    preferIpv6Member(),

    action<&ClsSshTunnel::Connect>("Connect(hostname, port)", "Connects the tunnel's SSH connection; port 0 means 22."),
    action<&ClsSshTunnel::ConnectThroughSsh>("ConnectThroughSsh(ssh, hostname, port)", "Connects through a channel of a connected Ssh object."),
    query<&ClsSshTunnel::IsSshConnected>("IsSshConnected()", "Whether the SSH connection is alive."),
    action<&ClsSshTunnel::AuthenticatePw>("AuthenticatePw(login, password)", "Logs in with a password."),
    action<&ClsSshTunnel::AuthenticateSecPw>("AuthenticateSecPw(login, password)", "Logs in with a password held in SecureString objects."),
    action<&ClsSshTunnel::AuthenticatePk>("AuthenticatePk(login, privateKey)", "Logs in with the private key of an SshKey."),
    action<&ClsSshTunnel::AuthenticatePwPk>("AuthenticatePwPk(login, password, privateKey)", "Logs in with a key and a password, for a server that asks for both."),
    action<&ClsSshTunnel::AuthenticateSecPwPk>("AuthenticateSecPwPk(login, password, privateKey)", "As AuthenticatePwPk, with SecureString objects."),
    action<&ClsSshTunnel::StartKeyboardAuth>("StartKeyboardAuth(login)", "Starts a keyboard-interactive login, and gives the server's prompts as XML."),
    action<&ClsSshTunnel::ContinueKeyboardAuth>("ContinueKeyboardAuth(response)", "Answers the prompts, and gives the next ones or the result as XML."),
    action<&ClsSshTunnel::BeginAccepting>("BeginAccepting(listenPort)", "Listens for local clients on a port (0: the system chooses) on a thread of its own."),
    action<&ClsSshTunnel::StopAccepting>("StopAccepting(waitForThread)", "Stops listening; the forwarded connections go on."),
    action<&ClsSshTunnel::CloseTunnel>("CloseTunnel(waitForThreads)", "Ends every forwarded connection and the manager thread; the SSH connection stays."),
    action<&ClsSshTunnel::DisconnectAllClients>("DisconnectAllClients(waitForThreads)", "Ends every forwarded connection."),
    action<&ClsSshTunnel::GetCurrentState>("GetCurrentState()", "The state of the manager, the channels and the clients, as XML."),

    property<&ClsSshTunnel::get_AcceptLog, &ClsSshTunnel::put_AcceptLog>("AcceptLog", "The listener's log, kept with KeepAcceptLog. Setting it starts it again.").withoutLock(),
    property<&ClsSshTunnel::get_AcceptLogPath, &ClsSshTunnel::put_AcceptLogPath>("AcceptLogPath", "A file that the listener's log is appended to.").withoutLock(),
    property<&ClsSshTunnel::get_KeepAcceptLog, &ClsSshTunnel::put_KeepAcceptLog>("KeepAcceptLog", "Whether the listener's log is kept in AcceptLog.").withoutLock(),
    property<&ClsSshTunnel::get_TunnelLog, &ClsSshTunnel::put_TunnelLog>("TunnelLog", "The manager's log, kept with KeepTunnelLog. Setting it starts it again.").withoutLock(),
    property<&ClsSshTunnel::get_TunnelLogPath, &ClsSshTunnel::put_TunnelLogPath>("TunnelLogPath", "A file that the manager's log is appended to.").withoutLock(),
    property<&ClsSshTunnel::get_KeepTunnelLog, &ClsSshTunnel::put_KeepTunnelLog>("KeepTunnelLog", "Whether the manager's log is kept in TunnelLog.").withoutLock(),
    field<&ClsSshTunnel::DestHostname>("DestHostname", "The destination of every client, without DynamicPortForwarding."),
    field<&ClsSshTunnel::DestPort>("DestPort", "The port of that destination.").withoutLock(),
    field<&ClsSshTunnel::DynamicPortForwarding>("DynamicPortForwarding", "Whether each client names its destination by SOCKS4 or SOCKS5.").withoutLock(),
    field<&ClsSshTunnel::InboundSocksUsername>("InboundSocksUsername", "The user name that SOCKS clients must give; empty for any."),
    field<&ClsSshTunnel::InboundSocksPassword>("InboundSocksPassword", "The password that SOCKS clients must give; empty for none."),
    field<&ClsSshTunnel::ListenBindIpAddress>("ListenBindIpAddress", "The local address to listen on; empty for all."),
    field<&ClsSshTunnel::OutboundBindIpAddress>("OutboundBindIpAddress", "Kept; no connection uses it."),
    field<&ClsSshTunnel::OutboundBindPort>("OutboundBindPort", "Kept; no connection uses it.").withoutLock(),
    readOnlyField<&ClsSshTunnel::HostKeyFingerprint>("HostKeyFingerprint", "The fingerprint of the server's host key."),
    property<&ClsSshTunnel::get_IdleTimeoutMs, &ClsSshTunnel::put_IdleTimeoutMs>("IdleTimeoutMs", "The longest wait for the server and for a SOCKS client.").withoutLock(),
    property<&ClsSshTunnel::get_IsAccepting>("IsAccepting", "Whether the listener is accepting clients.").withoutLock(),
    property<&ClsSshTunnel::get_ListenPort>("ListenPort", "The port being listened on.").withoutLock(),
});

}  // namespace vantrel
