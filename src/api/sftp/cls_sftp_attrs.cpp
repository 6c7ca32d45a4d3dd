// SFtp: fetching and setting the attributes of remote files, and the attribute cache.
#include "api/sftp/cls_sftp.h"

#include <cctype>

#include "api/text/cls_date_time.h"
#include "core/log_base.h"
#include "net/sftp/sftp_names.h"
#include "text/time/date_text.h"

namespace vantrel {

namespace {

constexpr size_t kCacheSize = 20;
enum TimeKind { kAccess = 0, kModified = 1, kCreated = 2 };

VantrelSysTime asUtc(const VantrelSysTime& time) {
    VantrelSysTime utc = time.isLocal ? time.inGmt() : time;
    utc.isLocal = false;
    return utc;
}

bool isDecimal(std::string_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return std::stoull(std::string(text)) <= 0xFFFFFFFFull;
}

}  // namespace

void ClsSFtp::cacheInsert(const SFtpFileAttr& attr) {
    if (!EnableCache || attr.byHandle) return;
    if (cache_.empty()) {
        cacheIndex_ = 0;
        cache_.push_back(attr);
        return;
    }
    cacheIndex_ = (cacheIndex_ + 1) % kCacheSize;
    if (cacheIndex_ < cache_.size())
        cache_[cacheIndex_] = attr;
    else
        cache_.push_back(attr);
}

const SFtpFileAttr* ClsSFtp::cacheFind(Text path) const {
    if (!EnableCache || cache_.empty()) return nullptr;
    if (cacheIndex_ < cache_.size() && !cache_[cacheIndex_].byHandle && cache_[cacheIndex_].path == path)
        return &cache_[cacheIndex_];
    for (const SFtpFileAttr& attr : cache_)
        if (!attr.byHandle && attr.path == path) return &attr;
    return nullptr;
}

std::optional<SFtpFileAttr> ClsSFtp::fetchAttributes(bool quiet, Text pathOrHandle, bool followLinks, bool isHandle,
                                                     bool sizeOnly, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "fetchAttributes");
    fetchRefused_ = false;
    if (log.verbose()) {
        log.LogDataBool("bFollowLinks", followLinks);
        log.LogDataBool("bIsHandle", isHandle);
        log.LogDataBool("bSizeOnly", sizeOnly);
    }
    if (!isHandle) {
        if (const SFtpFileAttr* cached = cacheFind(pathOrHandle)) {
            log.LogInfo("Using cached file information.");
            return *cached;
        }
    }
    std::optional<SFtpFileAttr> attr =
        client_.stat(quiet, pathOrHandle, followLinks, isHandle, sizeOnly, fetchRefused_, sp, log);
    if (attr) cacheInsert(*attr);
    return attr;
}

int64_t ClsSFtp::getFileSize(bool quiet, Text pathOrHandle, bool followLinks, bool isHandle, SocketParams& sp,
                             LogBase& log) {
    LogContextExitor context(log, "getFileSize");
    const std::optional<SFtpFileAttr> attr =
        fetchAttributes(quiet, pathOrHandle, followLinks, isHandle, false, sp, log);
    if (!attr) return -1;
    if (!attr->sizePresent) {
        log.LogInfo("SFTP server did not provide the file size.");
        return -1;
    }
    return static_cast<int64_t>(attr->size);
}

int ClsSFtp::FileExists(Text remotePath, bool followLinks) {
    SftpCall call(*this, "FileExists");
    LogBase& log = call.log();
    if (!checkReady(log)) return -1;
    if (log.verbose()) {
        log.LogData("remotePath", remotePath);
        log.LogDataBool("followLinks", followLinks);
    }
    const std::optional<SFtpFileAttr> attr =
        fetchAttributes(false, remotePath, followLinks, false, false, call.params, log);
    if (!attr) {
        call.finish(false);
        return fetchRefused_ ? 0 : -1;
    }
    if (log.verbose()) log.LogDataLong("fileType", attr->type);
    call.finish(true);
    return attr->type;
}

int64_t ClsSFtp::GetFileSize64(Text pathOrHandle, bool followLinks, bool isHandle) {
    SftpCall call(*this, "GetFileSize64");
    LogBase& log = call.log();
    if (!checkReady(log)) return -1;
    log.LogData(isHandle ? "handle" : "filename", pathOrHandle);
    log.LogDataBool("followLinks", followLinks);
    log.LogDataBool("isHandle", isHandle);
    const std::optional<SFtpFileAttr> attr =
        fetchAttributes(false, pathOrHandle, followLinks, isHandle, false, call.params, log);
    if (!attr) {
        call.finish(false);
        return -1;
    }
    if (!attr->sizePresent) {
        call.fail("SFTP server is not providing the file size upon request.");
        return -1;
    }
    log.LogDataLong("fileSize", attr->size);
    call.finish(true);
    return static_cast<int64_t>(attr->size);
}

int ClsSFtp::GetFileSize32(Text pathOrHandle, bool followLinks, bool isHandle) {
    const int64_t size = GetFileSize64(pathOrHandle, followLinks, isHandle);
    return size > 0x7FFFFFFF ? -1 : static_cast<int>(size);
}

bool ClsSFtp::GetFileSizeStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out) {
    const int64_t size = GetFileSize64(pathOrHandle, followLinks, isHandle);
    out = std::to_string(size);
    return size >= 0;
}

int ClsSFtp::GetFilePermissions(Text pathOrHandle, bool followLinks, bool isHandle) {
    SftpCall call(*this, "GetFilePermissions");
    if (!checkReady(call.log())) return 0;
    const std::optional<SFtpFileAttr> attr =
        fetchAttributes(false, pathOrHandle, followLinks, isHandle, false, call.params, call.log());
    call.finish(attr.has_value());
    return attr ? static_cast<int>(attr->permissions) : -1;
}

bool ClsSFtp::GetFileOwner(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out) {
    SftpCall call(*this, "GetFileOwner");
    out.clear();
    if (!checkReady(call.log())) return call.finish(false);
    const std::optional<SFtpFileAttr> attr =
        fetchAttributes(false, pathOrHandle, followLinks, isHandle, false, call.params, call.log());
    if (!attr) return call.finish(false);
    out = client_.version() <= 3 ? std::to_string(attr->uid) : attr->getOwner();
    return call.finish(true);
}

bool ClsSFtp::GetFileGroup(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out) {
    SftpCall call(*this, "GetFileGroup");
    out.clear();
    if (!checkReady(call.log())) return call.finish(false);
    const std::optional<SFtpFileAttr> attr =
        fetchAttributes(false, pathOrHandle, followLinks, isHandle, false, call.params, call.log());
    if (!attr) return call.finish(false);
    out = client_.version() <= 3 ? std::to_string(attr->gid) : attr->getGroup();
    return call.finish(true);
}

std::optional<VantrelSysTime> ClsSFtp::getFileTime(int which, Text pathOrHandle, bool followLinks, bool isHandle,
                                                   SocketParams& sp, LogBase& log) {
    if (!checkReady(log)) return std::nullopt;
    log.LogData("filename", pathOrHandle);
    log.LogDataBool("followLinks", followLinks);
    log.LogDataBool("isHandle", isHandle);
    log.LogDataBool("utcMode", UtcMode);
    const std::optional<SFtpFileAttr> attr =
        fetchAttributes(false, pathOrHandle, followLinks, isHandle, false, sp, log);
    if (!attr) return std::nullopt;
    if (which == kModified) log.LogHex("mtime32", attr->modifyTime32);
    VantrelSysTime out;
    if (which == kAccess)
        attr->getLastAccessSysTime(out);
    else if (which == kModified)
        attr->getLastModifiedSysTime(out);
    else
        attr->getCreateSysTime(out);
    if (!UtcMode) {
        log.LogInfo("Converting to local time...");
        out.toLocalSysTime();
    }
    log.LogData("dateTime", formatRfc822Date(out));
    return out;
}

Ref<ClsDateTime> ClsSFtp::GetFileCreateDt(Text pathOrHandle, bool followLinks, bool isHandle) {
    SftpCall call(*this, "GetFileCreateDt");
    const auto time = getFileTime(kCreated, pathOrHandle, followLinks, isHandle, call.params, call.log());
    return call.finish(time ? makeRef<ClsDateTime>(*time) : Ref<ClsDateTime>());
}

Ref<ClsDateTime> ClsSFtp::GetFileLastAccessDt(Text pathOrHandle, bool followLinks, bool isHandle) {
    SftpCall call(*this, "GetFileLastAccessDt");
    const auto time = getFileTime(kAccess, pathOrHandle, followLinks, isHandle, call.params, call.log());
    return call.finish(time ? makeRef<ClsDateTime>(*time) : Ref<ClsDateTime>());
}

Ref<ClsDateTime> ClsSFtp::GetFileLastModifiedDt(Text pathOrHandle, bool followLinks, bool isHandle) {
    SftpCall call(*this, "GetFileLastModifiedDt");
    const auto time = getFileTime(kModified, pathOrHandle, followLinks, isHandle, call.params, call.log());
    return call.finish(time ? makeRef<ClsDateTime>(*time) : Ref<ClsDateTime>());
}

bool ClsSFtp::GetFileCreateTimeStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out) {
    SftpCall call(*this, "GetFileCreateTimeStr");
    out.clear();
    const auto time = getFileTime(kCreated, pathOrHandle, followLinks, isHandle, call.params, call.log());
    if (time) out = formatRfc822Date(*time);
    return call.finish(time.has_value());
}

bool ClsSFtp::GetFileLastAccessStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out) {
    SftpCall call(*this, "GetFileLastAccessStr");
    out.clear();
    const auto time = getFileTime(kAccess, pathOrHandle, followLinks, isHandle, call.params, call.log());
    if (time) out = formatRfc822Date(*time);
    return call.finish(time.has_value());
}

bool ClsSFtp::GetFileLastModifiedStr(Text pathOrHandle, bool followLinks, bool isHandle, std::string& out) {
    SftpCall call(*this, "GetFileLastModifiedStr");
    out.clear();
    const auto time = getFileTime(kModified, pathOrHandle, followLinks, isHandle, call.params, call.log());
    if (time) out = formatRfc822Date(*time);
    return call.finish(time.has_value());
}

bool ClsSFtp::SetPermissions(Text pathOrHandle, bool isHandle, int permissions) {
    SftpCall call(*this, "SetPermissions");
    LogBase& log = call.log();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("filename", pathOrHandle);
    log.LogDataBool("isHandle", isHandle);
    log.LogData("octalPermissions", octalText(static_cast<uint32_t>(permissions)));
    SFtpFileAttr attr;
    attr.flags = sftp_attr::kPermissions;
    attr.permissions = static_cast<uint32_t>(permissions);
    return call.finish(client_.setAttributes("SetPermissions", pathOrHandle, isHandle, attr, false, call.params, log));
}

bool ClsSFtp::SetOwnerAndGroup(Text pathOrHandle, bool isHandle, Text owner, Text group) {
    SftpCall call(*this, "SetOwnerAndGroup");
    LogBase& log = call.log();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("filename", pathOrHandle);
    log.LogDataBool("isHandle", isHandle);
    SFtpFileAttr attr;
    if (client_.version() <= 3) {
        // Version 3 carries numeric ids only, in the form that GetFileOwner gives.
        if (!isDecimal(owner) || !isDecimal(group))
            return call.fail("SFTP version 3 sets the owner and group by their decimal ids.");
        attr.flags = sftp_attr::kUidGid;
        attr.uid = static_cast<uint32_t>(std::stoul(std::string(owner)));
        attr.gid = static_cast<uint32_t>(std::stoul(std::string(group)));
    } else {
        attr.flags = sftp_attr::kOwnerGroup;
        attr.setOwner(owner);
        attr.setGroup(group);
    }
    return call.finish(
        client_.setAttributes("SetOwnerAndGroup", pathOrHandle, isHandle, attr, false, call.params, log));
}

bool ClsSFtp::setLastModifiedTime(bool quiet, Text pathOrHandle, bool isHandle, const VantrelSysTime& time,
                                  SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "setLastModifiedTime");
    if (!quiet) {
        log.LogData("remotePathOrHandle", pathOrHandle);
        log.LogDataBool("bIsHandle", isHandle);
    }
    const VantrelSysTime utc = asUtc(time);
    SFtpFileAttr attr;
    if (client_.version() <= 3) {
        attr.flags = sftp_attr::kAccessTime;
        attr.accessTime32 = attr.modifyTime32 = utc.toUnixTime32();
    } else {
        attr.flags = sftp_attr::kModifyTime;
        attr.setTime64(sftp_attr::kModifyTime, utc);
    }
    if (client_.setAttributes("SetLastModifiedTime", pathOrHandle, isHandle, attr, quiet, sp, log)) return true;
    return client_.status().code == fx::kNoSuchFile &&
           client_.status().message.find("is not extractable") != std::string::npos;
}

bool ClsSFtp::setTimeMethod(std::string_view name, int which, Text pathOrHandle, bool isHandle,
                            const VantrelSysTime& time) {
    SftpCall call(*this, name);
    LogBase& log = call.log();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("filename", pathOrHandle);
    log.LogDataBool("isHandle", isHandle);
    log.LogData("DateTime", formatRfc822Date(time));
    if (which == kModified)
        return call.finish(setLastModifiedTime(false, pathOrHandle, isHandle, time, call.params, log));
    const VantrelSysTime utc = asUtc(time);
    SFtpFileAttr attr;
    if (which == kAccess) {
        if (log.verbose()) log.LogDataLong("serverVersion", client_.version());
        attr.flags = sftp_attr::kAccessTime;
        if (client_.version() <= 3)
            attr.accessTime32 = attr.modifyTime32 = utc.toUnixTime32();
        else
            attr.setTime64(sftp_attr::kAccessTime, utc);
    } else {
        attr.flags = sftp_attr::kCreateTime;
        if (client_.version() >= 4) attr.setTime64(sftp_attr::kCreateTime, utc);
    }
    return call.finish(client_.setAttributes(name, pathOrHandle, isHandle, attr, false, call.params, log));
}

bool ClsSFtp::setTimeFromText(std::string_view name, int which, Text pathOrHandle, bool isHandle, Text text) {
    VantrelSysTime time;
    {
        MethodFrame call(*this, name);
        if (!parseRfc822Date(text, time, call.log())) return call.finish(false);
    }
    const std::string_view method = which == kModified ? "SetLastModifiedTime"
                                    : which == kAccess ? "SetLastAccessTime"
                                                       : "SetCreateTime";
    return setTimeMethod(method, which, pathOrHandle, isHandle, time);
}

bool ClsSFtp::SetCreateDt(Text pathOrHandle, bool isHandle, ClsDateTime& dateTime) {
    return setTimeMethod("SetCreateTime", kCreated, pathOrHandle, isHandle, dateTime.time);
}

bool ClsSFtp::SetCreateTimeStr(Text pathOrHandle, bool isHandle, Text dateTimeStr) {
    return setTimeFromText("SetCreateTimeStr", kCreated, pathOrHandle, isHandle, dateTimeStr);
}

bool ClsSFtp::SetLastAccessDt(Text pathOrHandle, bool isHandle, ClsDateTime& dateTime) {
    return setTimeMethod("SetLastAccessTime", kAccess, pathOrHandle, isHandle, dateTime.time);
}

bool ClsSFtp::SetLastAccessTimeStr(Text pathOrHandle, bool isHandle, Text dateTimeStr) {
    return setTimeFromText("SetLastAccessTimeStr", kAccess, pathOrHandle, isHandle, dateTimeStr);
}

bool ClsSFtp::SetLastModifiedDt(Text pathOrHandle, bool isHandle, ClsDateTime& dateTime) {
    return setTimeMethod("SetLastModifiedTime", kModified, pathOrHandle, isHandle, dateTime.time);
}

bool ClsSFtp::SetLastModifiedTimeStr(Text pathOrHandle, bool isHandle, Text dateTimeStr) {
    return setTimeFromText("SetLastModifiedTimeStr", kModified, pathOrHandle, isHandle, dateTimeStr);
}

bool ClsSFtp::CopyFileAttr(Text localPath, Text remotePathOrHandle, bool isHandle) {
    SftpCall call(*this, "CopyFileAttr");
    LogBase& log = call.log();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("localFilePath", localPath);
    log.LogData("remotePathOrHandle", remotePathOrHandle);
    log.LogDataBool("isHandle", isHandle);
    return call.finish(client_.copyLocalAttributes(localPath, remotePathOrHandle, isHandle, call.params, log));
}

}  // namespace vantrel
