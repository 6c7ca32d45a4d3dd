// SshTunnel: the manager thread, which moves the bytes of every forwarded connection over the SSH connection, the
// clients' own threads, and the state report.
#include <algorithm>
#include <thread>

#include "api/ssh/cls_ssh_tunnel.h"
#include "core/log_base.h"
#include "crypto/keys/ssh_message.h"
#include "frame/method_frame.h"
#include "net/connection/socket2.h"
#include "net/ssh/ssh_channel_layer.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_transport.h"
#include "net/ssh/ssh_tunnel_client.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace vantrel {
namespace {

/// What one pass moves into a channel for one client.
constexpr size_t kSendStep = 128 * 1024;
/// How many messages one pass reads from the server at most, so that sending gets its turn.
constexpr int kReadsPerPass = 256;
constexpr uint32_t kIdleWaitMs = 1;

}  // namespace

void ClsSshTunnel::clearClients() {
    std::vector<std::shared_ptr<TunnelClientEnd>> clients;
    {
        const std::scoped_lock lock(clientsMutex_);
        clients.swap(clients_);
    }
    for (const auto& client : clients) client->stopRequested = true;
    const std::scoped_lock lock(newClientsMutex_);
    newClients_.clear();
}

SshReadParams ClsSshTunnel::managerReadParams() const {
    SshReadParams rp;
    rp.handlerMode = true;
    rp.handler = const_cast<ClsSshTunnel*>(this);
    rp.channelNum = kAnySshChannel;
    rp.totalTimeoutMs = idleTimeoutMs_;
    rp.idleTimeoutMs = 0;
    return rp;
}

bool ClsSshTunnel::startManagerThread(LogBase& log) {
    // The listener and a connect may both ask; one of them starts the thread.
    bool running = false;
    if (!managerRunning_.compare_exchange_strong(running, true)) return true;
    log.LogInfo("Starting tunnel manager thread...");
    managerStop_ = false;
    Ref<ClsSshTunnel> self(this);
    if (!startDetachedThread([self] { self->runManager(); })) {
        log.LogError("Failed to start tunnel thread.");
        managerRunning_ = false;
        managerStop_ = true;
        return false;
    }
    log.LogInfo("Tunnel manager thread started.");
    return true;
}

void ClsSshTunnel::runManager() {
    managerTransport_ = session_.transport();
    if (!managerTransport_) {
        managerRunning_ = false;
        return;
    }
    tunnelLog_.reset("SSH tunnel thread started");
    LogBase& log = tunnelLog_.log();
    receivedBytes_ = sentBytes_ = 0;
    const auto end = [&](bool dropClients) {
        managerTransport_ = nullptr;
        if (dropClients) clearClients();
        managerRunning_ = false;
    };
    bool moved = true;
    while (!managerStop_) {
        if (!moved) {
            // Nothing moved: wait a moment, or less when the server sends.
            ProgressMonitor progress;
            SocketParams sp(progress);
            LogNull quiet;
            const Ref<Socket2> carrier = managerTransport_->carrier();
            if (carrier && !managerTransport_->hasBufferedInput()) {
                (void)carrier->waitReadable(kIdleWaitMs, sp, quiet);
            } else if (!carrier) {
                sleepMs(kIdleWaitMs);
            }
        }
        bool fromClients = false, fromServer = false, toServer = false;
        if (!checkNewClients(fromClients, log)) return end(false);
        if (!checkIncomingFromServer(fromServer, log)) return end(true);
        removeDisconnectedClients(log);
        if (!checkOutgoingToServer(toServer, log)) return end(true);
        removeDisconnectedClients(log);
        moved = fromClients || fromServer || toServer;
    }
    managerTransport_ = nullptr;
    clearClients();
    log.LogInfo("closed all client connections.");
    log.LogInfo("exiting tunnel manager thread...");
    managerRunning_ = false;
}

void ClsSshTunnel::stopClientsAndTransport() {
    {
        const std::scoped_lock lock(clientsMutex_);
        for (const auto& client : clients_) client->stopRequested = true;
    }
    clearClients();
    managerTransport_ = nullptr;
}

bool ClsSshTunnel::managerHasTransport(LogBase& log) {
    if (managerTransport_) return true;
    log.LogError("Internal error: No SSH server connection.");
    stopClientsAndTransport();
    return false;
}

bool ClsSshTunnel::checkNewClients(bool& activity, LogBase& log) {
    LogContextExitor context(log, "checkNewClients");
    if (!managerHasTransport(log)) return false;
    std::vector<TunnelClientNew> arrived;
    {
        const std::scoped_lock lock(newClientsMutex_);
        arrived.swap(newClients_);
    }
    for (TunnelClientNew& client : arrived) {
        activity = true;
        startNewClient(client, log);
    }
    return true;
}

void ClsSshTunnel::startNewClient(TunnelClientNew& client, LogBase& log) {
    LogContextExitor context(log, "startNewClient");
    if (!managerTransport_) return log.LogError("No connection to SSH server..");
    if (!client.socket) return log.LogError("No client socket.");
    if (client.dynamic) {
        // The SOCKS exchange waits for the client, so it runs beside the manager: a silent client stalls nobody.
        Ref<ClsSshTunnel> self(this);
        auto socket = std::move(client.socket);
        const bool started = startDetachedThread([self, socket] {
            // The manager owns the nesting of the tunnel log, so this thread adds single lines only.
            LogNull quiet;
            std::string destination;
            int port = 0;
            if (!self->socksHandshake(*socket, destination, port, quiet)) {
                self->tunnelLog_.log().LogError("Unsuccessful SOCKS5 handshake.");
                return;
            }
            const std::scoped_lock lock(self->newClientsMutex_);
            self->newClients_.push_back({socket, false, std::move(destination), port});
        });
        if (!started) log.LogError("Failed to start client thread.");
        return;
    }
    std::string destination = client.destination;
    int port = client.port;
    if (destination.empty()) {
        const CritSecExitor lock(objectLock());
        destination = DestHostname;
        port = DestPort;
    }
    log.LogData("destIP", destination);
    log.LogDataLong("destPort", port);

    const auto layer = SshChannels::of(*managerTransport_);
    SshReadParams rp = managerReadParams();
    rp.idleTimeoutMs = sshIdleWait(idleTimeoutMs_);
    ProgressMonitor progress;
    SocketParams sp(progress);
    uint32_t channelNum = kAnySshChannel;
    SshChannel* channel =
        openDirectTcpChannel(*layer, destination, static_cast<uint32_t>(port), channelNum, rp, sp, log);
    if (!channel) return log.LogError("failed to open direct-tcp SSH channel");
    if (channelNum == kAnySshChannel) return log.LogError("Client channel number not set.");

    auto end = std::make_shared<TunnelClientEnd>();
    end->destination = destination;
    end->destinationPort = static_cast<uint32_t>(port);
    end->channelNum = channelNum;
    end->socket = std::move(client.socket);
    {
        const std::scoped_lock transportLock(managerTransport_->mutex());
        if (ChannelCheckout held = layer->channelPool().checkoutChannel(channelNum)) held->tunnelClient = end;
    }
    log.LogInfo("Opened new SSH channel.");
    acceptLog_.log().LogInfo("Starting client manager thread...");
    end->threadRunning = true;
    if (!startDetachedThread([end] { end->runClientThread(); })) {
        end->threadRunning = false;
        end->stopRequested = true;
        acceptLog_.log().LogError("Failed to start client thread.");
        log.LogError("Failed to start client thread.");
        return;
    }
    acceptLog_.log().LogInfo("Client manager thread started.");
    const std::scoped_lock lock(clientsMutex_);
    clients_.push_back(std::move(end));
    log.LogDataLong("numClients", clients_.size());
}

bool ClsSshTunnel::checkIncomingFromServer(bool& activity, LogBase& log) {
    LogContextExitor context(log, "checkIncomingFromServer");
    if (!managerHasTransport(log)) return false;
    activity = false;
    const auto layer = SshChannels::of(*managerTransport_);
    ProgressMonitor progress;
    SocketParams sp(progress);
    LogNull quiet;
    for (int i = 0; i < kReadsPerPass; ++i) {
        if (!layer->isIncomingDataAvailable(sp, quiet)) break;
        SshReadParams rp = managerReadParams();
        sp.initFlags();
        const bool read = layer->readMessage(rp, sp, quiet);
        const auto lost = [&](std::string_view line, bool error) {
            if (error) {
                log.LogError(line);
            } else {
                log.LogInfo(line);
            }
            stopClientsAndTransport();
            return false;
        };
        if (rp.receivedDisconnect) return lost("Received DISCONNECT message from SSH server.", false);
        if (sp.connectionClosed) return lost("Socket connection with SSH server closed", false);
        if (sp.aborted) return lost("Aborted by app.", true);
        if (sp.fatalError) return lost("Fatal socket error", true);
        if (rp.messagesReceived > 0 || read) activity = true;
        if (!read) break;
    }
    if (!managerTransport_->isConnected(quiet)) {
        log.LogInfo("Socket connection with SSH server closed");
        stopClientsAndTransport();
        return false;
    }
    return true;
}

void ClsSshTunnel::handleChannelMessage(SshReadParams& readParams, SshChannel& channel, LogBase& log) {
    if (readParams.messageType != ssh_msg::kChannelData || readParams.returnPayload.empty()) return;
    LogContextExitor context(log, "handleChannelMessage");
    SshReader in(readParams.returnPayload.view());
    in.u8();
    in.u32();
    const ByteView data = in.prefixed32();
    if (!in.ok()) return log.LogError("Failed to parse SSH2_MSG_CHANNEL_DATA");
    if (data.empty()) return log.LogError("dataLen for SSH2_MSG_CHANNEL_DATA is 0");
    receivedBytes_ += data.size();
    if (!channel.tunnelClient) return log.LogError("Failed to find client endpoint.");
    if (!channel.tunnelClient->toClient.push(data)) {
        log.LogError("Failed to push data chunk to client queue.");
        channel.tunnelClient->stopRequested = true;
    }
}

bool ClsSshTunnel::checkOutgoingToServer(bool& activity, LogBase& log) {
    LogContextExitor context(log, "checkOutgoingToServer");
    if (!managerHasTransport(log)) return false;
    activity = false;
    std::vector<std::shared_ptr<TunnelClientEnd>> snapshot;
    {
        const std::scoped_lock lock(clientsMutex_);
        snapshot = clients_;
    }
    const auto layer = SshChannels::of(*managerTransport_);
    for (const auto& client : snapshot) {
        const uint32_t channelNum = client->channelNum;
        uint32_t window = 0, chunk = 0;
        {
            const std::scoped_lock transportLock(managerTransport_->mutex());
            ChannelCheckout channel = layer->channelPool().checkoutChannel(channelNum);
            if (!channel || channel->receivedClose || channel->sentClose) continue;
            // The client's queue has room again: the server may send more.
            if (!client->toClientFull()) {
                ProgressMonitor progress;
                SocketParams sp(progress);
                if (!refillRecvWindow(*layer, *channel, sp, log) && sp.hasNonTimeoutError()) {
                    log.LogError("SSH Tunnel closed");
                    client->stopRequested = true;
                    return false;
                }
            }
            window = channel->serverWindow;
            chunk = channel->serverMaxPacket;
        }
        // A client whose channel has no window waits its turn without holding up the others.
        if (!client->hasPendingToServer() || window == 0) continue;
        activity = true;
        DataBuffer bytes;
        client->toServer.take(bytes, std::min<size_t>(kSendStep, window));
        ProgressMonitor progress;
        SocketParams sp(progress);
        SshReadParams rp = managerReadParams();
        if (log.verbose()) {
            log.LogDataLong("sendToChannel", channelNum);
            log.LogDataLong("numBytes", bytes.size());
        }
        const bool sent =
            channelSendData2(*layer, channelNum, bytes.view(), std::max<uint32_t>(chunk, 4096), rp, sp, log);
        sentBytes_ += bytes.size();
        if (!sent) {
            client->stopRequested = true;
            log.LogError("Failed to send data through the SSH tunnel.");
            if (sp.connectionClosed || sp.fatalError) {
                log.LogError("SSH Tunnel closed");
                return false;
            }
        }
    }
    return true;
}

void ClsSshTunnel::removeDisconnectedClients(LogBase& log) {
    LogContextExitor context(log, "removeDisconnectedClients", log.verbose());
    if (!managerTransport_) return;
    const auto layer = SshChannels::of(*managerTransport_);
    std::vector<uint32_t> toClose;
    {
        const std::scoped_lock lock(clientsMutex_);
        for (size_t i = clients_.size(); i-- > 0;) {
            const auto& client = clients_[i];
            if (client->sentClose) continue;
            if (client->receivedClose || (!client->threadRunning && !client->hasPendingToServer()))
                toClose.push_back(client->channelNum);
        }
        if (clients_.empty()) {
            layer->channelPool().moveClosedChannels();
            return;
        }
    }
    for (const uint32_t channelNum : toClose) {
        if (!managerTransport_) return;
        bool found = false, closeSent = false;
        {
            const ChannelCheckout channel = layer->channelPool().checkoutAnyChannel(channelNum);
            found = static_cast<bool>(channel);
            closeSent = found && channel->sentClose;
        }
        if (!found) {
            disposeChannelClient(channelNum, log);
            continue;
        }
        if (!closeSent) {
            ProgressMonitor progress;
            SocketParams sp(progress);
            if (!channelSendClose(*layer, channelNum, sp, log)) return;
        }
        (void)layer->channelPool().removeChannel(channelNum);
    }
    std::vector<uint32_t> done;
    {
        const std::scoped_lock lock(clientsMutex_);
        for (size_t i = clients_.size(); i-- > 0;) {
            const auto& client = clients_[i];
            if (client->sentClose && !client->threadRunning && (client->receivedClose || !client->hasPendingToServer()))
                done.push_back(client->channelNum);
        }
    }
    for (const uint32_t channelNum : done) disposeChannelClient(channelNum, log);
    layer->channelPool().moveClosedChannels();
}

void ClsSshTunnel::disposeChannelClient(uint32_t channelNum, LogBase& log) {
    LogContextExitor context(log, "disposeChannelClient", log.verbose());
    log.LogDataLong("channelNum", channelNum);
    std::shared_ptr<TunnelClientEnd> client;
    {
        const std::scoped_lock lock(clientsMutex_);
        const auto it = std::find_if(clients_.begin(), clients_.end(),
                                     [&](const auto& each) { return each->channelNum == channelNum; });
        if (it != clients_.end()) {
            client = *it;
            clients_.erase(it);
        }
    }
    if (client) client->stopRequested = true;
    if (client && client->windowOverrun)
        log.LogError("The server sent more channel data than the window allows: the client's connection was dropped.");
    if (managerTransport_) (void)SshChannels::of(*managerTransport_)->channelPool().removeChannel(channelNum);
}

void ClsSshTunnel::stopAllClients(bool wait, LogBase& log) {
    std::vector<std::shared_ptr<TunnelClientEnd>> clients;
    {
        const std::scoped_lock lock(clientsMutex_);
        for (const auto& client : clients_) client->stopRequested = true;
        clients = clients_;
    }
    if (wait) {
        for (int i = 0; i < 20; ++i) {
            const bool running = std::any_of(clients.begin(), clients.end(),
                                             [](const auto& client) { return client->threadRunning.load(); });
            if (!running) {
                log.LogInfo("All client threads stopped.");
                break;
            }
            sleepMs(100);
        }
    }
    clearClients();
}

bool ClsSshTunnel::DisconnectAllClients(bool waitForThreads) {
    MethodFrame call(*this, "DisconnectAllClients");
    stopAllClients(waitForThreads, call.log());
    return call.finish(true);
}

bool ClsSshTunnel::CloseTunnel(bool waitForThreads) {
    MethodFrame call(*this, "CloseTunnel");
    LogBase& log = call.log();
    stopAllClients(waitForThreads, log);
    managerStop_ = true;
    sleepMs(1);
    log.LogInfo(managerRunning_ ? "Stopping SSH tunnel thread." : "SSH tunnel thread is not running.");
    if (waitForThreads) {
        for (int i = 0; i < 15 && managerRunning_; ++i) sleepMs(100);
        if (managerRunning_) log.LogError("Tunnel thread did not stop.");
    }
    return call.finish(true);
}

bool ClsSshTunnel::GetCurrentState(std::string& xml) {
    MethodFrame call(*this, "GetCurrentState");
    xml = "<CurrentState><tunnelManager  rcvByteCount=\"" + std::to_string(receivedBytes_.load()) +
          "\" sndByteCount=\"" + std::to_string(sentBytes_.load()) + "\" threadRunning=\"" +
          (managerRunning_ ? "1" : "0") + "\" dynamicPortForwarding=\"" + (DynamicPortForwarding ? "1" : "0");
    if (!DynamicPortForwarding)
        xml += "\" staticDestHost=\"" + DestHostname + "\" staticDestPort=\"" + std::to_string(DestPort.load());
    xml += "\">";
    if (const Ref<SshTransport> transport = session_.transport()) {
        std::string lists;
        SshChannels::of(*transport)->channelPool().toXml(lists);
        xml += lists;
    } else {
        xml += "<sshTransport />";
    }
    xml += "</tunnelManager>";
    const std::scoped_lock lock(clientsMutex_);
    xml += "<clients count=\"" + std::to_string(clients_.size()) + "\">";
    for (const auto& client : clients_) client->getStateXml(xml);
    xml += "</clients></CurrentState>";
    return call.finish(true);
}

}  // namespace vantrel
