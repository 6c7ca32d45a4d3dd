// SshTunnel: local port forwarding through an SSH server, to a fixed destination or to one that each client names by
// SOCKS4 or SOCKS5. A listener thread accepts the clients, a manager thread moves their bytes over the SSH connection
// and each client has a thread that moves them to and from its socket.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logger.h"
#include "core/ref_counted.h"
#include "frame/cls_base.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_channel.h"
#include "net/ssh/ssh_session.h"
#include "net/tls/cls_tls.h"

namespace vantrel {

class ClsSecureString;
class MethodFrame;
class ClsSsh;
class ClsSshKey;
class Socket2;
class TunnelClientEnd;

/// A log of one of the tunnel's threads: it keeps its text only when asked, and may append to a file.
class TunnelThreadLog {
public:
    LogBase& log() { return logger_; }
    std::string text() const { return keep ? logger_.getText() : std::string(); }
    /// Starts again with one line.
    void reset(std::string_view firstLine);
    void setPath(std::string_view path) { logger_.setDebugLogFilePath(path); }
    std::string path() const { return logger_.getDebugLogFilePath(); }

    std::atomic<bool> keep = false;

private:
    _vnLogger logger_;
};

/// An accepted connection that waits for the manager.
struct TunnelClientNew {
    Ref<Socket2> socket;
    bool dynamic = false;
    /// Set once a dynamic client has named its destination.
    std::string destination;
    int port = 0;
};

class ClsSshTunnel final : public ClsBase, public _clsTls, public SshChannelMessageHandler {
public:
    /// Its tunnel and its clients are closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    ClsSshTunnel();
    ~ClsSshTunnel() override;

    bool Connect(std::string_view hostname, int port);
    bool ConnectThroughSsh(ClsSsh& ssh, std::string_view hostname, int port);
    bool IsSshConnected();
    bool AuthenticatePw(std::string_view login, std::string_view password);
    bool AuthenticateSecPw(ClsSecureString& login, ClsSecureString& password);
    bool AuthenticatePk(std::string_view login, ClsSshKey& key);
    bool AuthenticatePwPk(std::string_view login, std::string_view password, ClsSshKey& key);
    bool AuthenticateSecPwPk(ClsSecureString& login, ClsSecureString& password, ClsSshKey& key);
    bool StartKeyboardAuth(std::string_view login, std::string& xml);
    bool ContinueKeyboardAuth(std::string_view response, std::string& xml);

    bool BeginAccepting(int listenPort);
    bool StopAccepting(bool waitForThread);
    bool CloseTunnel(bool waitForThreads);
    bool DisconnectAllClients(bool waitForThreads);
    bool GetCurrentState(std::string& xml);

    std::string get_AcceptLog() const { return acceptLog_.text(); }
    void put_AcceptLog(std::string_view text) { acceptLog_.reset(text); }
    std::string get_AcceptLogPath() const { return acceptLog_.path(); }
    void put_AcceptLogPath(std::string_view path) { acceptLog_.setPath(path); }
    bool get_KeepAcceptLog() const { return acceptLog_.keep; }
    void put_KeepAcceptLog(bool on) { acceptLog_.keep = on; }
    std::string get_TunnelLog() const { return tunnelLog_.text(); }
    void put_TunnelLog(std::string_view text) { tunnelLog_.reset(text); }
    std::string get_TunnelLogPath() const { return tunnelLog_.path(); }
    void put_TunnelLogPath(std::string_view path) { tunnelLog_.setPath(path); }
    bool get_KeepTunnelLog() const { return tunnelLog_.keep; }
    void put_KeepTunnelLog(bool on) { tunnelLog_.keep = on; }
    int get_IdleTimeoutMs() const { return static_cast<int>(idleTimeoutMs_.load()); }
    void put_IdleTimeoutMs(int ms) { idleTimeoutMs_ = static_cast<uint32_t>(std::max(ms, 0)); }
    bool get_IsAccepting() const { return listenState_ == kAccepting; }
    int get_ListenPort() const { return listenPort_; }

    /// The channel messages of the tunnel's channels, filed by the read loop on the manager thread.
    void handleChannelMessage(SshReadParams& readParams, SshChannel& channel, LogBase& log) override;

    std::string DestHostname;
    std::atomic<int> DestPort = 0;
    std::atomic<bool> DynamicPortForwarding = false;
    std::string InboundSocksUsername;
    std::string InboundSocksPassword;
    std::string ListenBindIpAddress;
    std::string OutboundBindIpAddress;
    std::atomic<int> OutboundBindPort = 0;
    std::string HostKeyFingerprint;

    static constexpr uint32_t kIdle = 0, kStarting = 1, kStarted = 2, kListening = 3, kAccepting = 4, kExited = 99;

private:
    bool connectInner(ClsSsh* carrier, std::string_view hostname, int port, SocketParams& sp, LogBase& log);
    bool checkReadyForLogin(LogBase& log);
    void afterFailedLogin(SocketParams& sp, LogBase& log);
    bool authenticatePw(std::string_view login, std::string_view password, SocketParams& sp, LogBase& log);
    /// Without a password when `password` is null.
    bool authenticatePwPk(std::string_view login, const std::string* password, ClsSshKey& key, SocketParams& sp,
                          LogBase& log);

    // The listener (cls_ssh_tunnel_listen.cpp).
    /// `bindSettings` hold the listening address; the outgoing connection's settings stay as they are.
    void runListener(_clsTcp& bindSettings);
    bool listenStartFailed(MethodFrame& call);
    bool startNewTunnel(Ref<Socket2> socket, bool dynamic, LogBase& log);
    bool socksHandshake(Socket2& client, std::string& destination, int& port, LogBase& log);

    // The manager and the clients (cls_ssh_tunnel_manager.cpp).
    bool startManagerThread(LogBase& log);
    void runManager();
    /// Each step of the manager first checks its connection; without one, the clients stop.
    bool managerHasTransport(LogBase& log);
    bool checkNewClients(bool& activity, LogBase& log);
    void startNewClient(TunnelClientNew& client, LogBase& log);
    bool checkIncomingFromServer(bool& activity, LogBase& log);
    bool checkOutgoingToServer(bool& activity, LogBase& log);
    void removeDisconnectedClients(LogBase& log);
    void disposeChannelClient(uint32_t channelNum, LogBase& log);
    void stopAllClients(bool wait, LogBase& log);
    void stopClientsAndTransport();
    void clearClients();
    SshReadParams managerReadParams() const;

    SshSession session_;
    Ref<SshTransport> managerTransport_;
    std::mutex newClientsMutex_;
    std::vector<TunnelClientNew> newClients_;
    std::mutex clientsMutex_;
    std::vector<std::shared_ptr<TunnelClientEnd>> clients_;
    std::string authBanner_;

    std::atomic<uint32_t> idleTimeoutMs_ = 30000;
    TunnelThreadLog acceptLog_;
    TunnelThreadLog tunnelLog_;
    std::atomic<uint64_t> receivedBytes_ = 0;
    std::atomic<uint64_t> sentBytes_ = 0;

    std::atomic<bool> managerRunning_ = false;
    std::atomic<bool> managerStop_ = false;
    std::atomic<bool> listenSocketBound_ = false;
    std::atomic<bool> listenerStop_ = false;
    std::atomic<uint32_t> listenState_ = kIdle;
    std::atomic<int> listenPort_ = 0;
};

}  // namespace vantrel
