// The ATTRS structure of SFTP in its four layouts (versions 3, 4, 5 and 6), and the record that holds one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "text/time/sys_time.h"

namespace vantrel {

class ByteReader;
class DataBuffer;
class LogBase;
struct FileStatus;

namespace sftp_attr {
inline constexpr uint32_t kSize = 0x1, kUidGid = 0x2, kPermissions = 0x4, kAccessTime = 0x8, kCreateTime = 0x10,
                          kModifyTime = 0x20, kAcl = 0x40, kOwnerGroup = 0x80, kSubsecondTimes = 0x100, kBits = 0x200,
                          kAllocationSize = 0x400, kTextHint = 0x800, kMimeType = 0x1000, kLinkCount = 0x2000,
                          kUntranslatedName = 0x4000, kCtime = 0x8000, kExtended = 0x80000000;
/// Version 3 sends both times under the bit that later versions give the access time.
inline constexpr uint32_t kAcModTime = kAccessTime;
/// Extended pairs beyond this count are refused.
inline constexpr uint32_t kMaxExtendedPairs = 400;
/// What a stat asks for: in version 4 the fields that it knows, from version 5 every field but the numeric owner.
inline constexpr uint32_t kStatVersion4 =
    kSize | kPermissions | kAccessTime | kCreateTime | kModifyTime | kAcl | kOwnerGroup;
inline constexpr uint32_t kStatLater = kStatVersion4 | kSubsecondTimes | kBits | kAllocationSize | kTextHint |
                                       kMimeType | kLinkCount | kUntranslatedName | kCtime | kExtended;
}  // namespace sftp_attr

/// The format bits of the permissions, as version 3 gives a file's type.
namespace sftp_mode {
inline constexpr uint32_t kFormatMask = 0xF000, kFifo = 0x1000, kCharDevice = 0x2000, kDirectory = 0x4000,
                          kBlockDevice = 0x6000, kRegular = 0x8000, kSpecial = 0x9000, kSymlink = 0xA000,
                          kSocket = 0xC000;
}  // namespace sftp_mode

/// The attribute bits of versions 5 and 6.
namespace sftp_bits {
inline constexpr uint32_t kReadOnly = 0x001, kSystem = 0x002, kHidden = 0x004, kCaseInsensitive = 0x008,
                          kArchive = 0x010, kEncrypted = 0x020, kCompressed = 0x040, kSparse = 0x080,
                          kAppendOnly = 0x100, kImmutable = 0x200, kSync = 0x400;
}  // namespace sftp_bits

/// File type codes of versions 4 to 6; version 3 derives them from the permissions.
enum class SftpFileType : uint8_t {
    none = 0,
    regular = 1,
    directory = 2,
    symlink = 3,
    special = 4,
    unknown = 5,
    socket = 6,
    charDevice = 7,
    blockDevice = 8,
    fifo = 9
};

/// The fields that only versions 4 to 6 carry.
struct SFtpFileAttr4 {
    std::string acl, owner, group, mimeType, untranslatedName;
    int64_t accessTime = 0, createTime = 0, modifyTime = 0, changeTime = 0;
    uint32_t accessNs = 0, createNs = 0, modifyNs = 0, changeNs = 0;
    uint32_t attribBits = 0, attribBitsValid = 0;
    uint8_t textHint = 0;
    uint32_t linkCount = 0;
    uint64_t allocationSize = 0;
};

struct SFtpFileAttr {
    bool hasExtension = false;
    SFtpFileAttr4 ext;
    bool byHandle = false;
    bool sizePresent = false;
    uint8_t type = 0;  ///< an SftpFileType
    uint32_t flags = 0;
    uint64_t size = 0;
    uint32_t uid = 0, gid = 0;
    uint32_t permissions = 0;
    uint32_t accessTime32 = 0, modifyTime32 = 0, createTime32 = 0;
    std::vector<std::pair<std::string, std::string>> extended;
    /// What it was fetched for: a remote path or a handle.
    std::string path;

    /// Reads one structure for `version` (below 4 as 3, above 6 as 6). The fields read before a failure stay.
    [[nodiscard]] bool unpack(uint32_t version, ByteReader& in, LogBase& log);
    /// Writes the fields that `flags` announce.
    void pack(uint32_t version, DataBuffer& out, LogBase& log);

    /// A UTC time; the current time and false when the record holds none.
    bool getLastModifiedSysTime(VantrelSysTime& out) const;
    bool getLastAccessSysTime(VantrelSysTime& out) const;
    bool getCreateSysTime(VantrelSysTime& out) const;
    /// Unix seconds of a time, 0 when absent: the 64-bit field's low 32 bits, else the 32-bit one.
    uint32_t modifyTimeUnix() const;

    /// Stores one 64-bit time (8 access, 16 create, 32 modification), read as UTC whatever the value's flag says.
    void setTime64(uint32_t which, const VantrelSysTime& time);
    void setOwner(std::string_view owner);
    void setGroup(std::string_view group);
    std::string getOwner() const;
    std::string getGroup() const;
    bool is(SftpFileType fileType) const { return type == static_cast<uint8_t>(fileType); }
    /// The bytes of text that the record holds beyond its fixed fields: what a server chose to send in it.
    size_t textBytes() const;
};

/// The ATTRS of an open or set-attribute request that give a remote file the times and bits of a local one, or, without
/// a local file, none.
void packLocalFileAttrs(uint32_t version, const FileStatus* local, DataBuffer& out);

/// The version 3 type from the format bits of the permissions.
uint8_t fileTypeFromPermissions(uint32_t permissions);
/// An unsigned 32-bit Unix time with nanoseconds as a UTC calendar time.
VantrelSysTime unixToSysTime(uint32_t seconds);

}  // namespace vantrel
