// IP addresses as text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

using Ipv4Address = std::array<uint8_t, 4>;
using Ipv6Address = std::array<uint8_t, 16>;

constexpr bool isValidPort(int port) {
    return port >= 0 && port <= UINT16_MAX;
}

/// Exactly four decimal groups of at most 255.
std::optional<Ipv4Address> parseIpv4(std::string_view text);
/// Also takes the old short, octal and hexadecimal forms, such as "127.1".
std::optional<Ipv4Address> parseIpv4Literal(std::string_view text);
inline bool isIpv4Literal(std::string_view text) {
    return parseIpv4Literal(text).has_value();
}
/// The forms of RFC 4291 section 2.2, without brackets.
std::optional<Ipv6Address> parseIpv6(std::string_view text);

std::string formatIpv4(std::span<const uint8_t, 4> address);
/// The first longest run of zero groups becomes "::", even a single one.
std::string formatIpv6(const Ipv6Address& address);

/// Whether a peer outside the local network could not reach the address.
bool isPrivateOrLoopbackIpv4(std::string_view text);

/// The bare name or address in what a caller gave as a host. "localhost" is always 127.0.0.1.
std::string normalizeHostname(std::string_view host);

}  // namespace vantrel
