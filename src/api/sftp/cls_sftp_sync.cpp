// SFtp: making a remote tree and a local one agree, file by file, by a numbered mode.
#include "api/sftp/cls_sftp.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "fs/dir_auto_create.h"
#include "fs/dir_tree.h"
#include "fs/file_list.h"
#include "fs/file_sys.h"
#include "fs/sync_decision.h"
#include "fs/untrusted_name.h"
#include "net/sftp/sftp_listing.h"

namespace vantrel {

namespace {

constexpr int kDeleteMode = 99;

/// The log line that names a mode: "mode 1: Download only missing files." and so on.
std::string modeLine(int mode, std::string_view direction, SyncRule rule) {
    std::string_view files;
    switch (rule) {
        case SyncRule::all: files = "all files."; break;
        case SyncRule::missing: files = "only missing files."; break;
        case SyncRule::missingOrNewer: files = "missing and newer files."; break;
        case SyncRule::newerOnly: files = "only newer (already existing) files."; break;
        case SyncRule::missingOrSize: files = "missing or files with size differences."; break;
        case SyncRule::missingNewerOrSize: files = "missing, newer, or files with size differences."; break;
    }
    return "mode " + std::to_string(mode) + ": " + std::string(direction) + " " + std::string(files);
}

}  // namespace

class SftpSync {
public:
    SftpSync(ClsSFtp& sftp, SocketParams& sp, LogBase& log) : s_(sftp), sp_(sp), log_(log) {}

    bool download(std::string remoteBase, std::string localBase, int mode, bool recurse);
    bool upload(std::string localBase, std::string remoteBase, int mode, bool recurse);
    bool measureUpload(const std::string& localBase, bool recurse);

private:
    struct Pending {
        std::string remote;
        std::string local;
    };

    bool downloadDir(const Pending& dir);
    bool downloadEntry(const SftpEntry& entry, const Pending& dir);
    void addSynced(std::string_view remotePath, bool asDirectory);
    bool uploadFile(const std::string& fullPath, const std::string& remotePath, std::string_view name, bool& stop);

    ClsSFtp& s_;
    SocketParams& sp_;
    LogBase& log_;
    std::string remoteBase_;
    int mode_ = 1;
    SyncRule rule_ = SyncRule::missing;
    bool recurse_ = true;
    bool skipEmpty_ = false;
    std::vector<Pending> stack_;
};

void SftpSync::addSynced(std::string_view remotePath, bool asDirectory) {
    std::string relative(remotePath);
    if (const size_t at = relative.find(remoteBase_); !remoteBase_.empty() && at != std::string::npos)
        relative.erase(at, remoteBase_.size());
    if (relative.starts_with("/")) relative.erase(0, 1);
    s_.syncedFiles_ += relative;
    if (asDirectory) s_.syncedFiles_ += "/";
    s_.syncedFiles_ += "\r\n";
}

bool SftpSync::download(std::string remoteBase, std::string localBase, int mode, bool recurse) {
    LogContextExitor context(log_, "syncTreeDownload");
    skipEmpty_ = log_.hasUncommonOption("NoSyncDownloadEmptyFiles");
    if (!remoteBase.empty() && !remoteBase.ends_with("/")) remoteBase += "/";
    for (char& c : localBase)
        if (c == '\\') c = '/';
    mode_ = mode;
    recurse_ = recurse;
    if (mode == kDeleteMode) {
        log_.LogInfo("mode 99: Do not download files, but instead delete remote files that do not exist locally.");
    } else if (const std::optional<SyncRule> rule = downloadSyncRule(mode)) {
        log_.LogInfo(modeLine(mode, "Download", *rule));
        rule_ = *rule;
    } else {
        return log_.fail("Not a valid mode");
    }
    log_.LogBracketed("localBaseDir", localBase);
    log_.LogBracketed("remoteBaseDir", remoteBase);
    log_.LogDataLong("syncMode", mode);
    log_.LogDataBool("recursiveDescend", recurse);
    if (!DirAutoCreate::ensureDir(localBase, log_)) {
        log_.LogData("localDir", localBase);
        return log_.fail("Failed to create local root directory.");
    }
    if (remoteBase.starts_with("/")) {
        LogNull silent(log_);
        if (!s_.fetchAttributes(true, remoteBase, true, false, false, sp_, silent)) {
            const std::string without = remoteBase.substr(1);
            if (s_.fetchAttributes(true, without, true, false, false, sp_, silent)) remoteBase = without;
        }
        if (!s_.session_.transport()) return false;
    }
    remoteBase_ = remoteBase;
    stack_.push_back({remoteBase, localBase});
    while (!stack_.empty()) {
        const Pending dir = std::move(stack_.back());
        stack_.pop_back();
        if (!downloadDir(dir)) return false;
    }
    return true;
}

bool SftpSync::downloadDir(const Pending& dir) {
    LogContextExitor context(log_, "syncDirDownload");
    sp_.progress.progressInfo("syncRemoteDir", dir.remote);
    if (s_.SyncCreateAllLocalDirs && !dir.local.empty() && !DirAutoCreate::ensureDir(dir.local, log_)) {
        log_.LogData("localDir", dir.local);
        return log_.fail("Failed to create local directory.");
    }
    std::string handle;
    std::vector<SftpEntry> entries;
    {
        ScopedVerbosity quiet(log_, false);
        if (!s_.openDir(true, dir.remote, handle, sp_, log_)) {
            log_.LogData("remoteDir", dir.remote);
            return log_.fail("Failed to open the remote directory.");
        }
        if (handle.empty()) return true;
        if (!s_.readDirEntries(true, handle, entries, sp_, log_)) {
            log_.LogData("remoteDir", dir.remote);
            s_.sftpCloseHandle(true, handle, sp_, log_);
            return log_.fail("Failed to read the remote directory.");
        }
    }
    bool ok = true;
    for (const SftpEntry& entry : entries) {
        if (!downloadEntry(entry, dir)) {
            ok = false;
            break;
        }
    }
    ScopedVerbosity quiet(log_, false);
    if (!s_.session_.transport()) return false;
    if (!s_.sftpCloseHandle(true, handle, sp_, log_) && ok)
        return log_.fail("Failed to close remote directory handle.");
    return ok;
}

bool SftpSync::downloadEntry(const SftpEntry& entry, const Pending& dir) {
    LogContextExitor context(log_, "syncOneFileOrDir", log_.verbose());
    const std::string& name = entry.filename;
    if (name == "." || name == "..") return true;
    if (!isSingleComponent(name)) {
        log_.LogError("The server's listing holds a name that is not a single path component.");
        log_.LogDataHex("name", asBytes(name));
        return false;
    }
    const SFtpFileAttr& attr = entry.attr;
    const bool sparse = attr.hasExtension && (attr.ext.attribBits & sftp_bits::kSparse);
    const bool isDir = attr.type == 2;
    if (sparse || attr.type == 3 || (attr.type != 1 && !isDir)) return true;
    if (isDir ? s_.matching_.skipDirectory(name) : s_.matching_.skipFile(name)) return true;
    const std::string local = dir.local.empty() ? std::string() : dir.local + "/" + name;
    std::string remote = dir.remote;
    if (!remote.ends_with("/") && !remote.ends_with("\\")) remote += "/";
    remote += name;

    std::optional<FileStatus> status;
    // What the download writes, and every folder it enters on the way, stays below the local base: a link that
    // stands in the tree is never followed. Mode 99 writes nothing here.
    if (!local.empty() && mode_ != kDeleteMode && !isNotSymbolicLink(local, log_)) return false;
    if (!local.empty()) {
        LogNull silent(log_);
        status = FileSys::getFileStatus(local, silent);
        // What is there but cannot be read is passed over: it is not missing, so nothing is fetched over it or
        // deleted on the server for it. The second look puts the reason in the log.
        if (!status && FileSys::checkExistence(local, silent) != Existence::missing) {
            (void)FileSys::getFileStatus(local, log_);
            return true;
        }
    }
    if (isDir) {
        if (status && status->isDirectory()) {
            if (recurse_) stack_.push_back({remote, local});
            return true;
        }
        if (status) return true;  // a file stands in its place
        if (recurse_) stack_.push_back({remote, mode_ == kDeleteMode ? std::string() : local});
        if (mode_ == kDeleteMode || !s_.SyncCreateAllLocalDirs || local.empty()) return true;
        sp_.progress.progressInfo("syncCreateLocalDir", local);
        if (!DirAutoCreate::ensureDir(local, log_)) return false;
        addSynced(remote, true);
        return true;
    }
    if (status && status->isDirectory()) return true;
    if (!status && mode_ == kDeleteMode) {
        sp_.progress.progressInfo("syncDeleteRemoteFile", remote);
        uint32_t code = 0;
        std::string message;
        if (!s_.client_.remove(true, remote, code, message, sp_, log_)) return false;
        addSynced(remote, false);
        return true;
    }
    if (mode_ == kDeleteMode) return true;
    if (skipEmpty_ && attr.size == 0) return true;
    SyncSide source{true, std::nullopt, std::nullopt};
    VantrelSysTime modified;
    if (attr.getLastModifiedSysTime(modified)) source.modified = modified.toUnixTime64();
    if (attr.sizePresent) source.size = attr.size;
    SyncSide target;
    if (status) target = {true, status->modified, status->size};
    if (!shouldCopy(rule_, source, target)) return true;
    const char* reason = mode_ == 0 ? "syncDownload.all" : !status ? "syncDownload.nonExist" : "syncDownload.newer";
    if (status && mode_ != 0 && source.size && *source.size != status->size && (mode_ == 5 || mode_ == 6))
        reason = "syncDownload.sizeDiff";
    sp_.progress.progressInfo(reason, remote);
    if (log_.verbose()) {
        log_.LogData("xLocalPath", local);
        log_.LogData("xRemotePath", remote);
    }
    ScopedVerbosity quiet(log_, false);
    if (!s_.downloadFileByName(true, remote, local, ClsSFtp::LocalFile::Replace, sp_, log_)) return false;
    addSynced(remote, false);
    return true;
}

bool SftpSync::uploadFile(const std::string& fullPath, const std::string& remotePath, std::string_view name,
                          bool& stop) {
    if (s_.matching_.skipFile(name)) return true;
    LogNull silent(log_);
    const std::optional<FileStatus> local = FileSys::getFileStatus(fullPath, silent);
    if (!local) {
        stop = true;
        return log_.fail("Failed to get local file's last-mod date/time.");
    }
    SyncSide source{true, local->modified, local->size};
    SyncSide target;
    if (mode_ != 4) {
        std::optional<SFtpFileAttr> remote;
        {
            ScopedVerbosity quiet(log_, false);
            remote = s_.fetchAttributes(true, remotePath, true, false, false, sp_, silent);
        }
        if (!s_.session_.transport()) return stop = true, false;
        if (remote) {
            target.exists = true;
            // Whole seconds of the modification time: 32 bits in version 3, the 64-bit field after it.
            target.modified =
                static_cast<int64_t>(s_.client_.version() <= 3 ? remote->modifyTime32 : remote->modifyTimeUnix());
            if (remote->sizePresent) target.size = remote->size;
        }
    } else {
        const int64_t size = s_.getFileSize(true, remotePath, true, false, sp_, silent);
        if (!s_.session_.transport()) return stop = true, false;
        if (size >= 0) target = {true, std::nullopt, static_cast<uint64_t>(size)};
    }
    if (sp_.abortCheck(log_)) return stop = true, log_.fail("Aborted by application");
    if (!shouldCopy(rule_, source, target)) {
        // What is not sent still counts towards the total of the size pass.
        if (sp_.progress.hasSink() && local->size > 0)
            (void)sp_.progress.consumeProgress(static_cast<int64_t>(local->size), log_);
        return true;
    }
    sp_.progress.progressInfo("syncUploadFile",
                              "<file localPath=\"" + fullPath + "\" remotePath=\"" + remotePath + "\" />");
    bool localOpenFailed = false;
    bool uploaded;
    {
        ScopedVerbosity quiet(log_, false);
        uploaded = s_.uploadFileByName(true, remotePath, fullPath, localOpenFailed, sp_, log_);
    }
    if (!uploaded) {
        if (localOpenFailed && containsSubstringNoCase(s_.SyncDirectives, "UploadIgnoreLocalOpenFailures")) return true;
        stop = true;
        return false;
    }
    addSynced(remotePath, false);
    if (!s_.setLastModifiedTime(true, remotePath, false, VantrelSysTime::fromUnixTime(local->modified), sp_, log_)) {
        stop = true;
        return log_.fail("Failed to set the remote file's last-modified time.");
    }
    return true;
}

// The bytes of every file that the patterns let through become the progress total, for a caller that watches it.
bool SftpSync::measureUpload(const std::string& localBase, bool recurse) {
    LogContextExitor context(log_, "getDirTreeSize");
    const std::optional<DirTreeSize> measured =
        calcDirTreeSize(localBase, recurse, s_.matching_, {}, sp_.progress, log_);
    if (!measured) {
        if (sp_.progress.isAborted(log_)) return log_.fail("Aborted by application");
        log_.LogError("Failed to get summed size of directory tree.");
        log_.LogInfo("Continuing without percent-done callbacks.");
        sp_.progress.progressReset(0, log_);
        return true;
    }
    log_.LogDataLong("fileCount", static_cast<int64_t>(measured->fileCount));
    log_.LogDataLong("dirCount", static_cast<int64_t>(measured->directoryCount));
    log_.LogDataLong("totalSizeInBytes", static_cast<int64_t>(measured->totalBytes));
    log_.LogInfo("This is the total size if all files are uploaded.");
    sp_.progress.progressReset(static_cast<int64_t>(measured->totalBytes), log_);
    return true;
}

bool SftpSync::upload(std::string localBase, std::string remoteBase, int mode, bool recurse) {
    LogContextExitor context(log_, "syncTreeUpload");
    if (!remoteBase.empty() && !remoteBase.ends_with("/")) remoteBase += "/";
    for (char& c : localBase)
        if (c == '\\') c = '/';
    mode_ = mode;
    recurse_ = recurse;
    if (const std::optional<SyncRule> rule = uploadSyncRule(mode)) {
        log_.LogInfo(modeLine(mode, "Upload", *rule));
        rule_ = *rule;
    } else {
        mode_ = 1;
        rule_ = SyncRule::missing;
    }
    log_.LogBracketed("localBaseDir", localBase);
    log_.LogBracketed("remoteBaseDir", remoteBase);
    log_.LogDataLong("syncMode", mode);
    log_.LogDataBool("recursiveDescend", recurse);
    if (!FileSys::isDirectory(localBase))
        return log_.fail("Local root directory not accessible. Check to make sure the local directory exists.");
    {
        ScopedVerbosity quiet(log_, false);
        std::string handle;
        if (!s_.openDir(true, remoteBase, handle, sp_, log_) || handle.empty())
            return log_.fail("The remote base directory does not exist.");
        if (!s_.sftpCloseHandle(true, handle, sp_, log_))
            return log_.fail(
                "Failed to close directory handle after test to determine remote base directory existence.");
    }
    remoteBase_ = remoteBase;
    if (sp_.progress.hasSink() && !measureUpload(localBase, recurse)) return false;
    DirTreeWalker walker;
    walker.setBaseDir(localBase);
    walker.recurse = recurse;
    if (!walker.beginIterate(log_)) {
        if (walker.doneIterating()) {
            log_.LogInfo("The local base directory is empty.  There is nothing to upload.");
            return true;
        }
        return false;
    }
    int uploaded = 0;
    bool ok = true;
    while (!walker.doneIterating()) {
        if (sp_.abortCheck(log_)) {
            ok = log_.fail("Aborted by application");
            break;
        }
        std::string relative = walker.relativePath();
        for (char& c : relative)
            if (c == '\\') c = '/';
        const std::string full = walker.fullPath();
        const std::string remote = remoteBase + relative;
        const _vnFindFile& entry = walker.entry();
        if (entry.isDirectory() && !entry.isLink()) {
            if (recurse) {
                LogNull silent(log_);
                if (s_.client_.createDir(remote, true, sp_, log_.verbose() ? log_ : silent)) {
                    sp_.progress.progressInfo("createdRemoteDir", remote);
                    addSynced(remote, false);
                }
                if (!s_.session_.transport()) {
                    ok = false;
                    break;
                }
            }
        } else if (!entry.isLink() && entry.status().isRegular()) {
            bool stop = false;
            const size_t before = s_.syncedFiles_.size();
            if (!uploadFile(full, remote, entry.getFileName(), stop) && stop) {
                ok = false;
                break;
            }
            if (s_.syncedFiles_.size() != before) ++uploaded;
        }
        if (!walker.advancePosition(log_)) break;
    }
    log_.LogDataLong("numFilesUploaded", uploaded);
    return ok;
}

bool ClsSFtp::SyncTreeDownload(Text remoteRoot, Text localRoot, int mode, bool recurse) {
    SftpCall call(*this, "SyncTreeDownload");
    xferByteCount_ = 0;
    downloadMeter_.resetPerformanceMon(call.log());
    syncedFiles_.clear();
    if (!checkReady(call.log())) return call.finish(false);
    SftpSync sync(*this, call.params, call.log());
    return call.finish(sync.download(std::string(remoteRoot), std::string(localRoot), mode, recurse));
}

bool ClsSFtp::SyncTreeUpload(Text localBaseDir, Text remoteBaseDir, int mode, bool recurse) {
    SftpCall call(*this, "SyncTreeUpload");
    xferByteCount_ = 0;
    syncedFiles_.clear();
    if (!checkReady(call.log())) return call.finish(false);
    SftpSync sync(*this, call.params, call.log());
    return call.finish(sync.upload(std::string(localBaseDir), std::string(remoteBaseDir), mode, recurse));
}

}  // namespace vantrel
