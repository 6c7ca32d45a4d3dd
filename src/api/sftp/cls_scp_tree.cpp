// Scp: whole trees, both ways, with the recursive modes of the remote copy program.
#include "api/sftp/cls_scp.h"

#include <vector>

#include "api/sftp/scp_channel.h"
#include "api/ssh/cls_ssh.h"
#include "core/log_base.h"
#include "frame/method_frame.h"
#include "fs/dir_auto_create.h"
#include "fs/file_list.h"
#include "fs/file_sys.h"
#include "fs/find_file.h"
#include "fs/io/file_source.h"
#include "fs/sync_decision.h"
#include "fs/temp_file.h"
#include "fs/untrusted_name.h"

namespace vantrel {

namespace {

// Marks a directory that this download created, whose mode it therefore sets.
constexpr uint32_t kCreatedFlag = 0x10000;

std::string joined(const std::vector<std::string>& names, size_t from, std::string_view last = {}) {
    std::string path;
    for (size_t i = from; i < names.size(); ++i) {
        if (!path.empty()) path += '/';
        path += names[i];
    }
    if (!last.empty()) {
        if (!path.empty()) path += '/';
        path += last;
    }
    return path;
}

std::string slashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

}  // namespace

/// One synchronisation of an Scp object.
class ScpTree {
public:
    using RemoteMap = std::map<std::string, ScpFileInfo>;

    ScpTree(ClsScp& scp, SocketParams& sp, LogBase& log) : s_(scp), sp_(sp), log_(log) {}

    bool download(std::string_view remoteRoot, std::string_view localRoot, int mode, bool recurse) {
        // A mode that names no rule copies newer files only.
        rule_ = downloadSyncRule(mode).value_or(SyncRule::newerOnly);
        recurse_ = recurse;
        localRoot_ = slashes(localRoot);
        // A first pass that moves only message lines gives the progress its total, for a caller that watches it.
        if (sp_.progress.hasSink()) {
            sizing_ = true;
            if (!remoteTraverse(remoteRoot, nullptr))
                return log_.fail("Failed to get total size of what needs to be downloaded.");
            sizing_ = false;
            log_.LogDataLong("totalByteCount", sizeBytes_);
            log_.LogDataLong("totalNumDirs", sizeDirs_);
            sp_.progress.progressReset(static_cast<int64_t>(sizeBytes_ + 100 * sizeDirs_), log_);
        }
        return remoteTraverse(remoteRoot, nullptr);
    }

    bool upload(std::string_view localRoot, std::string_view remoteRoot, int mode, bool recurse) {
        rule_ = uploadSyncRule(mode).value_or(SyncRule::newerOnly);
        recurse_ = recurse;
        localRoot_ = slashes(localRoot);
        RemoteMap map;
        if (mode != 0 && !remoteTraverse(slashes(remoteRoot), &map))
            return log_.fail("Initial remote traverse to identify existing files failed.");
        remote_ = mode != 0 ? &map : nullptr;
        mode_ = mode;
        // The local size pass, for a caller that watches the progress.
        if (sp_.progress.hasSink()) {
            const std::optional<DirTreeSize> measured =
                calcDirTreeSize(localRoot_, recurse, s_.matching_, {}, sp_.progress, log_);
            if (!measured) return log_.fail("local traverse to compute total cost failed.");
            log_.LogDataLong("totalByteCount", static_cast<int64_t>(measured->totalBytes));
            log_.LogDataLong("totalNumDirs", static_cast<int64_t>(measured->directoryCount));
            sp_.progress.progressReset(static_cast<int64_t>(measured->totalBytes + 100 * measured->directoryCount),
                                       log_);
        }
        return recursiveUpload(slashes(remoteRoot));
    }

private:
    bool remoteTraverse(std::string_view remoteDir, RemoteMap* map);
    bool consume(ScpChannel& scp, RemoteMap* map);
    bool onDirectory(ScpChannel& scp, const ScpFileInfo& info, RemoteMap* map);
    bool onFile(ScpChannel& scp, const ScpFileInfo& info, RemoteMap* map);
    bool receiveInto(ScpChannel& scp, const std::string& localPath, const ScpFileInfo& info);
    bool recursiveUpload(const std::string& remoteRoot);
    bool uploadDir(ScpChannel& scp, const std::string& directory, const std::string& relative);
    bool uploadFile(ScpChannel& scp, const std::string& path, const std::string& relative, std::string_view name);
    bool fail(ScpChannel& scp, std::string_view reason) {
        scp.abortRemainder();
        return log_.fail(reason);
    }

    ClsScp& s_;
    SocketParams& sp_;
    LogBase& log_;
    SyncRule rule_ = SyncRule::newerOnly;
    int mode_ = 0;
    bool recurse_ = true;
    std::string localRoot_;
    std::vector<std::string> names_;
    /// Directories whose mode is applied once their files are written.
    std::vector<std::pair<std::string, uint32_t>> pendingModes_;
    RemoteMap* remote_ = nullptr;
    bool sizing_ = false;
    uint64_t sizeBytes_ = 0;
    uint64_t sizeDirs_ = 0;
};

bool ScpTree::remoteTraverse(std::string_view remoteDir, RemoteMap* map) {
    LogContextExitor context(log_, "doRemoteTraverse");
    const int channel = s_.startCommand("scp -rpf " + shellQuotedPath(remoteDir), sp_, log_);
    if (channel < 0) return log_.fail("Failed.");
    ScpChannel scp(*s_.ssh_, channel, sp_, log_);
    names_.clear();
    pendingModes_.clear();
    const bool ok = consume(scp, map);
    if (!ok) log_.LogError("Consume recursive response failed.");
    s_.finishChannel(channel, !s_.ssh_->channelReceivedClose(channel, log_), sp_, log_);
    return ok;
}

bool ScpTree::consume(ScpChannel& scp, RemoteMap* map) {
    if (!scp.sendByte(0)) return false;
    for (;;) {
        if (scp.aborted()) return false;
        ScpFileInfo info;
        if (!scp.receiveFileInfo(info)) {
            // The end of the stream is a success only after the top directory's E, with no error line.
            const bool eof = sp_.sshChannelEof || s_.ssh_->channelReceivedEof(scp.channel(), log_);
            if (eof && names_.empty() && !scp.sawErrorLine) return true;
            log_.LogDataLong("errReturnLoc", 30);
            return false;
        }
        if (info.isEnd) {
            if (names_.empty()) {
                log_.LogDataLong("errReturnLoc", 1);
                return fail(scp, "unexpected empty dir stack.");
            }
            names_.pop_back();
            // A directory takes its mode only after its files are written, which a read-only mode would stop.
            if (!map && !pendingModes_.empty()) {
                const auto [path, mode] = pendingModes_.back();
                if (mode & kCreatedFlag) applyOwnerWrite(path, mode & 07777);
                pendingModes_.pop_back();
            }
            if (!scp.sendByte(0)) return log_.LogDataLong("errReturnLoc", 2), false;
            if (names_.empty()) return true;
            continue;
        }
        if (!isSingleComponent(info.name)) {
            log_.LogData("name", info.name);
            return fail(scp, "The server sent a name that is not a single path component.");
        }
        if (!(info.isDirectory ? onDirectory(scp, info, map) : onFile(scp, info, map))) return false;
        if (!info.isDirectory && names_.empty()) return true;
    }
}

bool ScpTree::onDirectory(ScpChannel& scp, const ScpFileInfo& info, RemoteMap* map) {
    const bool top = names_.empty();
    names_.push_back(info.name);
    const bool skipped = s_.matching_.skipDirectory(info.name);
    const bool entered = !skipped && (recurse_ || top);
    if (!entered) {
        names_.pop_back();
        return scp.sendSkip();
    }
    if (!map) {
        const std::string relative = joined(names_, 1);
        const std::string local = relative.empty() ? localRoot_ : localRoot_ + "/" + relative;
        // The folders on the way are checked as they are entered, so no file lands outside the root through a link.
        if (!relative.empty() && !isNotSymbolicLink(local, log_))
            return fail(scp, "Not writing through a symbolic link.");
        if (sizing_) {
            if (!FileSys::isDirectory(local)) ++sizeDirs_;
            pendingModes_.emplace_back(local, 0);
        } else if (!FileSys::isDirectory(local)) {
            if (!DirAutoCreate::ensureDir(local, log_))
                return log_.LogDataLong("errReturnLoc", 3), fail(scp, "Failed to create a local directory.");
            sp_.progress.progressInfo("scp-localdir-created", local);
            sp_.progress.consumeProgressNoAbort(100, log_);
            pendingModes_.emplace_back(local, info.permissions | kCreatedFlag);
        } else {
            pendingModes_.emplace_back(local, 0);
        }
    }
    if (!scp.sendByte(0)) return log_.LogDataLong("errReturnLoc", 14), false;
    return true;
}

bool ScpTree::receiveInto(ScpChannel& scp, const std::string& localPath, const ScpFileInfo& info) {
    ReplacementFile file;
    if (!file.open(localPath, log_)) return log_.fail("Failed to open local file.");
    file.countProgress(&sp_.progress);
    if (!scp.receiveFileData(file, info) || !file.commit(log_)) return false;
    if (info.hasTimes) FileSys::setFileTimes(localPath, info.accessed, info.modified, log_);
    applyOwnerWrite(localPath, info.permissions);
    return true;
}

bool ScpTree::onFile(ScpChannel& scp, const ScpFileInfo& info, RemoteMap* map) {
    const std::string relative = joined(names_, 1, info.name);
    if (map) {
        (*map)[relative] = info;
        return scp.sendSkip();
    }
    const std::string local = localRoot_ + "/" + relative;
    bool wanted = !s_.matching_.skipFile(info.name);
    // Only a name that is written is looked at: one that the filters pass over is never touched.
    if (wanted && !isNotSymbolicLink(local, log_)) return fail(scp, "Not writing through a symbolic link.");
    if (wanted) {
        LogNull silent(log_);
        const std::optional<FileStatus> status = FileSys::getFileStatus(local, silent);
        const SyncSide source{true, info.hasTimes ? std::optional<int64_t>(info.modified) : std::nullopt,
                              static_cast<uint64_t>(info.size)};
        SyncSide target;
        if (status) target = {true, status->modified, status->size};
        wanted = !(status && status->isDirectory()) && shouldCopy(rule_, source, target);
    }
    if (wanted && sizing_) sizeBytes_ += static_cast<uint64_t>(info.size);
    if (!wanted || sizing_) return scp.sendSkip();
    if (!scp.sendByte(0)) return log_.LogDataLong("errReturnLoc", 21), false;
    if (!receiveInto(scp, local, info)) return fail(scp, "Failed to receive a file.");
    s_.syncedFiles_ += relative + "\r\n";
    sp_.progress.progressInfo("scp-localfile-created", local);
    if (!scp.sendByte(0)) return log_.LogDataLong("errReturnLoc", 23), false;
    return true;
}

bool ScpTree::recursiveUpload(const std::string& remoteRoot) {
    LogContextExitor context(log_, "recursiveUpload");
    // With -d the receiver fails on a missing root, rather than writing every file over one plain file.
    const int channel = s_.startCommand("scp -d -rpt " + shellQuotedPath(remoteRoot), sp_, log_);
    if (channel < 0) return log_.fail("Failed.");
    ScpChannel scp(*s_.ssh_, channel, sp_, log_);
    // The top directory has no D message, but its closing E ends the receiver.
    bool ok = uploadDir(scp, localRoot_, "") && scp.readStatus() && scp.send(std::string_view("E\n"));
    if (ok) {
        if (log_.verbose()) log_.LogInfo("Waiting for the final response...");
        ok = scp.readStatus();
    }
    s_.finishChannel(channel, true, sp_, log_);
    return ok;
}

bool ScpTree::uploadFile(ScpChannel& scp, const std::string& path, const std::string& relative, std::string_view name) {
    if (s_.matching_.skipFile(name)) return true;
    LogNull silent(log_);
    const std::optional<FileStatus> status = FileSys::getFileStatus(path, silent);
    if (!status) return true;
    if (mode_ != 0) {
        const auto found = remote_->find(relative);
        SyncSide target;
        if (found != remote_->end())
            target = {true, found->second.hasTimes ? std::optional<int64_t>(found->second.modified) : std::nullopt,
                      static_cast<uint64_t>(found->second.size)};
        if (!shouldCopy(rule_, SyncSide{true, status->modified, status->size}, target)) return true;
    }
    if (!isSendableScpName(name)) {
        log_.LogError("A file name with a line feed cannot be sent.");
        log_.LogData("file", path);
        return true;
    }
    _vnFileDataSource source;
    if (!source.openDataSourceFile(path, log_)) {
        log_.LogError("Unable to open local file..");
        sp_.progress.progressInfo("scp-localfile-cannot-open", path);
        return true;
    }
    ScpFileInfo info;
    info.name = name;
    info.size = static_cast<int64_t>(source.status().size);
    info.modified = source.status().modified;
    info.accessed = source.status().accessed;
    info.hasTimes = true;
    info.permissions = (s_.useOverride_ ? s_.overridePermissions_ : source.status().permissions) & 0777;
    if (!scp.sendFile(source, info)) {
        sp_.progress.progressInfo("scp-localfile-upload-failed", path);
        return false;
    }
    s_.syncedFiles_ += relative + "\r\n";
    sp_.progress.progressInfo("scp-localfile-uploaded", path);
    return true;
}

bool ScpTree::uploadDir(ScpChannel& scp, const std::string& directory, const std::string& relative) {
    _vnFindFile finder;
    if (!finder.openDir(directory, log_)) {
        log_.LogData("curLocalPath", directory);
        return log_.fail("Failed to open directory");
    }
    while (finder.findNext()) {
        if (scp.aborted()) return log_.fail("Aborted by application callback");
        const std::string name(finder.getFileName());
        if (name == "." || name == "..") continue;
        const std::string path = directory + "/" + name;
        const std::string childRelative = relative.empty() ? name : relative + "/" + name;
        // Links to directories are not followed, so the walk cannot loop.
        if (finder.isDirectory() && !finder.isLink()) {
            if (!recurse_ || s_.matching_.skipDirectory(name)) continue;
            if (!isSendableScpName(name)) {
                log_.LogError("A directory name with a line feed cannot be sent.");
                continue;
            }
            sp_.progress.progressInfo("scp-localdir-entered", path);
            const uint32_t permissions = finder.status().permissions & 0777;
            if (!scp.readStatus() || !scp.send(scpDirLine(permissions ? permissions : 0755, name))) return false;
            if (!uploadDir(scp, path, childRelative)) return false;
            if (!scp.readStatus() || !scp.send(std::string_view("E\n"))) return false;
            sp_.progress.progressInfo("scp-localdir-leaving", path);
            continue;
        }
        if (finder.isLink() && FileSys::isDirectory(path)) continue;
        if (!uploadFile(scp, path, childRelative, name)) return false;
    }
    return true;
}

bool ClsScp::SyncTreeDownload(Text remoteRoot, Text localRoot, int mode, bool recurse) {
    MethodFrame call(*this, "SyncTreeDownload");
    SocketParams sp(call.progress());
    LogBase& log = call.log();
    syncedFiles_.clear();
    if (!checkSsh(log)) return call.finish(false);
    log.LogData("remoteDirRoot", remoteRoot);
    log.LogData("localDirRoot", localRoot);
    log.LogDataLong("mode", mode);
    ScpTree tree(*this, sp, log);
    return call.finish(tree.download(remoteRoot, localRoot, mode, recurse));
}

bool ClsScp::SyncTreeUpload(Text localRoot, Text remoteRoot, int mode, bool recurse) {
    MethodFrame call(*this, "SyncTreeUpload");
    SocketParams sp(call.progress());
    LogBase& log = call.log();
    syncedFiles_.clear();
    if (!checkSsh(log)) return call.finish(false);
    log.LogData("localDirRoot", localRoot);
    log.LogData("remoteDirRoot", remoteRoot);
    log.LogDataLong("mode", mode);
    ScpTree tree(*this, sp, log);
    return call.finish(tree.upload(localRoot, remoteRoot, mode, recurse));
}

}  // namespace vantrel
