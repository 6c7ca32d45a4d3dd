// Copying a local tree to the server: PutTree, the synchronisations towards the server, and upload plans.
#include <unordered_set>

#include "api/ftp/cls_ftp2.h"
#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "frame/method_frame.h"
#include "fs/file_list.h"
#include "fs/file_sys.h"
#include "fs/io/output_file.h"
#include "fs/paths.h"
#include "fs/sync_decision.h"
#include "net/socket/socket_params.h"
#include "platform/clock.h"
#include "platform/file_status.h"

namespace vantrel {
namespace {

constexpr size_t kMostDepth = 256;

constexpr std::string_view kModeLines[] = {
    "mode 0: Upload all files.",
    "mode 1: Upload only missing files.",
    "mode 2: Upload missing and newer files.",
    "mode 3: Upload only newer (already existing) files.",
    "mode 4: Upload missing or files with size differences.",
    "mode 5: Upload missing, newer, or files with size differences.",
};

std::string endedBySlash(std::string text) {
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

std::string escapeCommas(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ',') out += '\\';
        out += c;
    }
    return out;
}

std::string unescapeCommas(std::string_view text) {
    std::string out(text);
    for (size_t at; (at = out.find("\\,")) != std::string::npos;) out.erase(at, 1);
    return out;
}

bool isSymbolicLink(const std::string& path) {
    FileStatus status;
    return !os::queryStatus(path, Links::noFollow, status) && status.kind == FileKind::symbolicLink;
}

/// The local file's time at the precision of the listed time, so that a listing that shows only a date does not
/// make every file of that day newer.
int64_t atListedPrecision(int64_t localSeconds, const FtpListingEntry& entry) {
    if (entry.timeOfDayKnown && entry.secondsKnown) return localSeconds;
    VantrelSysTime local = VantrelSysTime::fromUnixTime(localSeconds).inLocalTime();
    if (!entry.timeOfDayKnown) local.hour = local.minute = 0;
    local.second = 0;
    return local.toFileTime().seconds;
}

}  // namespace

bool ClsFtp2::putTree2(Text localRootText, std::string& planOut, bool planOnly, int mode, bool preview, bool descend,
                       LogBase& log) {
    LogContextExitor context(log, "putTree2");
    log.LogData("localRootDir", localRootText);
    logProgressMonitoring(log);
    if (mode >= 0 && mode <= 5) log.LogInfo(kModeLines[mode]);
    if ((mode == 4 || mode == 5) && !engine.binaryWanted) {
        log.LogInfo("Warning: The current transfer mode is ASCII.");
        log.LogInfo(
            "Synchronized files may still be different in size because of possible line-ending changes caused by this transfer mode.");
    }
    engine.resetPerformanceMonitors();
    const bool relativeMode = containsSubstring(engine.greeting, "WS_FTP");
    if (relativeMode) log.LogInfo("Detected WS_FTP server, using relative paths..");
    forcePassiveIfHttpProxy(log);
    SyncPreview.clear();
    log.LogDataLong("PlanOnly", planOnly);
    log.LogDataLong("Mode", mode);
    log.LogDataLong("PreviewOnly", preview);
    log.LogDataLong("RecursiveDescend", descend);
    const std::string savedPattern = engine.listPattern();
    planOut.clear();
    ProgressMonitor progress(eventSink, HeartbeatMs, get_PercentDoneScale());
    SocketParams params(progress);
    ProgressEvent& events = progress.events();

    log.LogDataBool("autoGetSizeForProgress", AutoGetSizeForProgress);
    if (progress.hasSink() && AutoGetSizeForProgress) {
        // Measuring a large tree takes a while: keep the control connection from timing out meanwhile.
        uint64_t lastKeepAlive = tickCountMs();
        const KeepGoing keepAlive = [&](LogBase& walkLog) {
            if (tickCountMs() - lastKeepAlive < 60000) return true;
            lastKeepAlive = tickCountMs();
            LogNull quiet;
            (void)engine.noop(params, quiet);
            if (walkLog.verbose()) walkLog.LogInfo("Sent NOOP to keep the connection alive.");
            return true;
        };
        const std::optional<DirTreeSize> measured =
            calcDirTreeSize(trimmed(localRootText, kWhitespace), descend, matching, keepAlive, progress, log);
        if (!measured && progress.isAborted(log)) return log.fail("Aborted by application");
        if (!measured) log.LogError("Failed to get summed size of directory tree.");
        const DirTreeSize size = measured.value_or(DirTreeSize{});
        log.LogDataLong("FileCount", static_cast<int64_t>(size.fileCount));
        log.LogDataLong("DirCount", static_cast<int64_t>(size.directoryCount));
        log.LogDataLong("TotalSizeInBytes", static_cast<int64_t>(size.totalBytes));
        progress.progressReset(static_cast<int64_t>(size.totalBytes), log);
    }

    std::string localRoot(trimmed(localRootText, kWhitespace));
    if (localRoot.empty() || !FileSys::isDirectory(localRoot)) {
        log.LogError("Directory not accessible. Check to make sure the local directory exists.");
        log.LogData("dir", "[" + localRoot + "]");
        return log.fail("Failed.");
    }
    localRoot = endedBySlash(getFullPathname(localRoot));
    log.LogData("rootDir", localRoot);
    std::string remoteBase;
    if (!engine.pwd(false, remoteBase, params, log)) return false;
    log.LogData("remoteBaseDir", remoteBase);
    for (char& c : remoteBase) c = c == '\\' ? '/' : c;
    log.LogData("initialCurrentRemoteDir", remoteBase);
    const std::string baseWithSlash = endedBySlash(remoteBase);
    std::string currentRemote = baseWithSlash;
    const auto remoteOf = [&](std::string_view relative) {
        std::string path = baseWithSlash + std::string(trimmed(relative, "/"));
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    };

    std::string plan;
    bool success = true;
    std::vector<std::pair<std::string, size_t>> stack{{localRoot, 0}};
    while (success && !stack.empty()) {
        const auto [directory, depth] = stack.back();
        stack.pop_back();
        const std::string relative = directory.substr(localRoot.size());
        const std::string remoteDir = remoteOf(relative);
        if (planOnly) {
            if (events.BeginCreateRemoteDir(directory)) continue;
            plan += "c," + remoteDir + "\r\n";
        } else {
            if (events.BeginCreateRemoteDir(remoteDir)) continue;
            if (endedBySlash(remoteDir) != currentRemote) {
                std::string target = remoteDir;
                if (relativeMode) {
                    if (endedBySlash(remoteDir).starts_with(currentRemote)) {
                        target = std::string(trimmedRight(endedBySlash(remoteDir).substr(currentRemote.size()), "/"));
                    } else {
                        if (!engine.changeRemoteDir(remoteBase, true, params, log)) {
                            log.LogError("ChangeRemoteDir failed (1)");
                            log.LogData("dir", remoteBase);
                            success = false;
                            break;
                        }
                        target = std::string(trimmedRight(endedBySlash(remoteDir).substr(baseWithSlash.size()), "/"));
                    }
                }
                if (!target.empty() && !engine.changeRemoteDir(target, true, params, log)) {
                    log.LogError("ChangeRemoteDir failed (2)");
                    log.LogData("dir", remoteDir);
                    std::string where;
                    if (engine.pwd(true, where, params, log)) log.LogData("currentRemoteDir", where);
                    success = false;
                    break;
                }
                currentRemote = endedBySlash(remoteDir);
            }
            if (mode != 0) {
                engine.forceListPattern("*");
                if (!cacheListing(params, log)) {
                    log.LogError("Failed to get and cache directory listing...");
                    if (params.hasNonTimeoutError()) {
                        engine.forceListPattern(savedPattern);
                        return false;
                    }
                    success = false;
                    break;
                }
            }
        }
        for (const std::string& file : getFilesInDirectory(directory, "*", matching, log)) {
            const std::string localPath = planOnly ? escapeCommas(file) : file;
            const std::string fileName = localPath.substr(localPath.rfind('/') + 1);
            const std::string remoteName = unescapeCommas(fileName);
            if (log.verbose()) log.LogData("remotePath", remoteName);
            if (planOnly) {
                if (!events.BeginUpload(localPath)) plan += "p," + localPath + "," + fileName + "\r\n";
                continue;
            }
            // Mode 0, like a mode that names no rule, uploads every file without looking at the remote side.
            if (const std::optional<SyncRule> rule = uploadSyncRule(mode); rule && *rule != SyncRule::all) {
                const int64_t index = engine.findFileIndex(remoteName);
                SyncSide local{true};
                SyncSide remote{index >= 0};
                FileStatus status;
                const bool statusKnown = !os::queryStatus(file, Links::follow, status);
                if (statusKnown) local.size = status.size;
                if (const FtpListingEntry* entry = engine.entryAt(index)) {
                    remote.size = entry->size;
                    remote.modified = entry->lastWriteTime.seconds;
                    if (statusKnown) local.modified = atListedPrecision(status.modified, *entry);
                    if (!entry->timeOfDayKnown && log.verbose()) log.LogInfo("No remote date/time available.");
                } else if (log.verbose()) {
                    log.LogInfo("remote file does not yet exist.");
                }
                // A local size that cannot be read counts as different.
                if (!statusKnown && (mode == 4 || mode == 5)) local.size = remote.size ? *remote.size + 1 : 1;
                if (oldestDate && local.modified && oldestDate->toFileTime().seconds > *local.modified) {
                    if (log.verbose()) log.LogInfo("File is tool old to upload.");
                    local.modified.reset();
                }
                if (!shouldCopy(*rule, local, remote)) continue;
            }
            // A file the sink skips counts as done.
            if (events.BeginUpload(file)) continue;
            const uint64_t sentBefore = engine.uploadCounters.byteCount.load();
            const auto reportUploaded = [&] {
                if (!progress.hasSink()) return;
                const uint64_t sent = engine.uploadCounters.byteCount.load() - sentBefore;
                if (log.verbose()) log.LogDataLong("thisFileNumBytesSent", static_cast<int64_t>(sent));
                events.EndUpload(file, sent);
            };
            LogContextExitor putFile(log, "putFile");
            log.LogData("localFilepath", file);
            log.LogData("remoteFilepath", remoteName);
            if (preview) {
                SyncPreview += file + "\r\n";
                reportUploaded();
                continue;
            }
            if (!engine.ensureCorrectMode(params, log)) {
                success = false;
                break;
            }
            bool peerReset = false;
            int status = 0;
            bool done =
                engine.uploadFromLocalFile(remoteName, file, *this, true, false, peerReset, status, params, log);
            if (!done && peerReset) {
                sleepMs(200);
                LogContextExitor retry(log, "retry_upload");
                done = engine.uploadFromLocalFile(remoteName, file, *this, true, false, peerReset, status, params, log);
            }
            if (done) {
                syncedFiles += file.substr(localRoot.size()) + "\r\n";
                reportUploaded();
            } else if (status != 550) {
                success = false;
                break;
            }
        }
        if (!success || !descend) continue;
        if (depth + 1 > kMostDepth) {
            log.LogError("The local tree is too deep.");
            success = false;
            break;
        }
        for (const std::string& subdirectory : getDirsInDirectory(directory, "*", matching, log)) {
            // A link could lead back up the tree, or out of it.
            if (isSymbolicLink(subdirectory)) continue;
            const std::string local = endedBySlash(subdirectory);
            stack.emplace_back(local, depth + 1);
            const std::string remotePath = remoteOf(local.substr(localRoot.size()));
            if (planOnly) {
                if (!events.BeginCreateRemoteDir(local)) plan += "d," + remotePath + "\r\n";
                continue;
            }
            if (events.BeginCreateRemoteDir(remotePath)) continue;
            std::string mkdTarget = remotePath;
            if (relativeMode) {
                if (!remotePath.starts_with(currentRemote)) {
                    log.LogInfo("----- CANNOT create remote dir -----");
                    log.LogData("sbCurrentRemoteDir", currentRemote);
                    log.LogData("sbC", remotePath);
                    success = false;
                    break;
                }
                mkdTarget = remotePath.substr(currentRemote.size());
                if (mkdTarget.empty()) {
                    log.LogInfo("----- create remote dir??? -----");
                    continue;
                }
            }
            LogNull silent;
            (void)engine.createRemoteDir(mkdTarget, true, params, silent);
        }
    }
    planOut += plan;
    if (!relativeMode) {
        log.LogData("originalDir", remoteBase);
        (void)engine.changeRemoteDir(remoteBase, true, params, log);
    }
    if (success) progress.consumeRemaining(log);
    engine.forceListPattern(savedPattern);
    return success;
}

bool ClsFtp2::PutTree(Text localDir) {
    MethodFrame call(*this, "PutTree");
    syncedFiles.clear();
    std::string plan;
    return call.finish(putTree2(localDir, plan, false, 0, false, true, call.log()));
}

bool ClsFtp2::SyncRemoteTree(Text localDir, int mode) {
    MethodFrame call(*this, "SyncRemoteTree");
    syncedFiles.clear();
    ftpServerInfo(call.log());
    call.log().LogData("localDirPath", localDir);
    std::string plan;
    return call.finish(putTree2(localDir, plan, false, mode, false, true, call.log()));
}

bool ClsFtp2::SyncRemoteTree2(Text localDir, int mode, bool descend, bool previewOnly) {
    MethodFrame call(*this, "SyncRemoteTree2");
    syncedFiles.clear();
    ftpServerInfo(call.log());
    std::string plan;
    return call.finish(putTree2(localDir, plan, false, mode, previewOnly, descend, call.log()));
}

bool ClsFtp2::CreatePlan(Text localDir, std::string& out) {
    MethodFrame call(*this, "CreatePlan");
    const bool done = putTree2(localDir, out, true, 0, false, true, call.log());
    if (!done) out.clear();
    return call.finish(done);
}

bool ClsFtp2::PutPlan(Text planText, Text alreadyDoneFile) {
    MethodFrame call(*this, "PutPlan");
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    engine.resetPerformanceMonitors();
    std::unordered_set<std::string> done;
    const std::string doneFile(alreadyDoneFile);
    if (!doneFile.empty()) {
        DataBuffer content;
        LogNull quiet;
        if (loadFileUtf8(doneFile, content, quiet)) {
            for (std::string_view line : split(content.text(), '\n')) {
                std::string entry(trimmedRight(line, "\r"));
                if (entry.size() > 4000) continue;
                for (char& c : entry) c = c == '\\' ? '/' : c;
                done.insert(entry);
            }
        }
    }
    std::string plan(planText);
    removeCharOccurances(plan, '\r');
    const std::vector<std::string_view> lines = split(plan, '\n');
    ProgressMonitor progress(eventSink, HeartbeatMs, get_PercentDoneScale());
    progress.progressReset(static_cast<int64_t>(lines.size()), log);
    SocketParams params(progress);
    const auto record = [&](std::string_view line) {
        if (doneFile.empty()) return;
        std::string entry(line);
        for (char& c : entry) c = c == '\\' ? '/' : c;
        OutputFile out;
        LogNull quiet;
        if (out.openForAppend(doneFile, quiet)) {
            entry += "\r\n";
            (void)out.writeBytes(asBytes(entry), quiet);
            (void)out.closeOutputFile(quiet);
        }
    };
    bool result = true;
    for (const std::string_view line : lines) {
        const bool isCwd = line.starts_with("c,");
        if (!doneFile.empty() && !isCwd && done.count(std::string(line))) {
            progress.consumeProgress(1, log);
            continue;
        }
        if (isCwd) {
            if (!engine.changeRemoteDir(line.substr(2), false, params, log) || params.abortCheck(log)) {
                result = false;
                break;
            }
        } else if (line.starts_with("d,")) {
            (void)engine.createRemoteDir(line.substr(2), true, params, log);
            if (params.abortCheck(log)) {
                result = false;
                break;
            }
        } else if (line.starts_with("p,")) {
            const std::vector<std::string_view> fields = split(line, ',', Quoting{.escapes = true});
            const std::string local = fields.size() >= 3 ? unescapeCommas(fields[1]) : std::string();
            // A file the sink skips counts as done.
            if (fields.size() >= 3 && !progress.events().BeginUpload(local)) {
                const std::string remote = unescapeCommas(fields[2]);
                engine.uploadCounters.byteCount = 0;
                LogContextExitor upload(log, "uploadFile");
                bool peerReset = false;
                int status = 0;
                bool sent =
                    engine.uploadFromLocalFile(remote, local, *this, true, false, peerReset, status, params, log);
                if (!sent && peerReset) {
                    LogContextExitor retry(log, "retry_uploadFile");
                    sleepMs(200);
                    sent =
                        engine.uploadFromLocalFile(remote, local, *this, true, false, peerReset, status, params, log);
                }
                if (!sent && status != 550) {
                    result = false;
                    break;
                }
                if (sent) progress.events().EndUpload(local, FileSys::getFileSize64(local, log).value_or(0));
            }
            if (params.abortCheck(log)) {
                result = false;
                break;
            }
        } else {
            continue;
        }
        record(line);
        if (progress.consumeProgress(1, log)) break;
    }
    return call.finish(result);
}

}  // namespace vantrel
