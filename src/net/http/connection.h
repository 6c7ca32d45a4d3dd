// One keep-alive connection to a server, directly or through a proxy. It carries one request at a time.
#pragma once

#include "net/connection/logged_socket2.h"
#include "net/http/request_header.h"
#include "net/tls/tls_session.h"

namespace vantrel {

class HttpResponseReader;
class _clsTls;

class HttpConnectionRc {
public:
    explicit HttpConnectionRc(HttpTarget server) : target(std::move(server)) {}

    /// Connects, unless the connection is still good.
    [[nodiscard]] bool openHttpConnection(_clsTls& settings, uint32_t timeoutMs, SocketParams& params, LogBase& log);
    bool isOpen() const { return !socket_.isNotConnected(); }
    /// Whether the last open found the connection there already.
    bool wasReused() const { return reused_; }
    /// Whether the other end is a proxy, which must be given whole URLs.
    bool leadsToProxy() const { return leadsToProxy_; }

    [[nodiscard]] bool sendRequestHeader(ByteView bytes, SocketParams& params, LogBase& log);
    /// What the server says meanwhile is handed to the reader.
    [[nodiscard]] bool sendRequestBody(const HttpRequestData& data, const BodyPlan& plan, HttpResponseReader& reader,
                                       SocketParams& params, LogBase& log);
    ReadUntilMatchSrc& input() { return socket_; }

    /// Waits for the server's goodbye.
    void cleanCloseHttpConnection(uint32_t maxWaitMs, ProgressMonitor& progress, LogBase& log);
    void quickCloseHttpConnection(ProgressMonitor& progress, LogBase& log);

    /// The traffic is appended to that file; empty for none.
    void setSessionLogFilename(std::string_view path);
    void flushSessionLog();

    const HttpTarget target;
    uint64_t lastUsedTick = 0;
    /// NTLM and Negotiate log the connection on, not the request: the domain and login that did so.
    std::optional<std::string> loggedOnAs;
    /// Offered for resumption by the next open.
    TlsSessionInfo tlsSession;

private:
    class BodyOutput;

    bool isStillGood(SocketParams& params, LogBase& log);
    bool connect(_clsTls& settings, SocketParams& params, LogBase& log);
    void logOpening(_clsTls& settings, LogBase& log) const;
    bool send(ByteView bytes, SocketParams& params, LogBase& log);

    LoggedSocket2 socket_;
    const _clsTcp* settings_ = nullptr;
    uint32_t timeoutMs_ = 0;
    std::string sessionLogFilename_;
    bool reused_ = false;
    bool leadsToProxy_ = false;
};

}  // namespace vantrel
