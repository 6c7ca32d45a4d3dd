#include "net/http/connection_pool.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "net/http/connection.h"
#include "net/http/known_hosts.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

constexpr uint64_t kIdleLimitMs = 55000;
constexpr uint64_t kAmazonIdleLimitMs = 20000;
constexpr size_t kMostRecentSessions = 16;
constexpr uint32_t kOrderlyCloseWaitMs = 100;

bool connectionIdleTooLong(const HttpConnectionRc& connection, const LogBase& log) {
    const uint64_t idleMs = tickCountMs() - connection.lastUsedTick;
    if (idleMs <= kAmazonIdleLimitMs || log.hasUncommonOption("KeepInactiveConnections")) return false;
    return idleMs > kIdleLimitMs || isHostOf(KnownService::amazonCloud, connection.target.host);
}

}  // namespace

struct HttpConnPool::RecentTlsSession {
    HttpTarget target;
    TlsSessionInfo session;
};

HttpConnPool::HttpConnPool() = default;

HttpConnPool::~HttpConnPool() {
    LogNull quiet;
    ProgressMonitor noProgress;
    removeAllHttpConnections(true, noProgress, quiet);
}

HttpConnectionRc& HttpConnPool::findAddHttpConn(const HttpTarget& target, LogBase& log) {
    ProgressMonitor noProgress;
    const auto found = std::ranges::find_if(connections_, [&](auto& pooled) { return pooled->target == target; });
    if (found != connections_.end()) {
        if (connectionIdleTooLong(**found, log)) (*found)->quickCloseHttpConnection(noProgress, log);
        std::rotate(found, found + 1, connections_.end());
    } else {
        while (maxConnections > 0 && std::ssize(connections_) >= maxConnections) {
            drop(connections_.begin(), true, noProgress, log);
        }
        connections_.push_back(std::make_unique<HttpConnectionRc>(target));
        const auto recent = std::ranges::find(recentSessions_, target, &RecentTlsSession::target);
        if (recent != recentSessions_.end()) {
            if (log.verbose()) log.LogInfo("Returning matching recent TLS session.");
            connections_.back()->tlsSession = std::move(recent->session);
            recentSessions_.erase(recent);
        }
    }
    HttpConnectionRc& connection = *connections_.back();
    connection.lastUsedTick = tickCountMs();
    connection.setSessionLogFilename(sessionLogFilename);
    return connection;
}

void HttpConnPool::removeNonConnected() {
    for (const auto& connection : connections_) {
        if (!connection->isOpen()) saveTlsSessionInfo(*connection);
    }
    std::erase_if(connections_, [](auto& connection) { return !connection->isOpen(); });
}

void HttpConnPool::closeConnectionForDomain(std::string_view domain, LogBase& log) {
    LogContextExitor context(log, "closeConnectionForDomain");
    log.LogData("domain", domain);
    const auto found =
        std::ranges::find_if(connections_, [&](auto& pooled) { return equalsIgnoreCase(pooled->target.host, domain); });
    ProgressMonitor noProgress;
    if (found != connections_.end()) drop(found, true, noProgress, log);
}

void HttpConnPool::removeAllHttpConnections(bool quickDisconnect, ProgressMonitor& progress, LogBase& log) {
    if (connections_.empty()) return;
    LogContextExitor context(log, "removeAllHttpConnections");
    if (log.verbose()) {
        log.LogDataBool("quickDisconnect", quickDisconnect);
        log.LogDataLong("numExistingConnections", connections_.size());
    }
    const uint64_t start = tickCountMs();
    while (!connections_.empty()) drop(connections_.begin(), quickDisconnect, progress, log);
    if (log.verbose()) log.LogElapsedMs("timeToCloseAllConnections", start);
}

void HttpConnPool::clearRecentTlsSessions() {
    recentSessions_.clear();
}

void HttpConnPool::drop(Connections::iterator position, bool quickly, ProgressMonitor& progress, LogBase& log) {
    HttpConnectionRc& connection = **position;
    LogContextExitor context(log, "connection");
    if (log.verbose()) {
        log.LogData("hostname", connection.target.host);
        log.LogDataLong("port", connection.target.port);
    }
    saveTlsSessionInfo(connection);
    if (quickly) {
        connection.quickCloseHttpConnection(progress, log);
    } else {
        connection.cleanCloseHttpConnection(kOrderlyCloseWaitMs, progress, log);
    }
    connections_.erase(position);
}

void HttpConnPool::saveTlsSessionInfo(HttpConnectionRc& connection) {
    if (!connection.tlsSession.isValidForReuse()) return;
    recentSessions_.push_back({connection.target, std::move(connection.tlsSession)});
    if (recentSessions_.size() > kMostRecentSessions) recentSessions_.erase(recentSessions_.begin());
}

}  // namespace vantrel
