// Opens a tunnel through an HTTP proxy with CONNECT (RFC 9110 section 9.3.6).
#pragma once

#include "net/socket/vantrel_socket.h"

namespace vantrel {

struct HttpTunnelRequest {
    std::string_view host;
    int port = 0;
    /// TLS is going to run in the tunnel.
    bool tls = false;
    /// For each send and receive.
    uint32_t timeoutMs = 0;
};

/// Connects the socket to the settings' proxy, logs on with Basic or NTLM where that is needed, and succeeds on status
/// 200. The proxy's last header is left in `params`. After a failure the caller closes the socket.
[[nodiscard]] bool httpProxyConnect(VantrelSocket& socket, const HttpTunnelRequest& request, _clsTcp& settings,
                                    SocketParams& params, LogBase& log);

}  // namespace vantrel
