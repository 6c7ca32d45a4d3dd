#include "net/socket/resolver.h"

#include <netdb.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "net/socket/dns_cache.h"
#include "net/socket/socket_address.h"
#include "net/socket/socket_errors.h"
#include "platform/clock.h"
#include "platform/system_info.h"
#include "platform/thread.h"

namespace vantrel {
namespace {

constexpr uint64_t kAbortCheckMs = 50;
constexpr uint64_t kNoDeadline = UINT64_MAX;
constexpr std::string_view kLoopback = "127.0.0.1";

struct HostInfo {
    int status = EAI_NONAME;
    std::vector<SocketAddress> addresses;
    std::string officialName;
};

HostInfo getAddressInfo(const std::string& host, int family, int flags = 0) {
    HostInfo info;
    if (containsChar(host, '\0')) return info;
    addrinfo hints = {};
    hints.ai_flags = flags;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    info.status = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (info.status != 0) return info;
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(list, freeaddrinfo);
    if (list->ai_canonname) info.officialName = list->ai_canonname;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        info.addresses.emplace_back(entry->ai_addr, entry->ai_addrlen);
    }
    return info;
}

/// Shared by a caller and its lookup thread, so that the caller may give up and leave.
struct HostnameResolve {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<HostInfo> result;
};

uint64_t deadlineAfter(uint32_t limitMs) {
    return limitMs == 0 ? kNoDeadline : tickCountMs() + limitMs;
}

std::optional<HostInfo> resolveInBackground(const std::string& host, int family, uint64_t deadline,
                                            SocketParams& params, LogBase& log) {
    const auto job = std::make_shared<HostnameResolve>();
    const bool started = startDetachedThread([job, host, family] {
        HostInfo info = getAddressInfo(host, family);
        const std::lock_guard lock(job->mutex);
        job->result = std::move(info);
        job->finished.notify_one();
    });
    if (!started) {
        return log.fail(family == AF_INET ? "Failed to start background thread for resolving IPV4 domain name."
                                          : "Failed to start background thread for resolving domain name.");
    }
    std::unique_lock lock(job->mutex);
    for (uint64_t now = tickCountMs(); now < deadline; now = tickCountMs()) {
        const std::chrono::milliseconds slice(std::min(deadline - now, kAbortCheckMs));
        if (job->finished.wait_for(lock, slice, [&] { return job->result.has_value(); })) return std::move(job->result);
        if (params.abortCheck(log)) return log.fail("DNS lookup aborted by application callback");
    }
    params.timedOut = true;
    return log.fail(family == AF_INET ? "DNS timed out." : "Timeout in resolving domain name.");
}

/// The name in what may be a URL or carry a port, announced to the application.
std::optional<std::string> nameToResolve(std::string_view host, SocketParams& params, LogBase& log) {
    std::string name(host);
    replaceFirstOccurance(name, "http://", "");
    replaceFirstOccurance(name, "https://", "");
    chopAtFirstChar(name, '/');
    chopAtFirstChar(name, ':');
    trim2(name);
    if (name.empty()) {
        log.LogError("Invalid hostname for resolving hostname to IP address.");
        log.LogData("hostname", host);
        return std::nullopt;
    }
    params.progress.progressInfo("HostnameResolve", name);
    return name;
}

std::optional<std::string> resolveHostname(std::string_view host, uint64_t deadline, SocketParams& params,
                                           LogBase& log) {
    const std::optional<std::string> name = nameToResolve(host, params, log);
    if (!name) return std::nullopt;
    log.LogData("dnsCacheLookup", *name);
    std::optional<std::string> address = isIpv4Literal(*name) ? name : dnsCacheLookup(*name);
    if (address && parseIpv4(*address)) {
        log.LogData("dnsCacheHit", *address);
    } else {
        log.LogInfo("Resolving domain name (IPV4)");
        const std::optional<HostInfo> info = resolveInBackground(*name, AF_INET, deadline, params, log);
        if (!info || info->addresses.empty()) return std::nullopt;
        address = info->addresses.front().text();
        dnsCacheInsert(*name, *address);
        log.LogData("resolvedToIp", *address);
    }
    params.progress.progressInfo("ResolvedToIp", *address);
    return address;
}

struct Spelling {
    std::string_view logContext;
    std::string name;
};

/// The name as given, and then what its writer may have meant.
std::vector<Spelling> spellingsOf(std::string_view host) {
    std::vector<Spelling> spellings = {{"resolveHostname1", std::string(host)}};
    std::string cleaned = lowerAscii(host);
    std::erase_if(cleaned, [](char c) { return containsChar(" \t\r\n'\"<>:/@?", c); });
    if (!cleaned.empty() && cleaned.size() != host.size()) spellings.push_back({"resolveHostname2", cleaned});
    if (countCharOccurances(cleaned, '.') == 1) spellings.push_back({"resolveHostname3", "www." + cleaned});
    return spellings;
}

std::optional<std::string> domainLookup_ipv4(std::string_view host, uint32_t limitMs, SocketParams& params,
                                             LogBase& log) {
    LogContextExitor context(log, "domainLookup_ipv4");
    const uint64_t deadline = deadlineAfter(limitMs);
    for (const Spelling& spelling : spellingsOf(host)) {
        LogContextExitor attempt(log, spelling.logContext);
        std::optional<std::string> address = resolveHostname(spelling.name, deadline, params, log);
        if (address || params.hasAnyError()) return address;
    }
    return std::nullopt;
}

std::optional<HostInfo> vn_gethostbyname(std::string_view host) {
    for (const Spelling& spelling : spellingsOf(host)) {
        HostInfo info = getAddressInfo(spelling.name, AF_INET, AI_CANONNAME);
        if (!info.addresses.empty()) return info;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> dnsLookup(std::string_view host, uint32_t limitMs, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "dnsLookup");
    if (log.verbose()) log.LogData("domain", host);
    params.initFlags();
    const std::string_view name = trimmed(host);
    if (name.empty()) return log.fail("DNS lookup failed; domain name is empty");
    if (isIpv4Literal(name)) return std::string(name);
    if (equalsIgnoreCase(name, "localhost")) return std::string(kLoopback);

    std::optional<std::string> address = domainLookup_ipv4(name, limitMs, params, log);
    if (!address) {
        log.LogError("DNS lookup failed.");
        log.LogData("domain", name);
    }
    return address;
}

std::vector<SocketAddress> resolveHostname6(std::string_view host, uint32_t limitMs, SocketParams& params,
                                            LogBase& log) {
    LogContextExitor context(log, "resolveHostname6");
    if (log.verbose()) log.LogDataLong("maxTimeMs", limitMs);
    const std::optional<std::string> name = nameToResolve(host, params, log);
    if (!name) return {};
    if (log.verbose()) log.LogInfo("Resolving domain name (IPV4/IPV6)...");
    std::optional<HostInfo> info = resolveInBackground(*name, AF_UNSPEC, deadlineAfter(limitMs), params, log);
    if (!info) return {};
    if (info->status != 0) {
        LogContextExitor failure(log, "getAddressInfo");
        log.LogError("Failed to get host address info. (3)");
        logResolverError(info->status, log);
        log.LogData("hostOrIpAddr", *name);
    }
    return std::move(info->addresses);
}

std::optional<std::string> canonicalHostName(std::string_view host) {
    const std::optional<HostInfo> info = vn_gethostbyname(host);
    return info ? std::optional(info->officialName) : std::nullopt;
}

std::optional<std::string> hostToIpv4(std::string_view host) {
    // The address of a virtual adapter that leads nowhere.
    constexpr std::string_view kPlaceholder = "169.254.80.80";
    const std::string_view name = trimmed(host);
    if (name.empty() || equalsIgnoreCase(name, "localhost")) return std::string(kLoopback);
    const std::optional<HostInfo> info = vn_gethostbyname(name);
    if (!info) return std::nullopt;
    const std::string first = info->addresses.front().text();
    return first == kPlaceholder && info->addresses.size() > 1 ? info->addresses[1].text() : first;
}

std::string getLocalHostname() {
    static const std::string name = canonicalHostName(getComputerName()).value_or(getComputerName());
    return name.empty() ? "localhost" : name;
}

std::optional<std::string> getLocalIpAddress() {
    return hostToIpv4(getLocalHostname());
}

}  // namespace vantrel
