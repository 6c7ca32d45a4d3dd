// SFtpDir and SFtpFile: a directory listing read over SFTP, and one of its entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/cls_base.h"
#include "net/sftp/sftp_listing.h"

namespace vantrel {

class ClsDateTime;

class ClsSFtpFile final : public ClsBase {
public:
    ClsSFtpFile() = default;
    explicit ClsSFtpFile(const SftpEntry& from) : entry(from) {}

    std::string get_Filename() const { return entry.filename; }
    std::string get_FileType() const;
    bool get_IsRegular() const { return entry.attr.type == 1; }
    bool get_IsDirectory() const { return entry.attr.type == 2; }
    bool get_IsSymLink() const { return entry.attr.type == 3; }
    int64_t get_Size64() const { return static_cast<int64_t>(entry.attr.size); }
    int get_Size32() const;
    std::string get_SizeStr() const { return std::to_string(get_Size64()); }
    int get_Uid() const { return static_cast<int>(entry.attr.uid); }
    int get_Gid() const { return static_cast<int>(entry.attr.gid); }
    int get_Permissions() const { return static_cast<int>(entry.attr.permissions); }
    std::string get_Owner() const { return entry.attr.getOwner(); }
    std::string get_Group() const { return entry.attr.getGroup(); }
    bool get_IsReadOnly() const { return bit(0x001); }
    bool get_IsSystem() const { return bit(0x002); }
    bool get_IsHidden() const { return bit(0x004); }
    bool get_IsCaseInsensitive() const { return bit(0x008); }
    bool get_IsArchive() const { return bit(0x010); }
    bool get_IsEncrypted() const { return bit(0x020); }
    bool get_IsCompressed() const { return bit(0x040); }
    bool get_IsSparse() const { return bit(0x080); }
    bool get_IsAppendOnly() const { return bit(0x100); }
    bool get_IsImmutable() const { return bit(0x200); }
    bool get_IsSync() const { return bit(0x400); }
    std::string get_LastAccessTimeStr();
    std::string get_LastModifiedTimeStr();
    std::string get_CreateTimeStr();
    Ref<ClsDateTime> GetLastAccessDt();
    Ref<ClsDateTime> GetLastModifiedDt();
    Ref<ClsDateTime> GetCreateDt();

    /// The time as a local calendar time; the current time when the entry has none.
    VantrelSysTime localTime(int which, LogBase& log) const;

    SftpEntry entry;

private:
    bool bit(uint32_t mask) const { return entry.attr.hasExtension && (entry.attr.ext.attribBits & mask) != 0; }
};

class ClsSFtpDir final : public ClsBase {
public:
    int get_NumFilesAndDirs();
    std::string get_OriginalPath();
    bool GetFilename(int index, std::string& out);
    Ref<ClsSFtpFile> GetFileObject(int index);
    void Sort(std::string_view field, bool ascending);

    std::vector<SftpEntry> entries;
    std::string originalPath;
};

}  // namespace vantrel
