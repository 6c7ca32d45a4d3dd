// SFtp: operations on names: directories, removal, renaming, links and resolving paths.
#include "api/sftp/cls_sftp.h"

#include "core/log_base.h"

namespace vantrel {

bool ClsSFtp::CreateDir(Text path) {
    SftpCall call(*this, "CreateDir");
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(client_.createDir(path, false, call.params, call.log()));
}

bool ClsSFtp::RemoveFile(Text path) {
    SftpCall call(*this, "RemoveFile");
    if (!checkReady(call.log())) return call.finish(false);
    call.log().LogDataLong("IdleTimeoutMs", idleTimeoutMs_);
    return call.finish(client_.removeWithRetry(path, call.params, call.log()));
}

bool ClsSFtp::RemoveDir(Text path) {
    SftpCall call(*this, "RemoveDir");
    if (!checkReady(call.log())) return call.finish(false);
    call.log().LogData("path", path);
    return call.finish(client_.removeDir(path, call.params, call.log()));
}

bool ClsSFtp::readyForTwoPaths(Text oldPath, Text newPath, LogBase& log) {
    if (!checkReady(log)) return false;
    log.LogData("oldPath", oldPath);
    log.LogData("newPath", newPath);
    return true;
}

bool ClsSFtp::RenameFileOrDir(Text oldPath, Text newPath) {
    SftpCall call(*this, "RenameFile");
    if (!readyForTwoPaths(oldPath, newPath, call.log())) return call.finish(false);
    return call.finish(client_.rename(oldPath, newPath, call.params, call.log()));
}

bool ClsSFtp::SymLink(Text oldPath, Text newPath) {
    SftpCall call(*this, "SymLink");
    if (!readyForTwoPaths(oldPath, newPath, call.log())) return call.finish(false);
    return call.finish(client_.symLink(oldPath, newPath, call.params, call.log()));
}

bool ClsSFtp::HardLink(Text oldPath, Text newPath) {
    SftpCall call(*this, "HardLink");
    if (!readyForTwoPaths(oldPath, newPath, call.log())) return call.finish(false);
    return call.finish(client_.hardLink(oldPath, newPath, call.params, call.log()));
}

bool ClsSFtp::Fsync(Text handle) {
    SftpCall call(*this, "Fsync");
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(client_.fsync(handle, call.params, call.log()));
}

bool ClsSFtp::ReadLink(Text path, std::string& out) {
    SftpCall call(*this, "ReadLink");
    LogBase& log = call.log();
    out.clear();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("path", path);
    return call.finish(client_.readLink(path, out, call.params, log));
}

bool ClsSFtp::RealPath(Text originalPath, Text composePath, std::string& out) {
    SftpCall call(*this, "RealPath");
    LogBase& log = call.log();
    out.clear();
    if (!checkReady(log)) return call.finish(false);
    log.LogData("originalPath", originalPath);
    log.LogData("composePath", composePath);
    return call.finish(client_.realPath(originalPath, composePath, out, call.params, log));
}

}  // namespace vantrel
