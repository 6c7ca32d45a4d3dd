#include "net/socket/socket_address.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantrel {

SocketAddress::SocketAddress(const Ipv4Address& address) {
    storage_.v4 = {};
    storage_.v4.sin_family = AF_INET;
    storage_.v4.sin_addr = std::bit_cast<in_addr>(address);
}

SocketAddress::SocketAddress(const Ipv6Address& address) {
    storage_.v6.sin6_family = AF_INET6;
    storage_.v6.sin6_addr = std::bit_cast<in6_addr>(address);
}

SocketAddress::SocketAddress(const sockaddr* address, socklen_t size) {
    std::memcpy(&storage_, address, std::min<size_t>(size, sizeof storage_));
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
    if (const std::optional<Ipv4Address> address = parseIpv4Literal(text)) return SocketAddress(*address);
    if (const std::optional<Ipv6Address> address = parseIpv6(text)) return SocketAddress(*address);
    return std::nullopt;
}

std::string SocketAddress::text() const {
    if (isIpv6()) return formatIpv6(std::bit_cast<Ipv6Address>(storage_.v6.sin6_addr));
    return formatIpv4(std::bit_cast<Ipv4Address>(storage_.v4.sin_addr));
}

SocketAddress SocketAddress::withPort(int port) const {
    SocketAddress address = *this;
    (isIpv6() ? address.storage_.v6.sin6_port : address.storage_.v4.sin_port) = htons(static_cast<uint16_t>(port));
    return address;
}

}  // namespace vantrel
