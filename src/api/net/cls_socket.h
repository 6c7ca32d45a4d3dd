// Socket: a general TCP endpoint that connects or listens, sends and receives, and can wait on a set of others.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "core/reset_to_false.h"
#include "frame/method_frame.h"
#include "net/connection/socket2.h"
#include "net/socket/data_log.h"
#include "net/socket/fd_set.h"
#include "net/tls/cls_tls.h"
#include "net/tls/tls_session.h"
#include "text/charset/code_pages.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsStringBuilder;
class ClsSsh;
class ClsSshKey;
class SshTransport;

/// Holds at most one connection. Every member here acts on the object itself: it is the binding table that passes
/// calls on to the selected socket of the set. The atomic members may be used while another thread is in a method.
class ClsSocket final : public ClsBase, public _clsTls, private ReadUntilMatchSrc {
public:
    /// Its connection is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    ClsSocket() { HttpProxyForHttp = false; }

    // Connecting, listening and closing.
    bool Connect(std::string_view hostname, int port, bool ssl, uint32_t maxWaitMs);
    bool clsSocketConnect(std::string_view hostname, int port, bool tls, uint32_t maxWaitMs, SocketParams& params,
                          LogBase& log);
    bool BindAndListen(int port, int backlog);
    int BindAndListenPortRange(int startPort, int endPort, int backlog);
    Ref<ClsSocket> AcceptNextConnection(uint32_t maxWaitMs);
    bool Close(uint32_t maxWaitMs);
    Ref<ClsSocket> CloneSocket();
    bool TakeConnection(ClsSocket& source);
    /// For a class that takes over the connection. Null when there is none.
    Ref<Socket2> getConnectionAddRef() const { return connection_; }
    /// The host of the last Connect, for a class that borrows the connection and may have to open it again.
    const std::string& connectedHost() const { return lastConnectedHost_; }
    /// The port of the last Connect: that of the destination, also when a proxy stands between. 0 before one.
    int connectedPort() const { return lastConnectedPort_; }

    // SSH tunnels (cls_socket_ssh.cpp).
    bool SshOpenTunnel(std::string_view sshHostname, int sshPort);
    bool sshOpenTunnel(std::string_view sshHostname, int sshPort, SocketParams& params, LogBase& log);
    bool SshAuthenticatePw(std::string_view sshLogin, std::string_view sshPassword);
    bool SshAuthenticatePk(std::string_view sshLogin, ClsSshKey& privateKey);
    bool SshCloseTunnel();
    Ref<ClsSocket> SshOpenChannel(std::string_view hostname, int port, bool ssl, uint32_t maxWaitMs);
    Ref<ClsSocket> clsSocketSshOpenChannel(std::string_view hostname, int port, bool tls, uint32_t maxWaitMs,
                                           SocketParams& params, LogBase& log);
    bool UseSsh(ClsSsh& ssh);
    /// The tunnel or the SSH connection under this one, with a reference of the caller's; null for neither.
    Ref<SshTransport> getSshTransport(LogBase& log);

    bool get_IsConnected();
    std::string get_LocalIpAddress();
    int get_LocalPort();
    std::string get_RemoteIpAddress() const { return peerAddress().host; }
    int get_RemotePort() const { return peerAddress().port; }

    // TLS.
    bool InitSslServer(ClsCert& cert);
    bool AddSslAcceptableClientCaDn(std::string_view distinguishedName);
    int get_NumSslAcceptableClientCAs() const;
    bool GetSslAcceptableClientCaDn(int index, std::string& out);
    int get_NumReceivedClientCerts();
    Ref<ClsCert> GetReceivedClientCert(int index);
    Ref<ClsCert> GetSslServerCert();
    Ref<ClsCert> GetMyCert();
    bool ConvertToSsl();
    bool ConvertFromSsl();
    bool TlsRenegotiate();

    // Receiving.
    bool ReceiveBytes(DataBuffer& out);
    bool ReceiveBd(ClsBinData& binData);
    bool ReceiveBytesENC(std::string_view encoding, std::string& out);
    bool ReceiveBytesToFile(std::string_view path);
    bool ReceiveBytesN(uint32_t numBytes, DataBuffer& out);
    bool ReceiveBdN(uint32_t numBytes, ClsBinData& binData);
    bool ReceiveNBytesENC(uint32_t numBytes, std::string_view encoding, std::string& out);
    bool ReceiveUntilByte(int byte, DataBuffer& out);
    bool ReceiveUntilByteBd(int byte, ClsBinData& binData);
    bool ReceiveByte(bool isUnsigned);
    bool ReceiveInt16(bool bigEndian, bool isUnsigned);
    bool ReceiveInt32(bool bigEndian);
    int ReceiveCount();
    bool ReceiveString(std::string& out);
    bool ReceiveSb(ClsStringBuilder& builder);
    bool ReceiveStringMaxN(int maxBytes, std::string& out);
    bool ReceiveStringUntilByte(int byte, std::string& out);
    bool ReceiveUntilMatch(std::string_view match, std::string& out);
    bool ReceiveToCRLF(std::string& out);

    // Sending.
    bool SendBytes(ByteView bytes);
    bool SendBd(ClsBinData& binData, uint32_t offset, uint32_t numBytes);
    bool SendBytesENC(std::string_view encodedText, std::string_view encoding);
    bool SendString(std::string_view text);
    bool SendSb(ClsStringBuilder& builder);
    bool SendByte(int value);
    bool SendInt16(int value, bool bigEndian);
    bool SendInt32(int value, bool bigEndian);
    bool SendCount(int count);

    // The set.
    bool TakeSocket(ClsSocket& source);
    int SelectForReading(uint32_t timeoutMs);
    int SelectForWriting(uint32_t timeoutMs);
    /// The member that the selector indices choose, if any.
    Ref<ClsSocket> getSelectorSocket() const;
    int get_NumSocketsInSet() const;

    enum class Selector { place, readable, writable };
    /// At most one of the three indices is set; the others are -1.
    int selectorIndex(Selector selector) const;
    void setSelectorIndex(Selector selector, int index);

    /// Reaches the selected socket too, whose calls go through this object.
    void put_AbortCurrent(bool on) override;

    // Polling and utilities.
    bool PollDataAvailable();
    int CheckWriteable(uint32_t maxWaitMs);
    bool DnsLookup(std::string_view hostname, uint32_t maxWaitMs, std::string& address);
    void DnsCacheClear();
    bool SendWakeOnLan(std::string_view macAddress, int port, std::string_view broadcastAddress);
    bool SendWakeOnLan2(std::string_view macAddress, int port, std::string_view broadcastAddress,
                        std::string_view password);
    bool BuildHttpGetRequest(std::string_view url, std::string& request);
    void ResetPerf(bool receiveRate);
    void StartTiming();
    int get_ElapsedSeconds() const;
    std::string get_MyIpAddress() const;
    int get_SendBytesPerSec() const;
    int get_RcvBytesPerSec() const;
    int64_t get_ReceivedCount() const;
    void put_ReceivedCount(int64_t count);

    void ClearSessionLog();
    std::string get_SessionLog() const { return sessionLog_.getSessionLog(SessionLogEncoding); }

    // Settings that also reach a live connection.
    void put_SoSndBuf(int size) override;
    void put_SoRcvBuf(int size) override;
    void put_TcpNoDelay(bool on) override;
    void put_BandwidthThrottleUp(int limit) override;
    void put_BandwidthThrottleDown(int limit) override;
    bool get_KeepAlive() const { return keepAlive_; }
    void put_KeepAlive(bool on);
    int get_MaxReadIdleMs() const { return static_cast<int>(maxReadIdleMs_); }
    void put_MaxReadIdleMs(int limitMs);

    const std::string& get_StringCharset() const { return stringCharset_; }
    void put_StringCharset(std::string_view name);

    std::atomic<int> MaxSendIdleMs = 0;
    std::atomic<int> SendPacketSize = 65535;
    std::atomic<int> ReceivePacketSize = kDefaultReceiveSize;
    /// For SendCount and ReceiveCount, where true puts the least significant byte first.
    std::atomic<bool> BigEndian = true;
    std::atomic<bool> SoReuseAddr = true;
    std::atomic<bool> Ssl = false;
    std::atomic<bool> KeepSessionLog = false;
    std::string SessionLogEncoding = "esc";
    std::string UserData;

    const int ObjectId = nextObjectId_++;
    std::atomic<int> ListenPort = 0;
    std::atomic<int> ReceivedInt = 0;
    std::atomic<bool> LastMethodFailed = false;
    std::atomic<int> AcceptFailReason = 0;
    std::atomic<int> ReceiveFailReason = 0;
    std::atomic<int> SendFailReason = 0;

private:
    static constexpr int kDefaultReceiveSize = 4096;

    /// The values of AcceptFailReason, ReceiveFailReason and SendFailReason.
    enum FailReason {
        kNoConnection = 2,
        kOtherFailure = 3,
        kBadArgument = 4,
        kTimedOut = 5,
        kAborted = 6,
        kResetByPeer = 7,
        kAbortedLocally = 8,
        kFatalError = 9,
        kConnectionClosed = 10,
        kNothingAfterDecoding = 11,
        kOtherCallRunning = 12,
        kNotListening = 20,
    };

    /// The frame of a method that uses the network.
    struct Call : MethodFrame {
        Call(ClsSocket& socket, std::string_view name, Header header = Header::VersionOnly)
            : MethodFrame(socket, name, header) {}

        SocketParams params{progress()};
    };

    /// Runs `body` as a send or a receive: one at a time, with the outcome in `failReason` and LastMethodFailed.
    template <class Body>
    bool transfer(Call& call, bool& running, std::atomic<int>& failReason, std::string_view busyText, Body body);
    template <class Body>
    bool receiveMethod(std::string_view name, Body body, MethodFrame::Header header = MethodFrame::Header::VersionOnly);
    template <class Body>
    bool sendMethod(std::string_view name, Body body);

    /// 0 when the flags name no reason.
    static int failReasonOf(const SocketParams& params);
    bool checkConnection(std::atomic<int>& failReason, LogBase& log);
    bool finishMethod(MethodFrame& call, bool success);
    bool isInUse() const { return reading_ || writing_ || connecting_; }

    bool checkRecreate(LogBase& log);
    /// Whether the connection holds an SSH tunnel, which a connect goes through and a close keeps.
    bool keepsSshTunnel() const;
    void applySettings(LogBase& log);
    void setConnection(Ref<Socket2> connection, int listenPort = 0);
    void dropDeadConnection(const SocketParams& params, LogBase& log);
    bool prepareToListen(LogBase& log);
    Ref<ClsSocket> wrapAccepted(Ref<Socket2> connection, LogBase& log);
    void copySettings(const ClsSocket& source);
    bool takeSocket2From(ClsSocket& source, LogBase& log);
    HostAndPort localAddress(std::string_view property);
    HostAndPort peerAddress() const;
    VantrelSocket* carrier() const { return connection_ ? &connection_->getUnderlyingSocket() : nullptr; }

    /// Offers the TLS session of the last connection to the same host.
    bool connectOrResume(const std::string& host, int port, bool tls, SocketParams& params, LogBase& log);
    CertList receivedClientCerts(LogBase& log) const;
    Ref<ClsCert> finishWithCert(MethodFrame& call, const Ref<Certificate>& certificate);

    size_t receiveSize() const;
    void record(std::string_view name, ByteView bytes);
    bool readMore(DataBuffer& out, size_t maxBytes, Call& call);
    void keepSurplus(DataBuffer& out, size_t wantedSize);
    bool receiveBytes(DataBuffer& out, Call& call);
    bool receiveBytesN(size_t count, DataBuffer& out, Call& call);
    bool receiveAllOrNothing(size_t count, DataBuffer& out, Call& call);
    bool receiveN(size_t count, DataBuffer& out, Call& call);
    bool receiveMaxN(size_t maxBytes, DataBuffer& out, Call& call);
    bool receiveUntilByte(int byte, DataBuffer& out, Call& call);
    bool receiveInt(std::string_view method, size_t size, bool bigEndian, bool isUnsigned);
    bool receiveString(std::string& out, Call& call);
    bool receiveUntilMatchX(std::string_view match, std::string& out, Call& call);
    std::string decodeText(ByteView bytes) const;
    DataBuffer encodeText(std::string_view text) const;
    void logUnreadableText(ByteView bytes, LogBase& log) const;

    DataBufferView& getReadAheadBuffer() override { return connection_->getReadAheadBuffer(); }
    Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, _vnIoParams& io,
                             LogBase& log) override;
    bool rumIsConnected(LogBase& log) override { return connection_->rumIsConnected(log); }

    bool sendBytes(ByteView bytes, Call& call);
    bool sendString(std::string_view text, Call& call);
    bool sendInt(std::string_view method, int value, size_t size, bool bigEndian, Call& call);
    bool write(std::string_view entryName, ByteView bytes, Call& call);
    bool finishWrite(bool success, Call& call);

    int select(VantrelFdSet::Interest interest, uint32_t timeoutMs, std::vector<int>& readyIds, MethodFrame& call);
    void removeFromSet(const ClsSocket& member);

    static inline std::atomic<int> nextObjectId_ = 1;

    Ref<Socket2> connection_;
    std::string lastConnectedHost_;
    int lastConnectedPort_ = 0;
    TlsSessionInfo tlsSession_;
    SharedCertChain sessionClientChain_;  ///< the client certificate of the last Connect
    std::vector<std::string> acceptableCaNames_;
    std::shared_ptr<const TlsServerSetup> tlsServer_;  ///< null until InitSslServer succeeds
    bool reading_ = false;
    bool writing_ = false;
    bool connecting_ = false;  ///< or accepting, or closing

    std::atomic<uint32_t> maxReadIdleMs_ = 0;
    bool keepAlive_ = true;
    std::string stringCharset_ = "ansi";
    int codePage_ = kCodePageAnsi;
    std::atomic<int64_t> timingStart_ = 0;  ///< in seconds since 1970
    DataLog sessionLog_;

    /// Guards what follows against the members that run without the object's lock.
    mutable std::mutex setMutex_;
    std::vector<Ref<ClsSocket>> set_;
    std::vector<int> readableIds_;
    std::vector<int> writableIds_;
    Selector selector_ = Selector::place;
    int selectorIndex_ = -1;
};

template <class Body>
bool ClsSocket::transfer(Call& call, bool& running, std::atomic<int>& failReason, std::string_view busyText,
                         Body body) {
    failReason = 0;
    LastMethodFailed = false;
    bool success = false;
    if (running) {
        call.log().LogError(busyText);
        failReason = kOtherCallRunning;
    } else {
        const ResetToFalse guard(running);
        success = body(call);
        if (call.params.tlsRenegotiated) tlsSession_.clearSessionInfo();
    }
    if (!success && failReason == 0) failReason = kOtherFailure;
    return finishMethod(call, success);
}

}  // namespace vantrel
