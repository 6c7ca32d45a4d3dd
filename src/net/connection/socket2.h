// The connection that every protocol engine holds: it finds the road to the peer, directly or through a proxy, and
// hides which layers carry the bytes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ref_counted.h"
#include "fs/io/read_until_match.h"
#include "net/socket/vantrel_socket.h"

namespace vantrel {

class _clsTls;
class Certificate;
class SChannelVantrel;
class SystemCerts;
enum class TlsStart;
struct TlsServerSetup;

/// A road that gives a byte stream to each destination, such as the "direct-tcpip" channels of an SSH connection
/// (net/ssh/ssh_socket_tunnel.h). A connection that holds one connects through it.
class ConnectionTunnel {
public:
    virtual ~ConnectionTunnel() = default;
    /// Null on failure; `lost` tells that the tunnel itself is gone.
    virtual std::shared_ptr<ByteStream> openStream(std::string_view host, int port, uint32_t idleTimeoutMs,
                                                   SocketParams& params, LogBase& log, bool& lost) = 0;
    /// When the connection lets go of it.
    virtual void release(SocketParams& params, LogBase& log) = 0;
};

/// Held by Ref. Time limits and `params` are those of ByteStream. One thread may send while another receives.
///
/// Options, addresses, throttles, rates and listening are the socket's: see getUnderlyingSocket. Streaming from a
/// source or to an output is in socket2_streams.h.
class Socket2 final : public RefCountedObject, public ReadUntilMatchSrc {
public:
    Socket2();
    ~Socket2() override;

    /// Connects through the SOCKS or HTTP proxy of the settings, if they have one, and then starts TLS if asked.
    /// `maxWaitMs` bounds the handshakes and stays as the idle timeout; the TCP connect has the settings' own limit.
    [[nodiscard]] bool socket2Connect(std::string_view host, int port, bool tls, _clsTcp& settings, uint32_t maxWaitMs,
                                      SocketParams& params, LogBase& log);

    /// Waits for the next connection to a listener. With `serverSide`, a later convertToTls on it plays the server.
    Ref<Socket2> acceptNextConnectionHB(bool tls, _clsTcp& settings, bool serverSide, uint32_t maxAcceptWaitMs,
                                        SocketParams& params, LogBase& log);

    /// Drops the bytes that came in the clear after the reply to `command` (STARTTLS and the like): they are no part of
    /// the protected session, and convertToTls refuses to start while they wait.
    void discardClearReadAhead(std::string_view command, LogBase& log);
    /// Starts TLS on the established connection. Fails while bytes that arrived in the clear are still unread.
    [[nodiscard]] bool convertToTls(std::string_view host, _clsTcp& settings, uint32_t timeoutMs, SocketParams& params,
                                    LogBase& log);

    /// Ends TLS in good order and goes on in the clear.
    [[nodiscard]] bool convertFromTls(uint32_t timeoutMs, SocketParams& params, LogBase& log);
    [[nodiscard]] bool tlsRenegotiate(_clsTls& settings, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    void setEnableTls13(bool on) { tls13Enabled_ = on; }
    /// For the handshake of this accepted connection or, on a listener, of those that it accepts with TLS.
    void initSslServer(std::shared_ptr<const TlsServerSetup> setup) { tlsServer_ = std::move(setup); }

    /// Null without TLS.
    std::shared_ptr<SChannelVantrel> tlsChannel() const;
    /// Copies the session, to be offered as SocketParams::sessionToResume. False, and no change, without TLS.
    bool getSslSessionInfo(TlsSessionInfo& session) const;
    /// The server's certificate, or null. All that the server sent are added to `repository`, if there is one.
    Ref<Certificate> getRemoteServerCerts(SystemCerts* repository, LogBase& log) const;
    bool isServerCertVerified() const;
    /// The issuers of client certificates that the server, be it this side or the peer, accepts.
    std::vector<std::string> acceptableClientCaDns() const;

    void sockClose(const CloseOptions& options, ProgressMonitor& progress, LogBase& log);
    /// Logs nothing and waits 100 ms at most.
    void sockCloseQuick(bool sendCloseNotify, uint32_t maxWaitMs, ProgressMonitor& progress);
    /// Says no goodbye.
    void forceCloseSocket(LogBase& log);

    /// Sends everything; `params.bytesSent` tells how much went. Serves the receiver of `params` on the way.
    [[nodiscard]] bool sendBytes2(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    /// For a message that is useless in part, so it allows the peer three seconds at least.
    [[nodiscard]] bool sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    /// sendBytes2, logging the counts when a timeout cuts it short.
    [[nodiscard]] bool sendBytesPartialLogged(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log);

    /// Appends one delivery, which over TLS may be empty or longer than `maxBytes`. It passes the read-ahead buffer
    /// by; rumReceiveBytesOrBuffered and the other reads of ReadUntilMatchSrc do not.
    [[nodiscard]] bool receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, SocketParams& params,
                                    LogBase& log);
    /// Repeats receiveBytes until `out` holds `minSize` bytes.
    [[nodiscard]] bool receiveAtLeast(DataBuffer& out, size_t minSize, size_t maxPerReceive, uint32_t timeoutMs,
                                      SocketParams& params, LogBase& log);
    /// These replace `out` with everything up to and including the match.
    [[nodiscard]] bool receiveUntilMatchSb(std::string_view match, std::string& out, uint32_t timeoutMs,
                                           SocketParams& params, LogBase& log);
    [[nodiscard]] bool receiveUntilMatch2(ByteView match, ByteView otherMatch, DataBuffer& out, uint32_t timeoutMs,
                                          SocketParams& params, LogBase& log);

    /// Whether receiveBytes would find something.
    [[nodiscard]] bool waitReadable(uint32_t timeoutMs, SocketParams& params, LogBase& log);
    [[nodiscard]] bool pollDataAvailable(SocketParams& params, LogBase& log);
    /// Whether bytes wait here or in a layer, where a poll of the socket does not see them.
    bool hasBufferedInput() const { return readAhead_.getViewSize() > 0 || stream()->hasBufferedInput(); }

    /// To be held by a caller that works on the read-ahead buffer while the connection may have another reader.
    std::recursive_mutex& receiveLock() { return receiveMutex_; }
    DataBufferView& getReadAheadBuffer() override { return readAhead_; }
    Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, _vnIoParams& io,
                             LogBase& log) override;
    bool rumIsConnected(LogBase& log) override;

    bool isSock2Connected(LogBase& log) { return stream()->isConnected(log); }
    /// Whether TLS is the top layer; an SSH channel alone is not TLS.
    bool isTls() const;
    void logConnectionType(LogBase& log) const;
    VantrelSocket& getUnderlyingSocket() const { return *socket_; }

    /// Where the last connect led: the proxy itself when it was spoken to without a tunnel.
    const HostAndPort& destination() const { return destination_; }
    /// Whether that went through a SOCKS or CONNECT tunnel.
    bool viaProxy() const { return viaProxy_; }

    // Tunnels (socket2_tunnel.cpp). A connection that holds a tunnel connects through a new stream of it.

    /// Holds the tunnel in place of any other, without a stream.
    void setTunnel(std::shared_ptr<ConnectionTunnel> tunnel);
    /// Null without one.
    std::shared_ptr<ConnectionTunnel> tunnel() const;
    /// Whether the connection holds a tunnel of its own.
    bool hasTunnel() const;
    /// Closes the stream of the last connect and keeps the tunnel.
    void closeTunnelStream(SocketParams& params, LogBase& log);
    /// Lets go of the tunnel and of its stream.
    void releaseTunnel(SocketParams& params, LogBase& log);
    /// The same without a word to the tunnel, and back on the socket.
    void dropTunnel();
    /// Carries the connection over a stream of a tunnel from now on.
    void useTunnelStream(std::shared_ptr<ByteStream> stream);
    /// The top of the layers that carry the bytes.
    std::shared_ptr<ByteStream> currentStream() const { return stream(); }

    /// The time limit of the streams in socket2_streams.h that are given none.
    std::atomic<uint32_t> idleTimeoutMs = 30000;
    std::atomic<uint64_t> bytesReceived = 0;

private:
    std::shared_ptr<ByteStream> stream() const;
    void setStream(std::shared_ptr<ByteStream> stream);

    bool connect2(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params, LogBase& log);
    bool socksConnect(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params, LogBase& log);
    bool httpTunnelConnect(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params,
                           LogBase& log);
    bool useProxyTunnel(std::string_view kind, HostAndPort target, bool tls, _clsTcp& settings, SocketParams& params,
                        LogBase& log);

    bool connectThroughTunnel(std::string_view host, int port, bool tls, _clsTcp& settings, SocketParams& params,
                              LogBase& log);

    bool connectImplicitSsl(std::string_view host, int port, _clsTcp& settings, SocketParams& params, LogBase& log);
    bool startTls(TlsStart start, std::string_view host, _clsTcp& settings, uint32_t timeoutMs, SocketParams& params,
                  LogBase& log);

    bool sendWhileReceiving(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    bool serveReceiver(SocketParams& params, LogBase& log);

    const std::shared_ptr<VantrelSocket> socket_ = std::make_shared<VantrelSocket>();
    /// The top of the stack of layers. Each operation holds on to it, so another thread may replace it meanwhile.
    std::shared_ptr<ByteStream> stream_ = socket_;
    mutable std::mutex streamMutex_;

    std::recursive_mutex sendMutex_;
    std::recursive_mutex receiveMutex_;  ///< taken after the send mutex where both are needed
    DataBufferView readAhead_;
    HostAndPort destination_;
    bool viaProxy_ = false;
    bool tls13Enabled_ = true;
    std::shared_ptr<const TlsServerSetup> tlsServer_;
    /// Guarded by streamMutex_: the tunnel, and the stream of the last connect through it.
    std::shared_ptr<ConnectionTunnel> tunnel_;
    std::shared_ptr<ByteStream> tunnelStream_;
};

}  // namespace vantrel
