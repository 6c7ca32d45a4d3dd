#include "api/sftp/cls_sftp_dir.h"

#include "api/text/cls_date_time.h"
#include "core/log_base.h"
#include "frame/method_frame.h"
#include "text/time/date_text.h"

namespace vantrel {

namespace {
enum TimeKind { kAccess = 0, kModified = 1, kCreated = 2 };
}  // namespace

std::string ClsSFtpFile::get_FileType() const {
    switch (entry.attr.type) {
        case 2: return "directory";
        case 3: return "symLink";
        case 4: return "special";
        case 5: return "unknown";
        case 6: return "socket";
        case 7: return "charDevice";
        case 8: return "blockDevice";
        case 9: return "fifo";
        default: return "regular";
    }
}

int ClsSFtpFile::get_Size32() const {
    return entry.attr.size >> 32 ? -1 : static_cast<int>(static_cast<uint32_t>(entry.attr.size));
}

VantrelSysTime ClsSFtpFile::localTime(int which, LogBase& log) const {
    VantrelSysTime time;
    bool found = which == kAccess     ? entry.attr.getLastAccessSysTime(time)
                 : which == kModified ? entry.attr.getLastModifiedSysTime(time)
                                      : entry.attr.getCreateSysTime(time);
    if (!found && log.verbose()) log.LogInfo("No date/time found, using current date/time");
    time.toLocalSysTime();
    return time;
}

std::string ClsSFtpFile::get_LastAccessTimeStr() {
    MethodFrame call(*this, "LastAccessTimeStr");
    return formatRfc822Date(localTime(kAccess, call.log()));
}

std::string ClsSFtpFile::get_LastModifiedTimeStr() {
    MethodFrame call(*this, "LastModifiedTimeStr");
    return formatRfc822Date(localTime(kModified, call.log()));
}

std::string ClsSFtpFile::get_CreateTimeStr() {
    MethodFrame call(*this, "CreateTimeStr");
    return formatRfc822Date(localTime(kCreated, call.log()));
}

Ref<ClsDateTime> ClsSFtpFile::GetLastAccessDt() {
    MethodFrame call(*this, "GetLastAccessDt");
    return makeRef<ClsDateTime>(localTime(kAccess, call.log()));
}

Ref<ClsDateTime> ClsSFtpFile::GetLastModifiedDt() {
    MethodFrame call(*this, "GetLastModifiedDt");
    return makeRef<ClsDateTime>(localTime(kModified, call.log()));
}

Ref<ClsDateTime> ClsSFtpFile::GetCreateDt() {
    MethodFrame call(*this, "GetCreateDt");
    return makeRef<ClsDateTime>(localTime(kCreated, call.log()));
}

int ClsSFtpDir::get_NumFilesAndDirs() {
    const CritSecExitor lock(objectLock());
    return static_cast<int>(entries.size());
}

std::string ClsSFtpDir::get_OriginalPath() {
    const CritSecExitor lock(objectLock());
    return originalPath;
}

bool ClsSFtpDir::GetFilename(int index, std::string& out) {
    const CritSecExitor lock(objectLock());
    out.clear();
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return false;
    out = entries[static_cast<size_t>(index)].filename;
    return true;
}

Ref<ClsSFtpFile> ClsSFtpDir::GetFileObject(int index) {
    MethodFrame call(*this, "GetFileObject", MethodFrame::Header::None);
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return nullptr;
    return makeRef<ClsSFtpFile>(entries[static_cast<size_t>(index)]);
}

void ClsSFtpDir::Sort(std::string_view field, bool ascending) {
    MethodFrame call(*this, "Sort");
    sortEntries(entries, field, ascending);
}

}  // namespace vantrel
