// SshTunnel: the listener thread, which accepts local clients, and the SOCKS server side of dynamic forwarding.
#include <thread>

#include "api/ssh/cls_ssh_tunnel.h"
#include "core/log_base.h"
#include "frame/method_frame.h"
#include "net/connection/socket2.h"
#include "net/connection/socks_proxy_server.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace vantrel {
namespace {

constexpr uint32_t kAcceptWaitMs = 100;
constexpr int kListenBacklog = 200;
/// The connect-failure code that the final SOCKS reply carries when the SSH connection is gone.
constexpr int kSshNotConnectedReason = 9;

}  // namespace

bool ClsSshTunnel::BeginAccepting(int listenPort) {
    MethodFrame call(*this, "BeginAccepting");
    LogBase& log = call.log();
    log.LogDataLong("listenPort", listenPort);
    log.LogDataLong("dynamicPortForwarding", DynamicPortForwarding ? 1 : 0);
    if (!DynamicPortForwarding) {
        LogContextExitor context(log, "StaticPortForwarding");
        log.LogDataLong("destPort", DestPort.load());
        log.LogData("destHostname", DestHostname);
    }
    listenPort_ = listenPort;
    bool refused = false;
    if (listenState_ != kIdle && listenState_ != kExited) {
        log.LogError("Background thread for listening is already running or starting.");
        return call.finish(false);
    }
    listenState_ = kIdle;
    if (!DynamicPortForwarding) {
        if (DestPort == 0) {
            log.LogError("Invalid static destination port.");
            refused = true;
        } else if (DestHostname.empty()) {
            log.LogError("Invalid static destination hostname or IP address.");
            refused = true;
        }
        if (refused)
            log.LogInfo(
                "The solution is to either turn on DynamicPortForwarding, or set a static destination host and "
                "port.");
    }
    if (!refused && !session_.isConnected(log)) {
        log.LogError("Not yet connected to the SSH tunnel.");
        refused = true;
    }
    if (refused) return call.finish(false);

    listenState_ = kStarting;
    listenerStop_ = false;
    {
        // The listener is given its address now, so that it never needs the object lock that this call holds.
        Ref<ClsSshTunnel> self(this);
        auto bindSettings = std::make_shared<_clsTcp>();
        bindSettings->PreferIpv6 = PreferIpv6;
        bindSettings->put_ClientIpAddress(ListenBindIpAddress);
        if (!startDetachedThread([self, bindSettings] { self->runListener(*bindSettings); })) {
            log.LogError("Failed to create the listen thread.");
            return listenStartFailed(call);
        }
    }
    sleepMs(1);
    for (int i = 0; i < 100 && listenState_ < kStarted; ++i) {
        sleepMs(100);
        if (call.progress().abortCheck(log)) {
            listenerStop_ = true;
            break;
        }
    }
    const auto exited = [&](std::string_view line) {
        log.LogError(line);
        log.LogData("listenThreadLog", acceptLog_.text());
        return listenStartFailed(call);
    };
    if (listenState_ == kExited) return exited("The listen thread already exited (1)");
    // Success needs the accepting state, which follows listening at once.
    for (int i = 0; i < 40 && (listenState_ < kAccepting || listenPort_ == 0); ++i) {
        if (listenState_ == kExited) return exited("The listen thread already exited (2)");
        sleepMs(50);
    }
    if (listenState_ == kExited) return exited("The listen thread already exited (3)");

    bool success = listenState_ == kAccepting && listenPort_ != 0;
    if (listenState_ != kAccepting) {
        log.LogError("Listen thread did not start.");
        listenerStop_ = true;
        log.LogDataLong("listenThreadState", listenState_.load());
        log.LogDataLong("listenPort", listenPort_.load());
    } else {
        log.LogInfo("Listen thread started.");
    }
    if (listenPort_ != 0) {
        log.LogDataLong("AllocatedListenPort", listenPort_.load());
    } else {
        log.LogInfo("Trouble allocating listen port?");
        success = false;
    }
    return call.finish(success);
}

bool ClsSshTunnel::listenStartFailed(MethodFrame& call) {
    call.log().LogError("Failed to start the background listen thread (2)");
    listenState_ = kIdle;
    listenerStop_ = true;
    return call.finish(false);
}

void ClsSshTunnel::runListener(_clsTcp& bindSettings) {
    listenState_ = kStarted;
    acceptLog_.reset("Listen thread started");
    LogBase& log = acceptLog_.log();
    if (acceptLog_.keep) log.setVerbose(true);
    const auto end = [&] {
        listenerStop_ = false;
        listenState_ = kExited;
    };
    auto listener = makeRef<Socket2>();
    log.LogDataLong("listenPort", listenPort_.load());
    listenSocketBound_ = false;

    ProgressMonitor progress;
    SocketParams sp(progress);
    // One attempt: a port that is taken ends the listener at once, rather than after waiting for it to come free.
    VantrelSocket& socket = listener->getUnderlyingSocket();
    const int port = listenPort_;
    const std::optional<int> bound = port == 0
                                         ? socket.listenOnPort(bindSettings, 0, kListenBacklog, sp, log)
                                         : socket.bindAndListenPortRange(bindSettings, port, port, kListenBacklog, log);
    listenSocketBound_ = bound.has_value();
    if (!bound) {
        log.LogError("bind-and-listen failed.");
        return end();
    }
    listenPort_ = *bound;
    listenState_ = kListening;
    if (listenerStop_) {
        log.LogInfo("Background listen thread stopping... (1)");
        return end();
    }
    LogNull quiet;
    while (!listenerStop_) {
        listenState_ = kAccepting;
        sp.initFlags();
        Ref<Socket2> accepted = listener->acceptNextConnectionHB(false, bindSettings, false, kAcceptWaitMs, sp, quiet);
        if (listenerStop_) {
            log.LogInfo("Background listen thread stopping... (3)");
            break;
        }
        if (!accepted) continue;
        log.LogInfo("Accepted new client connection.");
        accepted->getUnderlyingSocket().setKeepAlive(true);
        (void)startNewTunnel(std::move(accepted), DynamicPortForwarding, log);
    }
    if (listenerStop_ && listenState_ != kAccepting) log.LogInfo("Background listen thread stopping... (2)");
    end();
}

bool ClsSshTunnel::StopAccepting(bool waitForThread) {
    bool running;
    {
        MethodFrame call(*this, "StopAccepting");
        listenerStop_ = true;
        sleepMs(1);
        running = listenState_ != kIdle && listenState_ != kExited;
        call.log().LogInfo(running ? "Stopping listen thread..." : "Listen thread exited.");
        if (!waitForThread || !running) return call.finish(true);
    }
    for (int i = 0; i < 25 && listenState_ != kIdle && listenState_ != kExited; ++i) sleepMs(100);
    MethodFrame call(*this, "StopAccepting");
    if (listenState_ != kIdle && listenState_ != kExited) return call.fail("Listen thread did not stop.");
    return call.finish(true);
}

bool ClsSshTunnel::startNewTunnel(Ref<Socket2> socket, bool dynamic, LogBase& log) {
    LogContextExitor context(log, "startNewTunnel");
    if (!socket) return log.fail("No clientSock...");
    if (!startManagerThread(log)) {
        socket = nullptr;
        clearClients();
        return log.fail("Failed to start tunnels thread.");
    }
    const std::scoped_lock lock(newClientsMutex_);
    newClients_.push_back({std::move(socket), dynamic});
    return true;
}

bool ClsSshTunnel::socksHandshake(Socket2& client, std::string& destination, int& port, LogBase& log) {
    LogContextExitor context(log, "socksHandshake");
    destination.clear();
    port = 0;
    std::string requiredUser, requiredPassword;
    {
        const CritSecExitor lock(objectLock());
        requiredUser = InboundSocksUsername;
        requiredPassword = InboundSocksPassword;
    }
    const XBurnAfterUsing password(requiredPassword);
    std::fill(requiredPassword.begin(), requiredPassword.end(), '\0');
    ProgressMonitor progress;
    SocketParams sp(progress);
    client.idleTimeoutMs = idleTimeoutMs_.load();
    SocksProxyServer socks(client, sp, log);
    if (!password.isEmpty()) socks.allowNoAuthentication = false;
    if (!socks.socksServerInit()) {
        log.LogInfo("Client decided to disconnect...");
        return false;
    }
    log.LogDataLong("socksVersion", socks.version);
    log.LogData("socksDestIP", socks.destination.host);
    log.LogDataLong("socksDestPort", socks.destination.port);
    if (!socks.username.empty()) {
        log.LogData("socksLogin", socks.username);
        if (!socks.password.isEmpty()) log.LogData("socksPassword", "****");
    }
    if (!requiredUser.empty() && requiredUser != socks.username) {
        socks.rejectConnection();
        log.LogData("rejectedSocksUsername", requiredUser);
        return false;
    }
    // A SOCKS4 request carries no password: with one required, it is refused.
    if (socks.version == socks::kVersion4 && !password.isEmpty()) {
        socks.rejectConnection();
        log.LogError("A SOCKS4 client cannot give the required password.");
        return false;
    }
    if (socks.awaitsLoginVerdict()) {
        if (socks.password.getUtf8() != password.getUtf8()) {
            socks.rejectConnection();
            log.LogData("rejectedSocksPassword", "****");
            return false;
        }
        if (!socks.proceedSocks5()) return log.fail("Failed to proceed with SOCKS5 protocol (2)");
    }
    if (socks.version == socks::kVersion5 && socks.destination.host.empty())
        return log.fail("Invalid SOCKS proxy state to allow connection.");
    const bool connected = session_.isConnected(log);
    if (!socks.sendFinalSocksResponse(connected, connected ? 0 : kSshNotConnectedReason))
        return log.fail("Failed to send the final SOCKS response.");
    destination = socks.destination.host;
    port = socks.destination.port;
    return connected;
}

}  // namespace vantrel
