// The connections that one client object keeps open between requests, and the TLS sessions of those it has closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/http/request_route.h"

namespace vantrel {

class HttpConnectionRc;
class LogBase;
class ProgressMonitor;

class HttpConnPool {
public:
    HttpConnPool();
    ~HttpConnPool();

    /// 0 for no limit.
    int maxConnections = 10;
    std::string sessionLogFilename;

    /// The connection to that server, which may still have to be opened. It lasts until the pool is next used.
    HttpConnectionRc& findAddHttpConn(const HttpTarget& target, LogBase& log);
    void removeNonConnected();
    void closeConnectionForDomain(std::string_view domain, LogBase& log);
    void removeAllHttpConnections(bool quickDisconnect, ProgressMonitor& progress, LogBase& log);
    void clearRecentTlsSessions();

private:
    struct RecentTlsSession;
    using Connections = std::vector<std::unique_ptr<HttpConnectionRc>>;

    void drop(Connections::iterator position, bool quickly, ProgressMonitor& progress, LogBase& log);
    void saveTlsSessionInfo(HttpConnectionRc& connection);

    /// In both, the one that was used longest ago comes first.
    Connections connections_;
    std::vector<RecentTlsSession> recentSessions_;
};

}  // namespace vantrel
