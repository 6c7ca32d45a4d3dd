// What the client and the server side of SOCKS share: the protocol's numbers, and the steps of a handshake.
#pragma once

#include <optional>
#include <string>

#include "net/socket/ip_address.h"
#include "net/socket/vantrel_socket.h"

namespace vantrel::socks {

inline constexpr uint8_t kVersion4 = 4;
inline constexpr uint8_t kVersion5 = 5;
inline constexpr uint8_t kConnect = 1;

inline constexpr uint8_t kGranted4 = 0x5A;
inline constexpr uint8_t kRejected4 = 0x5B;

inline constexpr uint8_t kNoAuthentication = 0;
inline constexpr uint8_t kUsernamePassword = 2;
inline constexpr uint8_t kNoAcceptableMethod = 0xFF;
inline constexpr uint8_t kLoginVersion = 1;

inline constexpr uint8_t kIpv4Address = 1;
inline constexpr uint8_t kDomainName = 3;
inline constexpr uint8_t kIpv6Address = 4;

inline constexpr uint8_t kSucceeded = 0;

/// Each step logs its `failure` text when it fails.
struct Wire {
    bool send(ByteView bytes, std::string_view failure) const;
    bool receive(MutableByteView buffer, std::string_view failure) const;
    /// A length byte and that many bytes.
    std::optional<DataBuffer> receiveCounted(std::string_view lengthFailure, std::string_view failure) const;
    std::optional<int> receivePort(std::string_view failure) const;

    VantrelSocket& socket;
    uint32_t timeoutMs;
    SocketParams& params;
    LogBase& log;
};

}  // namespace vantrel::socks
