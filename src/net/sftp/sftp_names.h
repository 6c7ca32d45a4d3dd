// The numbers of the SSH File Transfer Protocol: message types, status codes and their names, for versions 3 to 6.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

class LogBase;

namespace fxp {
inline constexpr uint8_t kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5, kWrite = 6, kLstat = 7, kFstat = 8,
                         kSetstat = 9, kFsetstat = 10, kOpendir = 11, kReaddir = 12, kRemove = 13, kMkdir = 14,
                         kRmdir = 15, kRealpath = 16, kStat = 17, kRename = 18, kReadlink = 19, kSymlink = 20,
                         kStatus = 101, kHandle = 102, kData = 103, kName = 104, kAttrs = 105, kExtended = 200,
                         kExtendedReply = 201;
}  // namespace fxp

namespace fx {
inline constexpr uint32_t kOk = 0, kEof = 1, kNoSuchFile = 2, kPermissionDenied = 3, kFailure = 4, kBadMessage = 5,
                          kNoSuchPath = 10;
}  // namespace fx

/// The request that fetches attributes: of an open handle, of a path, or of a path whose last link is not followed.
struct SftpStatRequest {
    uint8_t type;
    const char* name;  ///< as the log gives it, "FXP_STAT"
};
SftpStatRequest statRequest(bool isHandle, bool followLinks);

/// "SSH_FXP_READ" and so on; "UNKNOWN" for a number without a name.
const char* fxpMsgName(unsigned type);
/// "SSH_FX_EOF" and so on; null above 31.
const char* fxStatusName(uint32_t code);
/// Whether a reply of this type may come from a server at all.
bool isKnownFxpType(unsigned type);

/// The hint that goes with SSH_FX_NO_SUCH_FILE.
inline constexpr const char* kNoSuchFileNote =
    "Note: If the SSH/SFTP server is NOT Windows, then the remote filesystem is most likely case-sensitive.  If there "
    "is a difference in case, you will get this error.";

/// Logs the status of the download stream under "fx_status".
void logFxStatus(uint32_t code, LogBase& log);

}  // namespace vantrel

namespace vantrel {
/// Octal digits without leading zeros ("644"); "0" for 0.
std::string octalText(uint32_t value);
}  // namespace vantrel
