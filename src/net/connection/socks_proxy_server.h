// The server side of one SOCKS4 or SOCKS5 handshake. It opens no connection: the caller checks the login, reaches the
// destination and has the outcome sent.
#pragma once

#include "core/xstring.h"
#include "net/connection/socket2.h"
#include "net/connection/socks_wire.h"

namespace vantrel {

/// The order of calls: socksServerInit; rejectConnection if the login is wrong; proceedSocks5 if awaitsLoginVerdict;
/// sendFinalSocksResponse. Only CONNECT is served, to an IPv4 address or, in SOCKS5, a name.
class SocksProxyServer {
public:
    /// Each step waits for the client as long as the connection's idle timeout.
    SocksProxyServer(Socket2& client, SocketParams& params, LogBase& log)
        : wire_{client.getUnderlyingSocket(), client.idleTimeoutMs, params, log} {}

    /// Reads as far as the client can go without an answer from the caller.
    [[nodiscard]] bool socksServerInit();
    bool awaitsLoginVerdict() const { return state_ == State::loginReceived; }
    /// Accepts the login and reads the destination.
    [[nodiscard]] bool proceedSocks5();
    /// Refuses the login or the destination, whichever came last.
    bool rejectConnection();
    /// `connectFailReason` is that of the caller's own connect.
    [[nodiscard]] bool sendFinalSocksResponse(bool success, int connectFailReason);

    /// Cleared by a caller that requires a login.
    bool allowNoAuthentication = true;

    int version = socks::kVersion5;
    bool credentialsRequested = false;
    bool methodsRefused = false;
    std::string username;
    XBurnAfterUsing password;
    HostAndPort destination;

private:
    enum class State { nothing, loginReceived, requestReceived };

    bool receiveSocks4Request();
    std::optional<uint8_t> selectMethod(uint8_t methodCount);
    bool receiveLogin();
    bool receiveSocks5ConnectRequest();
    bool receiveSocks5Address(uint8_t addressType);
    bool sendReply(uint8_t status, std::string_view logTag, std::string_view failure);

    socks::Wire wire_;
    State state_ = State::nothing;
    /// Echoes the requested address. Its second byte is the status in both versions.
    DataBuffer reply_;
};

}  // namespace vantrel
