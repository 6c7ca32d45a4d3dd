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
    bool get_IsRegular() const { return entry.attr.is(SftpFileType::regular); }
    bool get_IsDirectory() const { return entry.attr.is(SftpFileType::directory); }
    bool get_IsSymLink() const { return entry.attr.is(SftpFileType::symlink); }
    int64_t get_Size64() const { return static_cast<int64_t>(entry.attr.size); }
    int get_Size32() const;
    std::string get_SizeStr() const { return std::to_string(get_Size64()); }
    int get_Uid() const { return static_cast<int>(entry.attr.uid); }
    int get_Gid() const { return static_cast<int>(entry.attr.gid); }
    int get_Permissions() const { return static_cast<int>(entry.attr.permissions); }
    std::string get_Owner() const { return entry.attr.getOwner(); }
    std::string get_Group() const { return entry.attr.getGroup(); }
    bool get_IsReadOnly() const { return bit(sftp_bits::kReadOnly); }
    bool get_IsSystem() const { return bit(sftp_bits::kSystem); }
    bool get_IsHidden() const { return bit(sftp_bits::kHidden); }
    bool get_IsCaseInsensitive() const { return bit(sftp_bits::kCaseInsensitive); }
    bool get_IsArchive() const { return bit(sftp_bits::kArchive); }
    bool get_IsEncrypted() const { return bit(sftp_bits::kEncrypted); }
    bool get_IsCompressed() const { return bit(sftp_bits::kCompressed); }
    bool get_IsSparse() const { return bit(sftp_bits::kSparse); }
    bool get_IsAppendOnly() const { return bit(sftp_bits::kAppendOnly); }
    bool get_IsImmutable() const { return bit(sftp_bits::kImmutable); }
    bool get_IsSync() const { return bit(sftp_bits::kSync); }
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
