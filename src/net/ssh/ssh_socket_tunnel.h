// A connection (Socket2) that runs through an SSH server: it holds the SSH connection as its tunnel, and each connect
// opens a "direct-tcpip" channel of it to the destination.
#pragma once

#include <optional>
#include <string_view>

#include "core/ref_counted.h"

namespace vantrel {

class _clsTcp;
class _vnPublicKey;
class LogBase;
class Socket2;
class SshTransport;
struct SocketParams;

/// Connects a new SSH connection to the server and gives it to the connection as its tunnel.
[[nodiscard]] bool sshTunnel(Socket2& connection, std::string_view host, int port, _clsTcp& settings,
                             SocketParams& params, LogBase& log);
[[nodiscard]] bool sshAuthenticatePw(Socket2& connection, std::string_view login, std::string_view password,
                                     SocketParams& params, LogBase& log);
[[nodiscard]] bool sshAuthenticatePk(Socket2& connection, std::string_view login, const _vnPublicKey& key,
                                     SocketParams& params, LogBase& log);
/// Closes the channel of the last connect and keeps the tunnel.
[[nodiscard]] bool sshCloseChannel(Socket2& connection, SocketParams& params, LogBase& log);
/// Always true.
bool sshCloseTunnel(Socket2& connection, SocketParams& params, LogBase& log);
/// A connection that shares the tunnel, for another channel; null without a tunnel.
Ref<Socket2> cloneForNewSshChannel(Socket2& connection, LogBase& log);
/// Gives the connection the transport as its tunnel, without a channel.
void setSshTransport(Socket2& connection, Ref<SshTransport> transport);
/// The tunnel, or the connection of the channel that carries this one; null for neither.
Ref<SshTransport> getSshTransport(const Socket2& connection);

}  // namespace vantrel
