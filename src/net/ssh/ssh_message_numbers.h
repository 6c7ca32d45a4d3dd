// The message numbers of the SSH transport (RFC 4253 section 12), authentication (RFC 4252 section 6, RFC 4256
// section 3.2) and connection protocols (RFC 4254 section 9), and the reason codes of a refused channel open (RFC 4254
// section 5.1).
#pragma once

#include <cstdint>

namespace vantrel::ssh_msg {

inline constexpr uint8_t kDisconnect = 1;
inline constexpr uint8_t kIgnore = 2;
inline constexpr uint8_t kUnimplemented = 3;
inline constexpr uint8_t kDebug = 4;
inline constexpr uint8_t kServiceRequest = 5;
inline constexpr uint8_t kServiceAccept = 6;
inline constexpr uint8_t kKexInit = 20;
inline constexpr uint8_t kNewKeys = 21;
/// The numbers that each key exchange method gives its own messages.
inline constexpr uint8_t kFirstKexMethodMessage = 30;
inline constexpr uint8_t kLastKexMethodMessage = 49;

/// A message of the key exchange itself: KEXINIT, NEWKEYS or one of the method's.
constexpr bool isKeyExchangeMessage(unsigned type) {
    return type == kKexInit || type == kNewKeys || (type >= kFirstKexMethodMessage && type <= kLastKexMethodMessage);
}

inline constexpr uint8_t kUserAuthRequest = 50;
inline constexpr uint8_t kUserAuthFailure = 51;
inline constexpr uint8_t kUserAuthSuccess = 52;
inline constexpr uint8_t kUserAuthBanner = 53;
/// The number that each authentication method gives its first message of its own: the "publickey" method's PK_OK,
/// the "password" method's change request, and the "keyboard-interactive" method's info request.
inline constexpr uint8_t kUserAuthPkOk = 60;
inline constexpr uint8_t kPasswordChangeRequest = 60;
inline constexpr uint8_t kInfoRequest = 60;
inline constexpr uint8_t kInfoResponse = 61;

inline constexpr uint8_t kGlobalRequest = 80;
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

/// A message that names a channel: the recipient channel is its first field. CHANNEL_OPEN names none yet.
constexpr bool isChannelMessage(unsigned type) {
    return type >= kChannelOpenConfirmation && type <= kChannelFailure;
}

inline constexpr uint32_t kOpenAdministrativelyProhibited = 1;

}  // namespace vantrel::ssh_msg
