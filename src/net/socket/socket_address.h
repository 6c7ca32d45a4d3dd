// An IP address and a port in the form that the system's socket calls take.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>
#include <string_view>

#include "net/socket/ip_address.h"

namespace vantrel {

class SocketAddress {
public:
    /// Room for a system call to fill.
    SocketAddress() = default;
    explicit SocketAddress(const Ipv4Address& address);
    explicit SocketAddress(const Ipv6Address& address);
    SocketAddress(const sockaddr* address, socklen_t size);

    /// A literal of either family.
    static std::optional<SocketAddress> parse(std::string_view text);

    int family() const { return storage_.any.sa_family; }
    bool isIpv6() const { return family() == AF_INET6; }
    std::string text() const;
    int port() const { return ntohs(isIpv6() ? storage_.v6.sin6_port : storage_.v4.sin_port); }
    SocketAddress withPort(int port) const;

    const sockaddr* data() const { return &storage_.any; }
    sockaddr* data() { return &storage_.any; }
    socklen_t size() const { return family() == AF_INET ? sizeof storage_.v4 : sizeof storage_.v6; }

private:
    union {
        sockaddr_in6 v6;
        sockaddr_in v4;
        sockaddr any;
    } storage_ = {};
};

}  // namespace vantrel
