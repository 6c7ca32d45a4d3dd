// One TCP socket: the stream at the bottom of every connection, or a listener.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/socket/bandwidth_throttle.h"
#include "net/socket/byte_stream.h"
#include "net/socket/cls_tcp.h"
#include "net/socket/performance_mon.h"

namespace vantrel {

class SocketAddress;
class SocketHandle;

/// One thread may send while another receives and a third closes; a second sender or receiver is refused. The socket
/// closes itself when it finds that the peer has closed, and when a send fails.
class VantrelSocket final : public ByteStream {
public:
    ~VantrelSocket() override;

    /// Resolves the host and connects, within the settings' ConnectTimeoutMs and from their client address. Proxies
    /// are for Socket2.
    [[nodiscard]] bool connectSocket(std::string_view host, int port, const _clsTcp& settings, SocketParams& params,
                                     LogBase& log);

    // These listen on the settings' client address and give the port. For port 0 the system chooses one.
    /// Waits up to two seconds for a port that is in use.
    std::optional<int> listenOnPort(const _clsTcp& settings, int port, int backlog, SocketParams& params, LogBase& log);
    /// For a single connection.
    std::optional<int> bindAndListenOnPort(const _clsTcp& settings, int port, LogBase& log);
    std::optional<int> bindAndListen(const _clsTcp& settings, LogBase& log) {
        return bindAndListenOnPort(settings, 0, log);
    }
    /// Any free port of the range, starting the search at random.
    std::optional<int> bindAndListenPortRange(const _clsTcp& settings, int firstPort, int lastPort, int backlog,
                                              LogBase& log);
    /// Takes a connection that waitReadableSocket has announced.
    [[nodiscard]] bool acceptNextConnection(VantrelSocket& accepted, bool serverSide, SocketParams& params,
                                            LogBase& log);

    bool sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) override;
    bool receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, SocketParams& params,
                      LogBase& log) override;
    /// Receives at least one byte and gives the count.
    std::optional<size_t> receiveSome(MutableByteView buffer, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    [[nodiscard]] bool receiveExact(MutableByteView buffer, uint32_t timeoutMs, SocketParams& params, LogBase& log);

    // For the handshakes of proxies: these append, never read beyond their end, and give up after 64 KB.
    [[nodiscard]] bool readUntilEmptyLine(std::string& out, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    [[nodiscard]] bool readCrlfLine(std::string& out, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    [[nodiscard]] bool readUntilByte(std::string& out, char last, uint32_t timeoutMs, SocketParams& params,
                                     LogBase& log);

    [[nodiscard]] bool waitReadableSocket(uint32_t timeoutMs, SocketParams& params, LogBase& log);
    [[nodiscard]] bool waitWriteable(uint32_t timeoutMs, SocketParams& params, LogBase& log);
    [[nodiscard]] bool pollDataAvailable(SocketParams& params, LogBase& log);

    /// Peeks, unless the call has the option "NoMsgPeek".
    bool isConnected(LogBase& log) override;
    /// What the last operation found, without asking the system.
    bool wasConnected() const { return connected_; }
    bool isListening() const { return listening_; }
    bool isInvalidSocket() const { return !handle(); }
    bool checkSocketExists(LogBase& log) const;
    /// Whether this end was accepted, and so plays the server in a later TLS handshake.
    bool isServerSide() const { return serverSide_; }
    VantrelSocket& carrier() override { return *this; }
    /// Null without a socket. The descriptor stays valid while the result is held, whoever closes the socket.
    std::shared_ptr<SocketHandle> handle() const;

    void close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) override;
    /// Unless `quick`, ends the sending side and waits (30 s at most, also for 0) until the peer has closed. The socket
    /// is gone either way; the result tells whether the end was orderly.
    bool terminateConnection(bool quick, uint32_t maxWaitMs, ProgressMonitor& progress, LogBase& log);
    bool sendFinOnly(LogBase& log);
    void closeSocketNow();

    // Options hold for the present socket and for those made later.
    /// Sizes under 4096 are ignored; the rest go in whole pages, up to 8 MB.
    void setSoSndBuf(uint32_t size, LogBase& log);
    void setSoRcvBuf(uint32_t size, LogBase& log);
    void setTcpNoDelay(bool on, LogBase& log);
    void setKeepAlive(bool on);
    /// For the next listener.
    void setReuseAddr(bool on) { reuseAddr_ = on; }
    void logSocketOptions(LogBase& log) const;
    /// A command connection that stays open: no delay, keep-alive, the buffer sizes the caller chose (0 leaves the
    /// kernel's tuning), then the options logged.
    void setSessionOptions(uint32_t rcvBuf, uint32_t sndBuf, LogBase& log);

    std::optional<HostAndPort> getPeerAddress() const;
    std::optional<HostAndPort> getSockName(LogBase& log) const;
    /// The address that the last connect went to.
    const std::string& getConnectedIpAddress() const { return remoteAddress_; }

    BandwidthThrottle uploadThrottle;
    BandwidthThrottle downloadThrottle;
    PerformanceMon sendMeter{PerformanceMon::Direction::send};
    PerformanceMon receiveMeter{PerformanceMon::Direction::receive};
    /// Whether transfers feed the two meters.
    std::atomic<bool> rateMetering = false;
    /// Whether transfers count towards the call's percent done.
    bool reportsProgress = true;

private:
    using Handle = std::shared_ptr<SocketHandle>;
    enum class BindResult { bound, addressInUse, failed };
    struct Attempt;

    Handle createSocket(bool ipv6, const _clsTcp& settings, LogBase& log);
    void adopt(Handle handle, LogBase& log);
    Handle takeHandle(const Handle& expected = nullptr);
    static BindResult bindLocal(const SocketHandle& handle, bool ipv6, std::string_view address, int port,
                                LogBase& log);

    bool connectByName(std::string_view host, int port, const _clsTcp& settings, SocketParams& params, LogBase& log);
    bool connectOnce(Attempt& attempt, const _clsTcp& settings, SocketParams& params, LogBase& log);
    bool connect(const SocketAddress& address, const _clsTcp& settings, SocketParams& params, LogBase& log);

    Handle createForListening(const _clsTcp& settings, LogBase& log);
    std::optional<int> startListening(const SocketHandle& handle, int backlog, std::string_view failure, LogBase& log);

    std::optional<size_t> sendSome(const Handle& handle, ByteView bytes, uint32_t timeoutMs, bool waitsInKernel,
                                   SocketParams& params, LogBase& log);
    std::optional<size_t> receiveFrom(const Handle& handle, MutableByteView buffer, uint32_t timeoutMs,
                                      SocketParams& params, LogBase& log);
    /// Waits for input and copies what there is without taking it.
    std::optional<size_t> waitAndPeek(MutableByteView buffer, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    bool readUntil(std::string& out, bool (*isComplete)(std::string_view text, char last), char last,
                   uint32_t timeoutMs, SocketParams& params, LogBase& log);
    void passiveClose(const Handle& handle, LogBase& log);

    mutable std::mutex handleMutex_;
    Handle handle_;
    std::atomic<bool> connected_ = false;
    std::atomic<bool> listening_ = false;
    std::atomic<bool> finSent_ = false;
    std::atomic<bool> sending_ = false;
    std::atomic<bool> receiving_ = false;
    bool serverSide_ = false;
    std::string remoteAddress_;

    std::atomic<int> sendBufferSize_ = 0;
    std::atomic<int> receiveBufferSize_ = 0;
    std::atomic<bool> noDelay_ = false;
    std::atomic<bool> keepAlive_ = true;
    std::atomic<bool> reuseAddr_ = false;
};

}  // namespace vantrel
