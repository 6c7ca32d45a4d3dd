/*
 * Converts IP addresses between text and bytes in network order, and tidies host names given by
 * callers. Two IPv4 parsers differ in strictness: parseIpv4() demands four decimal groups, while
 * parseIpv4Literal() takes whatever inet_aton does. The parsers return nullopt for bad text. The
 * functions share no state.
 */
#include "net/socket/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>

#include "core/bytes.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"

namespace vantrel {
namespace {

using Ipv6Groups = std::array<uint16_t, 8>;

struct ZeroRun {
    size_t start = 0;
    size_t length = 0;
};

ZeroRun longestZeroRun(const Ipv6Groups& groups) {
    ZeroRun longest;
    size_t length = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        length = groups[i] == 0 ? length + 1 : 0;
        // Only a strictly longer run replaces the earlier one, so the first wins a tie. With zeros
        // in groups 2 and 3, i is 3 and length is 2, which gives a start of 2.
        if (length > longest.length) longest = {i + 1 - length, length};
    }
    return longest;
}

std::string joinGroups(std::span<const uint16_t> groups) {
    std::string text;
    for (const uint16_t group : groups) text += (text.empty() ? "" : ":") + zeroPadded(group, 1, 16);
    return text;
}

}  // namespace

std::optional<Ipv4Address> parseIpv4(std::string_view text) {
    Ipv4Address address;
    const std::vector<std::string_view> groups = split(text, '.');
    if (groups.size() != address.size()) return std::nullopt;
    for (size_t i = 0; i < address.size(); ++i) {
        const std::optional<uint64_t> value = parseUnsigned(groups[i]);
        if (!value || *value > UINT8_MAX) return std::nullopt;
        address[i] = static_cast<uint8_t>(*value);
    }
    return address;
}

std::optional<Ipv4Address> parseIpv4Literal(std::string_view text) {
    // inet_aton would stop quietly at a blank or a zero byte.
    if (containsCharInRange(text, 0, ' ')) return std::nullopt;
    in_addr parsed;
    if (inet_aton(std::string(text).c_str(), &parsed) == 0) return std::nullopt;
    Ipv4Address address;
    // Storing the value big-endian puts the first group at index 0 on any host, so "127.1" gives
    // 127, 0, 0, 1.
    storeBe32(address.data(), ntohl(parsed.s_addr));
    return address;
}

std::optional<Ipv6Address> parseIpv6(std::string_view text) {
    Ipv6Address address;
    // A zero byte would end the C string early and hide whatever follows it.
    if (containsChar(text, '\0') || inet_pton(AF_INET6, std::string(text).c_str(), address.data()) != 1) {
        return std::nullopt;
    }
    return address;
}

std::string formatIpv4(std::span<const uint8_t, 4> address) {
    std::string text;
    for (const uint8_t group : address) text += (text.empty() ? "" : ".") + std::to_string(group);
    return text;
}

std::string formatIpv6(const Ipv6Address& address) {
    Ipv6Groups groups;
    for (size_t i = 0; i < groups.size(); ++i) groups[i] = loadBe16(&address[2 * i]);
    const ZeroRun run = longestZeroRun(groups);
    const auto tail = std::span(address).last<4>();
    // Five zero groups and then FFFF mark an IPv4-mapped address, whose last four bytes are
    // written in dotted form.
    if (run.start == 0 && run.length == 5 && groups[5] == 0xFFFF) return "::ffff:" + formatIpv4(tail);
    // Values of 0 and 1 are left out so that "::" and "::1" keep their usual form.
    if (run.start == 0 && run.length >= 6 && loadBe32(tail.data()) > 1) return "::" + formatIpv4(tail);

    const std::span<const uint16_t> all(groups);
    if (run.length == 0) return joinGroups(all);
    // Groups 1,0,0,2,0,0,0,3 have their longest run at 4 with length 3, giving "1:0:0:2::3". When
    // all groups are zero both sides are empty and "::" remains.
    return joinGroups(all.first(run.start)) + "::" + joinGroups(all.subspan(run.start + run.length));
}

bool isPrivateOrLoopbackIpv4(std::string_view text) {
    if (!isIpv4Literal(text)) return false;
    if (text == "127.0.0.1" || text.starts_with("192.168.") || text.starts_with("10.")) return true;
    const std::optional<Ipv4Address> address = parseIpv4(text);
    // A literal that only the lenient parser takes, such as "127.1", counts as private. Otherwise
    // this tests the range 172.16 to 172.31.
    return !address || ((*address)[0] == 172 && (*address)[1] >= 16 && (*address)[1] <= 31);
}

std::string normalizeHostname(std::string_view host) {
    std::string name(host);
    for (const std::string_view scheme : {"ftp://", "http://", "https://"}) replaceFirstOccurance(name, scheme, "");
    removeCharOccurances(name, '/');
    trim2(name);
    // The brackets of an IPv6 address go, so "[::1]" becomes "::1".
    if (name.starts_with('[') && containsChar(name, ':') && !containsChar(name, '.')) {
        std::erase_if(name, [](char c) { return c == '[' || c == ']'; });
    }
    return equalsIgnoreCase(name, "localhost") ? "127.0.0.1" : name;
}

}  // namespace vantrel
