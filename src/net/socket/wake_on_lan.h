#pragma once

#include <string_view>

namespace vantrel {

class LogBase;

/// Broadcasts the magic packet that wakes the computer with this MAC address. The SecureOn password may be empty.
[[nodiscard]] bool sendWakeOnLan(std::string_view macAddressHex, int port, std::string_view broadcastAddress,
                                 std::string_view passwordHex, LogBase& log);

}  // namespace vantrel
