// Host names to addresses. Lookups run on a thread of their own, so that a time limit or an abort can end the wait;
// `params` then says which it was. A limit of 0 means none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket/socket_params.h"

namespace vantrel {

class SocketAddress;

/// The IPv4 address of a host, through the DNS cache. A name that fails is tried again without stray characters, and
/// one with a single dot once more with "www." in front.
std::optional<std::string> dnsLookup(std::string_view host, uint32_t limitMs, SocketParams& params, LogBase& log);

/// All addresses of a host, of both families and without the cache. Empty on failure.
std::vector<SocketAddress> resolveHostname6(std::string_view host, uint32_t limitMs, SocketParams& params,
                                            LogBase& log);

// These wait for as long as the system's resolver takes.
std::optional<std::string> canonicalHostName(std::string_view host);
std::optional<std::string> hostToIpv4(std::string_view host);
/// The official name of this computer, looked up once; "localhost" when it has none.
std::string getLocalHostname();
/// The IPv4 address of that name.
std::optional<std::string> getLocalIpAddress();

}  // namespace vantrel
