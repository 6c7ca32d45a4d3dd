// What every network operation takes beside its log: the call's progress monitor on the way in, and the reasons for a
// failure on the way out.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"
#include "fs/io/io_params.h"

namespace vantrel {

class TlsSessionInfo;
struct SocketParams;

/// The values of a ConnectFailReason. Those from 100 up come from the TLS handshake.
namespace connect_fail {
inline constexpr int kEmptyHostname = 1;
inline constexpr int kDnsFailed = 2;
inline constexpr int kDnsTimeout = 3;
inline constexpr int kAborted = 4;
inline constexpr int kInternalError = 5;
inline constexpr int kTimeout = 6;
inline constexpr int kRejected = 7;
inline constexpr int kMalformedUrl = 8;
inline constexpr int kProxyAuthentication = 50;
inline constexpr int kNoServerCertificate = 104;
inline constexpr int kCertificateNotValid = 106;
inline constexpr int kCertificateRequirements = 108;
}  // namespace connect_fail

enum class SocketErrorKind { none, resetByPeer, abortedLocally, wouldBlock, other };

/// Hears of bytes that arrive while a send is under way, such as a server's early refusal of an upload.
class SocketDataReceiver {
public:
    virtual ~SocketDataReceiver() = default;

    /// False gives up the send.
    virtual bool receivedWhileSending(ByteView bytes, SocketParams& params, LogBase& log) = 0;
};

/// Belongs to one call on one thread. The flags describe the last step: each send, receive or connect clears them.
struct SocketParams : _vnIoParams {
    using _vnIoParams::_vnIoParams;

    /// Leaves the TLS flags and the proxy record alone.
    void initFlags();

    bool hasAnyError() const override { return timedOut || hasNonTimeoutError(); }
    bool hasNonTimeoutError() const { return aborted || fatalError || connectionClosed || connectFailed; }
    bool hasOnlyTimeout() const { return timedOut && !hasNonTimeoutError(); }

    /// Like checkAbort, but also gives the event sink its heartbeat.
    bool abortCheck(LogBase& log) { return aborted = aborted || progress.abortCheck(log); }

    /// Records why a connect failed, and returns false.
    bool failConnect(int reason);

    /// One line under `tag` for each flag that is set.
    void logSocketResults(std::string_view tag, LogBase& log) const;

    // Set by the caller.
    bool reportTimeouts = true;
    TlsSessionInfo* sessionToResume = nullptr;  ///< offered in the next TLS handshake
    SocketDataReceiver* receiver = nullptr;     ///< served by Socket2, so no stream needs to look at it
    size_t sendChunkSize = 0;                   ///< the pieces of a throttled send; 0 for the default

    // How the last step ended.
    bool fatalError = false;
    bool sendWouldBlock = false;
    bool sshChannelClosed = false;
    bool connectFailed = false;
    int connectFailReason = 0;
    SocketErrorKind socketErrorKind = SocketErrorKind::none;
    size_t bytesSent = 0;  ///< by the last send, also when it failed

    bool tlsCloseNotifyReceived = false;
    bool tlsRenegotiated = false;

    bool viaProxy = false;
    std::string proxyTargetHost;
    int proxyTargetPort = 0;
    std::string proxyResponseHeader;  ///< the last answer to a CONNECT request
};

}  // namespace vantrel
