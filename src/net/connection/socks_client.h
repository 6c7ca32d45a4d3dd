// The client side of SOCKS4 and SOCKS5 (RFC 1928, with the logins of RFC 1929).
#pragma once

#include "net/socket/vantrel_socket.h"

namespace vantrel {

// These connect the socket to the settings' proxy and have it connect on to the host. `timeoutMs` bounds each send and
// receive of the handshake.

/// Resolves the host here.
[[nodiscard]] bool socks4Connect(VantrelSocket& socket, std::string_view host, int port, uint32_t timeoutMs,
                                 const _clsTcp& settings, SocketParams& params, LogBase& log);
/// Leaves a name with dots for the proxy to resolve.
[[nodiscard]] bool socks5Connect(VantrelSocket& socket, std::string_view host, int port, uint32_t timeoutMs,
                                 const _clsTcp& settings, SocketParams& params, LogBase& log);

}  // namespace vantrel
