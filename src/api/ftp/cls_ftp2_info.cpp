// What Ftp2 tells of the files of the current remote directory: from the cached listing, or by SIZE and MDTM.
#include "api/ftp/cls_ftp2.h"

#include "api/text/cls_date_time.h"
#include "core/log_base.h"
#include "core/string_number.h"
#include "frame/method_frame.h"
#include "net/socket/socket_params.h"
#include "text/encoding/quoted_printable.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kNoListing = "Failed to get directory contents";

/// -1, with the reason, for a size that an int cannot hold.
int toInt32(int64_t size, LogBase& log) {
    if (size == -1) return -1;
    if ((static_cast<uint64_t>(size) >> 32) != 0) {
        log.LogError("Size to large for 32-bits");
        return -1;
    }
    if (size > INT32_MAX) {
        log.LogError("Size to large for 32-bits.");
        return -1;
    }
    return static_cast<int>(size);
}

VantrelSysTime localTimeOf(const VantrelFileTime& time) {
    VantrelSysTime utc = VantrelSysTime::fromUnixTime(time.seconds);
    fixupSysTimeFields(utc);
    return utc.inLocalTime();
}

}  // namespace

bool ClsFtp2::cacheListing(SocketParams& params, LogBase& log) {
    forcePassiveIfHttpProxy(log);
    return engine.ensureDirListing(AllowMlsd, *this, false, params, log);
}

bool ClsFtp2::GetFilename(int index, std::string& out) {
    MethodFrame call(*this, "GetFilename");
    SocketParams params(call.progress());
    out.clear();
    if (!cacheListing(params, call.log())) return call.fail(kNoListing);
    const FtpListingEntry* entry = engine.entryAt(index);
    if (!entry) return call.finish(false);
    out = entry->name;
    return call.finish(true);
}

bool ClsFtp2::GetIsDirectory(int index) {
    MethodFrame call(*this, "GetIsDirectory");
    SocketParams params(call.progress());
    if (!cacheListing(params, call.log())) return call.log().fail(kNoListing);
    return index >= 0 && engine.isDirectoryAt(static_cast<size_t>(index), params, call.log());
}

bool ClsFtp2::GetIsSymbolicLink(int index) {
    MethodFrame call(*this, "GetIsSymbolicLink");
    SocketParams params(call.progress());
    if (!cacheListing(params, call.log())) return call.log().fail(kNoListing);
    const FtpListingEntry* entry = engine.entryAt(index);
    return entry && entry->isSymbolicLink;
}

int64_t ClsFtp2::GetSize64(int index) {
    MethodFrame call(*this, "GetSize64");
    logProgressMonitoring(call.log());
    LogContextExitor context(call.log(), "getSize64");
    SocketParams params(call.progress());
    if (!cacheListing(params, call.log())) {
        call.log().LogError(kNoListing);
        return -1;
    }
    const FtpListingEntry* entry = engine.entryAt(index);
    return entry ? static_cast<int64_t>(entry->size) : 0;
}

int ClsFtp2::GetSize(int index) {
    const int64_t size = GetSize64(index);
    return toInt32(size, log());
}

bool ClsFtp2::GetSizeStr(int index, std::string& out) {
    MethodFrame call(*this, "GetSizeStr");
    SocketParams params(call.progress());
    out.clear();
    if (!cacheListing(params, call.log())) return call.log().fail(kNoListing);
    const FtpListingEntry* entry = engine.entryAt(index);
    out = std::to_string(entry ? entry->size : 0);
    call.log().LogData("retval", out);
    return true;
}

bool ClsFtp2::entryText(std::string_view method, int index, std::string FtpListingEntry::*member, std::string& out) {
    MethodFrame call(*this, method);
    SocketParams params(call.progress());
    out.clear();
    if (!cacheListing(params, call.log())) return call.finish(false);
    const FtpListingEntry* entry = engine.entryAt(index);
    if (!entry) return call.finish(false);
    out = entry->*member;
    return call.finish(true);
}

bool ClsFtp2::GetPermType(int index, std::string& out) {
    return entryText("GetPermType", index, &FtpListingEntry::permType, out);
}

bool ClsFtp2::GetPermissions(int index, std::string& out) {
    return entryText("GetPermissions", index, &FtpListingEntry::permissions, out);
}

bool ClsFtp2::GetOwner(int index, std::string& out) {
    return entryText("GetOwner", index, &FtpListingEntry::owner, out);
}

bool ClsFtp2::GetGroup(int index, std::string& out) {
    return entryText("GetGroup", index, &FtpListingEntry::group, out);
}

bool ClsFtp2::entryTime(int index, bool created, VantrelSysTime& local, SocketParams& params, LogBase& log) {
    if (!cacheListing(params, log)) return log.fail(kNoListing);
    const FtpListingEntry* entry = engine.entryAt(index);
    if (!entry) {
        log.LogError(created ? "Failed to get directory information (9)" : "Failed to get directory information (14)");
        log.LogDataLong("index", index);
        return false;
    }
    local = localTimeOf(created ? entry->creationTime : entry->lastWriteTime);
    return true;
}

bool ClsFtp2::GetLastModifiedTimeStr(int index, std::string& out) {
    MethodFrame call(*this, "GetLastModifiedTimeStr");
    SocketParams params(call.progress());
    VantrelSysTime time;
    out.clear();
    if (!entryTime(index, false, time, params, call.log())) return false;
    out = formatRfc822Date(time);
    return true;
}

bool ClsFtp2::GetCreateTimeStr(int index, std::string& out) {
    MethodFrame call(*this, "GetCreateTimeStr");
    SocketParams params(call.progress());
    VantrelSysTime time;
    out.clear();
    if (!entryTime(index, true, time, params, call.log())) return false;
    out = formatRfc822Date(time);
    return true;
}

Ref<ClsDateTime> ClsFtp2::GetLastModDt(int index) {
    MethodFrame call(*this, "GetLastModDt");
    SocketParams params(call.progress());
    VantrelSysTime time;
    if (!entryTime(index, false, time, params, call.log())) return nullptr;
    return makeRef<ClsDateTime>(time);
}

Ref<ClsDateTime> ClsFtp2::GetCreateDt(int index) {
    MethodFrame call(*this, "GetCreateDt");
    SocketParams params(call.progress());
    VantrelSysTime time;
    if (!entryTime(index, true, time, params, call.log())) return nullptr;
    return makeRef<ClsDateTime>(time);
}

int64_t ClsFtp2::getSize64ByName(Text name, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "getSize64ByName");
    forcePassiveIfHttpProxy(log);
    const bool cached = engine.listingValid();
    if (cached) {
        if (const int64_t index = engine.findListingIndex(name); index >= 0) {
            if (log.verbose()) log.LogInfo("Size information is already cached.");
            const FtpListingEntry* entry = engine.entryAt(index);
            return entry ? static_cast<int64_t>(entry->size) : 0;
        }
    }
    if (engine.hasSize) {
        if (log.verbose()) log.LogInfo(cached ? "Getting size via SIZE command" : "Getting size via SIZE command.");
        std::string size;
        if (!engine.sizeCmd(name, true, size, params, log)) return -1;
        return int64Value(size);
    }
    if (log.verbose()) {
        log.LogInfo(cached ? "Fetching directory listing for file size information."
                           : "Fetching directory listing for file size information..");
    }
    engine.forceListPattern("*");
    if (!cacheListing(params, log)) {
        log.LogError(kNoListing);
        return -1;
    }
    const int64_t index = engine.findListingIndex(name);
    const FtpListingEntry* entry = engine.entryAt(index);
    return entry ? static_cast<int64_t>(entry->size) : -1;
}

int ClsFtp2::GetSizeByName(Text name) {
    MethodFrame call(*this, "GetSizeByName");
    LogBase& log = call.log();
    log.LogData("fileName", name);
    log.LogData("commandCharset", engine.settings.CommandCharset);
    if (log.verbose()) LogDataQP(log, "remotePathQP", asBytes(name));
    SocketParams params(call.progress());
    const int size = toInt32(getSize64ByName(name, params, log), log);
    log.LogDataLong("sizeInBytes", size);
    return size;
}

int64_t ClsFtp2::GetSizeByName64(Text name) {
    MethodFrame call(*this, "GetSizeByName64");
    LogBase& log = call.log();
    log.LogData("filePath", name);
    log.LogData("commandCharset", engine.settings.CommandCharset);
    SocketParams params(call.progress());
    const int64_t size = getSize64ByName(name, params, log);
    log.LogDataLong("sizeInBytes", size);
    return size;
}

bool ClsFtp2::GetSizeStrByName(Text name, std::string& out) {
    MethodFrame call(*this, "GetSizeStrByName");
    SocketParams params(call.progress());
    out.clear();
    const int64_t size = getSize64ByName(name, params, call.log());
    if (size < 0) return false;
    out = std::to_string(size);
    return true;
}

bool ClsFtp2::timeByName(Text name, bool created, VantrelSysTime& local, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, created ? "GetCreateTimeByName" : "GetLastModifiedTimeByName");
    log.LogData("fileName", name);
    log.LogData("commandCharset", engine.settings.CommandCharset);
    if (!created && engine.hasMdtm) {
        VantrelSysTime utc;
        if (engine.getMdtm(name, utc, params, log)) {
            fixupSysTimeFields(utc);
            local = utc.inLocalTime();
            return true;
        }
    }
    forcePassiveIfHttpProxy(log);
    if (!cacheListing(params, log)) return log.fail(kNoListing);
    const FtpListingEntry* entry = engine.entryAt(engine.findListingIndex(name));
    if (!entry) {
        log.LogError(created ? "Failed to get directory information (11)" : "Failed to get directory information (13)");
        log.LogData("filename", name);
        return false;
    }
    local = localTimeOf(created ? entry->creationTime : entry->lastWriteTime);
    return true;
}

bool ClsFtp2::GetLastModifiedTimeByNameStr(Text name, std::string& out) {
    MethodFrame call(*this, "GetLastModifiedTimeByNameStr");
    SocketParams params(call.progress());
    VantrelSysTime time;
    out.clear();
    if (!timeByName(name, false, time, params, call.log())) return call.finish(false);
    out = formatRfc822Date(time);
    return call.finish(true);
}

bool ClsFtp2::GetCreateTimeByNameStr(Text name, std::string& out) {
    MethodFrame call(*this, "GetCreateTimeByNameStr");
    SocketParams params(call.progress());
    VantrelSysTime time;
    out.clear();
    if (!timeByName(name, true, time, params, call.log())) return call.finish(false);
    out = formatRfc822Date(time);
    return call.finish(true);
}

Ref<ClsDateTime> ClsFtp2::GetLastModDtByName(Text name) {
    MethodFrame call(*this, "GetLastModDtByName");
    SocketParams params(call.progress());
    VantrelSysTime time;
    if (!timeByName(name, false, time, params, call.log())) return call.finish(Ref<ClsDateTime>());
    return call.finish(makeRef<ClsDateTime>(time));
}

Ref<ClsDateTime> ClsFtp2::GetCreateDtByName(Text name) {
    MethodFrame call(*this, "GetCreateDtByName");
    SocketParams params(call.progress());
    VantrelSysTime time;
    if (!timeByName(name, true, time, params, call.log())) return call.finish(Ref<ClsDateTime>());
    return call.finish(makeRef<ClsDateTime>(time));
}

bool ClsFtp2::SetRemoteFileDt(ClsDateTime& time, Text path) {
    MethodFrame call(*this, "SetRemoteFileDateTime");
    ftpServerInfo(call.log());
    call.log().LogData("DateTime", formatRfc822Date(time.time));
    SocketParams params(call.progress());
    return call.finish(engine.setRemoteFileDateTime(time.time, path, params, call.log()));
}

bool ClsFtp2::SetRemoteFileDateTimeStr(Text text, Text path) {
    MethodFrame call(*this, "SetRemoteFileDateTimeStr");
    VantrelSysTime time;
    if (!parseRfc822Date(text, time, call.log())) return call.finish(false);
    ftpServerInfo(call.log());
    call.log().LogData("DateTime", formatRfc822Date(time));
    SocketParams params(call.progress());
    return call.finish(engine.setRemoteFileDateTime(time, path, params, call.log()));
}

void ClsFtp2::SetOldestDateStr(Text text) {
    MethodFrame call(*this, "SetOldestDateStr");
    VantrelSysTime time;
    if (parseRfc822Date(text, time, call.log())) oldestDate = time;
}

int ClsFtp2::GetDirCount() {
    MethodFrame call(*this, "GetDirCount");
    LogBase& log = call.log();
    log.LogData("listPattern", engine.listPattern());
    SocketParams params(call.progress());
    if (!cacheListing(params, log)) {
        log.LogError("Failed to get and cache directory listing...");
        return -1;
    }
    const int count = static_cast<int>(engine.listing().size());
    log.LogDataLong("N", count);
    call.finish(true);
    return count;
}

int ClsFtp2::get_NumFilesAndDirs() {
    LogNull quiet;
    if (!engine.isConnected(quiet)) return -1;
    const int savedIdle = engine.settings.IdleTimeoutMs;
    const int savedRead = engine.settings.readTimeoutMs;
    if (savedIdle == 0 || savedIdle > 5000) engine.settings.IdleTimeoutMs = 5000;
    if (savedRead == 0 || savedRead > 5000) engine.settings.readTimeoutMs = 5000;
    ProgressMonitor progress;
    SocketParams params(progress);
    const bool cached = cacheListing(params, quiet);
    engine.settings.IdleTimeoutMs = savedIdle;
    engine.settings.readTimeoutMs = savedRead;
    return cached ? static_cast<int>(engine.listing().size()) : -1;
}

}  // namespace vantrel
