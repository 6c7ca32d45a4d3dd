#include "net/sftp/sftp_names.h"

#include <array>

#include "core/log_base.h"

namespace vantrel {

namespace {

struct TypeName {
    unsigned type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {1, "SSH_FXP_INIT"},
    {2, "SSH_FXP_VERSION"},
    {3, "SSH_FXP_OPEN"},
    {4, "SSH_FXP_CLOSE"},
    {5, "SSH_FXP_READ"},
    {6, "SSH_FXP_WRITE"},
    {7, "SSH_FXP_LSTAT"},
    {8, "SSH_FXP_FSTAT"},
    {9, "SSH_FXP_SETSTAT"},
    {10, "SSH_FXP_FSETSTAT"},
    {11, "SSH_FXP_OPENDIR"},
    {12, "SSH_FXP_READDIR"},
    {13, "SSH_FXP_REMOVE"},
    {14, "SSH_FXP_MKDIR"},
    {15, "SSH_FXP_RMDIR"},
    {16, "SSH_FXP_REALPATH"},
    {17, "SSH_FXP_STAT"},
    {18, "SSH_FXP_RENAME"},
    {19, "SSH_FXP_READLINK"},
    {21, "SSH_FXP_LINK"},
    {22, "SSH_FXP_BLOCK"},
    {23, "SSH_FXP_UNBLOCK"},
    {101, "SSH_FXP_STATUS"},
    {102, "SSH_FXP_HANDLE"},
    {103, "SSH_FXP_DATA"},
    {104, "SSH_FXP_NAME"},
    {105, "SSH_FXP_ATTRS"},
    {200, "SSH_FXP_EXTENDED"},
    {201, "SSH_FXP_EXTENDED_REPLY"},
};

constexpr std::array<const char*, 32> kStatusNames = {
    "SSH_FX_OK",
    "SSH_FX_EOF",
    "SSH_FX_NO_SUCH_FILE",
    "SSH_FX_PERMISSION_DENIED",
    "SSH_FX_FAILURE",
    "SSH_FX_BAD_MESSAGE",
    "SSH_FX_NO_CONNECTION",
    "SSH_FX_CONNECTION_LOST",
    "SSH_FX_OP_UNSUPPORTED",
    "SSH_FX_INVALID_HANDLE",
    "SSH_FX_NO_SUCH_PATH",
    "SSH_FX_FILE_ALREADY_EXISTS",
    "SSH_FX_WRITE_PROTECT",
    "SSH_FX_NO_MEDIA",
    "SSH_FX_NO_SPACE_ON_FILESYSTEM",
    "SSH_FX_QUOTA_EXCEEDED",
    "SSH_FX_UNKNOWN_PRINCIPAL",
    "SSH_FX_LOCK_CONFLICT",
    "SSH_FX_DIR_NOT_EMPTY",
    "SSH_FX_NOT_A_DIRECTORY",
    "SSH_FX_INVALID_FILENAME",
    "SSH_FX_LINK_LOOP",
    "SSH_FX_CANNOT_DELETE",
    "SSH_FX_INVALID_PARAMETER",
    "SSH_FX_FILE_IS_A_DIRECTORY",
    "SSH_FX_BYTE_RANGE_LOCK_CONFLICT",
    "SSH_FX_BYTE_RANGE_LOCK_REFUSED",
    "SSH_FX_DELETE_PENDING",
    "SSH_FX_FILE_CORRUPT",
    "SSH_FX_OWNER_INVALID",
    "SSH_FX_GROUP_INVALID",
    "SSH_FX_NO_MATCHING_BYTE_RANGE_LOCK",
};

}  // namespace

SftpStatRequest statRequest(bool isHandle, bool followLinks) {
    if (isHandle) return {fxp::kFstat, "FXP_FSTAT"};
    return followLinks ? SftpStatRequest{fxp::kStat, "FXP_STAT"} : SftpStatRequest{fxp::kLstat, "FXP_LSTAT"};
}

const char* fxpMsgName(unsigned type) {
    for (const TypeName& row : kTypeNames)
        if (row.type == type) return row.name;
    return "UNKNOWN";
}

const char* fxStatusName(uint32_t code) {
    return code < kStatusNames.size() ? kStatusNames[code] : nullptr;
}

bool isKnownFxpType(unsigned type) {
    return (type >= 1 && type <= 20) || (type >= 101 && type <= 105) || type == 200 || type == 201;
}

void logFxStatus(uint32_t code, LogBase& log) {
    if (const char* name = fxStatusName(code)) {
        log.LogData("fx_status", name);
        if (code == fx::kNoSuchFile) log.LogInfo(kNoSuchFileNote);
    } else {
        log.LogDataLong("fx_status", code);
    }
}

}  // namespace vantrel

namespace vantrel {
std::string octalText(uint32_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
        value >>= 3;
    } while (value != 0);
    return digits;
}
}  // namespace vantrel
