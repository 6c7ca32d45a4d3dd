#include "net/socket/socket_errors.h"

#include <netdb.h>

#include <cerrno>

#include "core/log_base.h"
#include "core/string_number.h"

namespace vantrel {
namespace {

struct ErrorText {
    int number;
    std::string_view text;
    SocketErrorKind kind = SocketErrorKind::other;
};

constexpr std::string_view kResetText = "WSAECONNRESET An existing connection was forcibly closed by the remote host.";

constexpr ErrorText kErrorTexts[] = {
    {EAGAIN, "WSAEWOULDBLOCK The socket would block.", SocketErrorKind::wouldBlock},
    {ECONNABORTED, "WSAECONNABORTED An established connection was aborted by the software in your host machine.",
     SocketErrorKind::abortedLocally},
    {ECONNRESET, kResetText, SocketErrorKind::resetByPeer},
    {EPIPE, kResetText, SocketErrorKind::resetByPeer},
    {ENETDOWN, "WSAENETDOWN The network subsystem or the associated service provider has failed."},
    {EAFNOSUPPORT, "WSAEAFNOSUPPORT The specified address family is not supported."},
    {ENOTCONN, "WSAENOTCONN A request to send or receive data was disallowed because the socket is not connected."},
    {EINPROGRESS,
     "WSAEINPROGRESS A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a "
     "callback function."},
    {EMFILE, "WSAEMFILE No more socket descriptors are available."},
    {ENOBUFS, "WSAENOBUFS No buffer space is available. The socket cannot be created."},
    {EPROTONOSUPPORT, "WSAEPROTONOSUPPORT The specified protocol is not supported."},
    {EPROTOTYPE, "WSAEPROTOTYPE The specified protocol is the wrong type for this socket."},
    {ESOCKTNOSUPPORT, "WSAESOCKTNOSUPPORT The specified socket type is not supported in this address family."},
    {ENETUNREACH, "WSAENETUNREACH A socket operation was attempted to an unreachable network."},
    {ETIMEDOUT,
     "WSAETIMEDOUT A connection attempt failed because the connected party did not properly respond after a period of "
     "time, or established connection failed because connected host has failed to respond."},
    {ECONNREFUSED, "WSAECONNREFUSED No connection could be made because the target machine actively refused it."},
    {EADDRINUSE,
     "WSAEADDRINUSE Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {EACCES, "WSAEACCES An attempt was made to access a socket in a way forbidden by its access permissions."},
    {EINVAL, "WSAEINVAL An invalid argument was supplied."},
    {EADDRNOTAVAIL, "WSAEADDRNOTAVAIL Cannot assign requested address."},
};

struct ReasonText {
    int reason;
    std::string_view text;
    std::string_view advice[4] = {};
};

constexpr ReasonText kReasonTexts[] = {
    {connect_fail::kEmptyHostname, "Empty hostname"},
    {connect_fail::kDnsFailed, "DNS lookup failed"},
    {connect_fail::kDnsTimeout, "DNS timeout"},
    {connect_fail::kAborted, "App aborted in event callback"},
    {connect_fail::kInternalError, "Internal error"},
    {connect_fail::kTimeout,
     "Timeout",
     {"A few possible causes for a connection timeout are:",
      "- The remote host is not reachable (perhaps a firewall is blocking the connection on the remote end).",
      "- Your ISP is blocking the outbound connection (this is common for SMTP port 25).",
      "- If your timeout is too short, then maybe the server is just too slow to accept the connection."}},
    {connect_fail::kRejected,
     "Connection rejected",
     {"A few possible causes for a connection being rejected are:",
      "- A firewall (software or hardware), such as Windows Firewall, is blocking the connection .",
      "- Nothing is listening at the remote host:port"}},
    {connect_fail::kNoServerCertificate, "No server certificate"},
    {connect_fail::kCertificateNotValid, "Server certificate validation failed"},
    {connect_fail::kCertificateRequirements, "App-defined server certificate requirements failure"},
};

}  // namespace

SocketErrorKind logSocketError(int errorNumber, LogBase& log) {
    if (errorNumber == 0) {
        if (log.verbose()) log.LogInfo("No socket error. (errno=0)");
        return SocketErrorKind::other;
    }
    for (const ErrorText& known : kErrorTexts) {
        if (known.number != errorNumber) continue;
        log.LogData("SocketError", known.text);
        return known.kind;
    }
    log.LogData("SocketError", "Error 0x" + zeroPadded(static_cast<uint32_t>(errorNumber), 1, 16));
    log.LogSystemError(errorNumber);
    log.LogError("Check to make sure the connection is not blocked by a firewall or anti-virus port filtering.");
    return SocketErrorKind::other;
}

void logResolverError(int status, LogBase& log) {
    if (status == EAI_NONAME) {
        log.LogData("SocketError", "WSAHOST_NOT_FOUND No such host is known.");
    } else if (status == EAI_NODATA || status == EAI_ADDRFAMILY) {
        log.LogData("SocketError",
                    "WSANO_DATA The requested name is valid, but no data of the requested type was found.");
        log.LogInfo(
            "WSANO_DATA typically indicates a problem with DNS -- possibly a missing CNAME record for the host.");
    } else {
        log.LogData("SocketError", gai_strerror(status));
    }
}

void logConnectFailReason(int reason, LogBase& log) {
    for (const ReasonText& known : kReasonTexts) {
        if (known.reason != reason) continue;
        log.LogData("ConnectFailReason", known.text);
        for (const std::string_view line : known.advice) {
            if (!line.empty()) log.LogError(line);
        }
        return;
    }
    log.LogDataLong("ConnectFailReason", reason);
}

}  // namespace vantrel
