// The message numbers of the SSH transport (RFC 4253 section 12) and connection protocols (RFC 4254 section 9), and
// the reason codes of a refused channel open (RFC 4254 section 5.1).
#pragma once

#include <cstdint>

namespace vantrel::ssh_msg {

inline constexpr uint8_t kDisconnect = 1;
inline constexpr uint8_t kIgnore = 2;
inline constexpr uint8_t kUnimplemented = 3;
inline constexpr uint8_t kDebug = 4;
inline constexpr uint8_t kKexInit = 20;
inline constexpr uint8_t kNewKeys = 21;
/// The numbers that each key exchange method gives its own messages.
inline constexpr uint8_t kFirstKexMethodMessage = 30;
inline constexpr uint8_t kLastKexMethodMessage = 49;

/// A message of the key exchange itself: KEXINIT, NEWKEYS or one of the method's.
constexpr bool isKeyExchangeMessage(unsigned type) {
    return type == kKexInit || type == kNewKeys || (type >= kFirstKexMethodMessage && type <= kLastKexMethodMessage);
}

inline constexpr uint8_t kRequestSuccess = 81;
inline constexpr uint8_t kRequestFailure = 82;
inline constexpr uint8_t kChannelOpen = 90;
inline constexpr uint8_t kChannelOpenConfirmation = 91;
inline constexpr uint8_t kChannelOpenFailure = 92;
inline constexpr uint8_t kChannelWindowAdjust = 93;
inline constexpr uint8_t kChannelData = 94;
inline constexpr uint8_t kChannelExtendedData = 95;
inline constexpr uint8_t kChannelEof = 96;
inline constexpr uint8_t kChannelClose = 97;
inline constexpr uint8_t kChannelRequest = 98;
inline constexpr uint8_t kChannelSuccess = 99;
inline constexpr uint8_t kChannelFailure = 100;

inline constexpr uint32_t kOpenAdministrativelyProhibited = 1;

}  // namespace vantrel::ssh_msg
