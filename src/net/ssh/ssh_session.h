// The connect-and-authenticate unit that the Ssh, SshTunnel and SFtp types share: it owns the transport, checks the
// state before each login, keeps the results that the owners publish and drops a transport whose connection is lost.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/ssh/ssh_transport.h"

namespace vantrel {

class _clsTcp;
class _vnPublicKey;

/// The values of AuthFailReason.
namespace ssh_auth_fail {
inline constexpr int kNone = 0;
inline constexpr int kTransport = 1;
inline constexpr int kKeyUnusable = 2;
inline constexpr int kNoUsableMethod = 3;
inline constexpr int kProtocol = 4;
inline constexpr int kRefused = 5;
inline constexpr int kAlreadyAuthenticated = 6;
inline constexpr int kPasswordChange = 7;
}  // namespace ssh_auth_fail

/// Used under the owner's object lock. transport() may also be called from other threads.
class SshSession {
public:
    /// Copied into each new transport.
    SshSettings settings;

    /// Drops any earlier connection, strips a leading "sftp://" and connects. When the server closed the connection
    /// during the key exchange, one more connection is tried.
    [[nodiscard]] bool connect(std::string_view host, int port, _clsTcp& tcp, SocketParams& params, LogBase& log);
    /// SSH through SSH: `carrier` is connected to the target already.
    [[nodiscard]] bool connectOver(Ref<Socket2> carrier, std::string_view host, int port, SocketParams& params,
                                   LogBase& log);
    /// Closes at once, without a DISCONNECT. The session log stays readable.
    void disconnect(SocketParams& params, LogBase& log);

    /// Logs the five lines of a missing connection, or "No longer connected to the SSH server.".
    [[nodiscard]] bool checkConnected(LogBase& log);

    [[nodiscard]] bool authenticatePw(std::string_view user, std::string_view password, SocketParams& params,
                                      LogBase& log);
    /// The key must hold a private key.
    [[nodiscard]] bool authenticatePk(std::string_view user, const _vnPublicKey& key, SocketParams& params,
                                      LogBase& log);
    [[nodiscard]] bool authenticatePwPk(std::string_view user, std::string_view password, const _vnPublicKey& key,
                                        SocketParams& params, LogBase& log);
    /// Disconnects afterwards, unless the connection was lost.
    [[nodiscard]] bool getAuthMethods(std::string& methods, SocketParams& params, LogBase& log);
    [[nodiscard]] bool startKeyboardAuth(std::string_view user, std::string& xml, SocketParams& params, LogBase& log);
    [[nodiscard]] bool continueKeyboardAuth(std::string_view responses, std::string& xml, SocketParams& params,
                                            LogBase& log);
    [[nodiscard]] bool reKey(SocketParams& params, LogBase& log);

    /// After a failed operation: when `params` tell of a lost connection, keeps the disconnect code, reason and
    /// session log, and drops the transport.
    void dropIfLost(SocketParams& params, LogBase& log, bool logLoss = true);

    /// A counted reference, safe to use while another thread drops the session's own.
    Ref<SshTransport> transport() const;
    /// SoSndBuf, SoRcvBuf and TcpNoDelay set while connected reach the connection's socket at once. A size of 0, or
    /// TcpNoDelay turned off, leaves the socket as it is.
    void applySoSndBuf(int size, LogBase& log) const;
    void applySoRcvBuf(int size, LogBase& log) const;
    void applyTcpNoDelay(bool on) const;
    bool isConnected(LogBase& log) const;
    bool isAuthenticated() const { return authenticated_; }
    /// For an owner whose keyboard-interactive login counts as authentication (SFtp); Ssh's does not.
    void setAuthenticated(bool on) { authenticated_ = on; }

    int authFailReason = 0;
    bool passwordChangeRequested = false;
    std::string userAuthBanner;
    uint32_t disconnectCode = 0;
    std::string disconnectReason;
    /// The transport's log, kept when the transport is dropped.
    std::string sessionLog() const;
    /// Empties the kept log and the connected transport's.
    void clearSessionLog();
    /// The fingerprint and server line of the last connection.
    std::string hostKeyFingerprint;
    std::string serverIdentifier;

private:
    /// The socket under the connection; null when not connected.
    Ref<Socket2> carrierSocket() const;
    bool startTransport(LogBase& log);
    bool checkPrivateKey(const _vnPublicKey& key, LogBase& log);
    /// Connected and not yet authenticated; sets authFailReason otherwise.
    bool readyForLogin(LogBase& log);
    bool finishLogin(SshTransport& current, bool ok, SocketParams& params, LogBase& log);
    void dropTransport();

    mutable std::mutex mutex_;
    Ref<SshTransport> transport_;
    bool authenticated_ = false;
    std::string savedSessionLog_;
};

}  // namespace vantrel
