// Working on a remote tree below the current remote directory: downloading and synchronising it, deleting what has
// no local counterpart, describing it as XML, and deleting it.
#include "api/ftp/cls_ftp2.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/sync_decision.h"
#include "fs/untrusted_name.h"
#include "net/socket/socket_params.h"
#include "platform/file_status.h"
#include "text/time/date_text.h"
#include "xml/xml_emitter.h"
#include "xml/xml_parser.h"

namespace vantrel {
namespace {

constexpr int kMostDepth = 256;
constexpr int kModeXml = 4;
constexpr int kModeDeleteRemote = 99;

std::string escapeName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

/// With verbose logging: why the walk downloads (or deletes) a remote file or leaves it, as the rule decided.
void logDecision(int mode, const SyncSide& remote, const SyncSide& local, bool copy, std::string_view name,
                 LogBase& log) {
    if (mode <= 0) return;
    if (!local.exists) {
        if (mode == 3) {
            log.LogInfo("Skipping because file does not exist locally.");
        } else if (mode == kModeDeleteRemote) {
            log.LogInfo("Must delete because local file does not exist.");
            log.LogData("fileToDelete", name);
        } else {
            log.LogInfo("Must download because local file does not exist.");
            log.LogData("fileToDownload", name);
        }
        return;
    }
    if (mode == 1) return log.LogInfo("Skipping because file exists locally.");
    if (mode == kModeDeleteRemote) return log.LogInfo("Not deleting because file exists locally.");
    if (mode == 5 || mode == 6) {
        log.LogDataLong("localFileSize", static_cast<int64_t>(local.size.value_or(0)));
        log.LogDataLong("remoteFileSize", static_cast<int64_t>(remote.size.value_or(0)));
        if (local.size != remote.size) return log.LogInfo("File sizes are different.");
        if (mode == 5) return;
    }
    if (mode != 2 && mode != 3 && mode != 6) return;
    if (copy) {
        log.LogError("Must download because file on server is newer.");
        log.LogData("fileToDownload", name);
    } else {
        log.LogError("Skipping because file on server is not newer.");
        log.LogData("fileSkipped", name);
    }
    if (remote.modified) LogDataSysTime(log, "remoteFileDateTime", VantrelSysTime::fromUnixTime(*remote.modified));
    if (local.modified) LogDataSysTime(log, "localFileDateTime", VantrelSysTime::fromUnixTime(*local.modified));
}

/// A listed name becomes a local name only when it is one name: no separator, nothing empty.
bool isPlainName(std::string_view name, LogBase& log) {
    if (!name.empty() && name.find('/') == name.npos && name.find('\0') == name.npos && name != "." && name != "..") {
        return true;
    }
    log.LogError("The server listed a name that cannot be a local file name.");
    log.LogData("name", name);
    return false;
}

}  // namespace

bool ClsFtp2::downloadDir(const std::string& localRoot, const std::string& relative, int mode, bool descend,
                          std::string& xml, int depth, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "downloadDir");
    if (depth > kMostDepth) return log.fail("The remote tree is too deep.");
    engine.markListingStale();
    if (!cacheListing(params, log)) {
        log.LogError("Failed to get and cache directory listing...");
        return log.fail("Failed to download directory listing");
    }
    if (log.verbose()) {
        log.LogData("dir", relative);
        log.LogDataLong("initialCount", static_cast<int64_t>(engine.listing().size()));
    }
    // Subdirectories change the listing, so what is needed of it is copied first.
    const std::vector<FtpListingEntry> entries = engine.listing();
    for (const FtpListingEntry& entry : entries) {
        if (params.abortCheck(log)) return false;
        if (entry.isDirectory || entry.isSymbolicLink) continue;
        if (matching.skipFile(entry.name)) continue;
        if (mode == kModeXml) {
            xml += "<file sz=\"" + std::to_string(entry.size) + "\"";
            if (entry.lastWriteTime.seconds != 0) {
                xml += " dt=\"" +
                       formatRfc822Date(VantrelSysTime::fromUnixTime(entry.lastWriteTime.seconds).inLocalTime()) + "\"";
            }
            xml += ">" + escapeName(entry.name) + "</file>";
            continue;
        }
        if (!isPlainName(entry.name, log)) return false;
        const std::string relativePath = relative + entry.name;
        const std::optional<std::string> localPath = joinUntrustedName(localRoot, relativePath, log);
        if (!localPath) return false;
        if (log.verbose()) log.LogData("remoteFilename", entry.name);
        SyncSide remote{true, entry.lastWriteTime.seconds, entry.size};
        FileStatus status;
        SyncSide local;
        if (!os::queryStatus(*localPath, Links::follow, status)) local = {true, status.modified, status.size};
        bool copy = true;
        if (mode == kModeDeleteRemote) {
            copy = !local.exists;
        } else if (const std::optional<SyncRule> rule = downloadSyncRule(mode)) {
            copy = shouldCopy(*rule, remote, local);
        }
        if (log.verbose()) {
            LogContextExitor decision(log, "decisionLogic");
            logDecision(mode, remote, local, copy, entry.name, log);
        }
        const bool sizesDiffer = (mode == 5 || mode == 6) && local.exists && local.size != remote.size;
        if (copy && oldestDate && mode != kModeDeleteRemote && !sizesDiffer &&
            entry.lastWriteTime.seconds < oldestDate->toFileTime().seconds) {
            if (log.verbose())
                log.LogError("Skipping because remote file on server is too old according to SetOldestDate.");
            copy = false;
        }
        if (!copy) continue;
        ProgressEvent& events = params.progress.events();
        if (mode == kModeDeleteRemote ? events.BeginDeleteFile(relativePath) : events.BeginDownload(relativePath))
            continue;
        bool done = false;
        bool skipFile = false;
        int64_t written = 0;
        if (mode == kModeDeleteRemote) {
            log.LogData("deleting", entry.name);
            done = engine.deleteFile(entry.name, true, params, log);
        } else {
            done = getFile2(entry.name, *localPath, true, params, log, written, skipFile);
        }
        if (params.abortCheck(log)) return false;
        if (!done) {
            log.LogError(mode == kModeDeleteRemote ? "Failed to delete file" : "Failed to download file");
            log.LogData("failedPath", relativePath);
            if (skipFile) {
                log.LogError("Check access permissions for this file");
                continue;
            }
            return false;
        }
        syncedFiles += std::string(trimmedLeft(relativePath, "/")) + "\r\n";
        if (mode != kModeDeleteRemote && entry.lastWriteTime.seconds != 0) {
            LogNull quiet;
            (void)FileSys::setFileTime(*localPath, entry.lastWriteTime.seconds, quiet);
        }
        if (mode != kModeDeleteRemote) events.EndDownload(relativePath, static_cast<uint64_t>(written));
    }
    if (!descend) return true;
    std::vector<const FtpListingEntry*> subdirectories;
    for (const FtpListingEntry& entry : entries) {
        if (!entry.isDirectory || entry.isSymbolicLink || entry.name == "." || entry.name == "..") continue;
        if (matching.skipDirectory(entry.name)) continue;
        subdirectories.push_back(&entry);
    }
    if (log.verbose() && !subdirectories.empty()) {
        log.LogInfo("---- processing subdirectories ----");
        log.LogDataLong("numSubdirectories", static_cast<int64_t>(subdirectories.size()));
    }
    for (const FtpListingEntry* sub : subdirectories) {
        if (params.abortCheck(log)) return false;
        if (log.verbose()) log.LogData("subdir", sub->name);
        xml += "<dir name=\"" + escapeName(sub->name) + "\">";
        const auto closeDir = [&] { xml += "</dir>"; };
        if (!isPlainName(sub->name, log)) return false;
        const std::string subRelative = relative + sub->name;
        if (params.progress.events().BeginDownloadDir(subRelative) || containsSubstring(subRelative, "lost+found")) {
            closeDir();
            continue;
        }
        if (mode != kModeXml) {
            const std::optional<std::string> localDir = joinUntrustedName(localRoot, subRelative, log);
            if (!localDir) return false;
            if (SyncCreateAllLocalDirs) {
                LogNull silent;
                if (!DirAutoCreate::ensureDir(*localDir, silent)) {
                    log.LogError("Failed to create directory");
                    log.LogData("dir", *localDir);
                    return false;
                }
                if (sub->lastWriteTime.seconds != 0)
                    (void)FileSys::setFileTime(*localDir, sub->lastWriteTime.seconds, silent);
            }
        }
        std::string here;
        if (!engine.pwd(true, here, params, log)) return log.fail("Failed to get current remote directory");
        if (!engine.changeRemoteDir(sub->name, true, params, log)) {
            log.LogError("Failed to set remote directory");
            return log.fail(sub->name);
        }
        const bool done = downloadDir(localRoot, subRelative + "/", mode, descend, xml, depth + 1, params, log);
        closeDir();
        if (!done) return false;
        // Back by the path PWD gave: ".." after a link would lead somewhere else.
        if (!engine.changeRemoteDir(here, true, params, log))
            return log.fail("Failed to move back up remote directory");
    }
    return true;
}

bool ClsFtp2::syncLocal(Text localRoot, int mode, bool descend, LogBase& log) {
    log.LogData("commandCharset", engine.settings.CommandCharset);
    log.LogData("dirListingCharset", engine.settings.DirListingCharset);
    log.LogData("localDirPath", localRoot);
    log.LogDataLong("mode", mode);
    log.LogData("syncMustMatch", matching.mustMatch.text());
    log.LogData("syncMustNotMatch", matching.mustNotMatch.text());
    log.LogData("syncMustMatchDir", matching.mustMatchDir.text());
    log.LogData("syncMustNotMatchDir", matching.mustNotMatchDir.text());
    logProgressMonitoring(log);
    if (!DirAutoCreate::ensureDir(localRoot, log)) {
        log.LogError("Failed to create local root");
        return log.fail(localRoot);
    }
    const std::string saved = engine.listPattern();
    engine.forceListPattern("*");
    ProgressMonitor progress(eventSink, HeartbeatMs, get_PercentDoneScale());
    SocketParams params(progress);
    std::string xml;
    const bool done = downloadDir(std::string(localRoot), "/", mode, descend, xml, 0, params, log);
    engine.forceListPattern(saved);
    return done;
}

bool ClsFtp2::DownloadTree(Text localRoot) {
    MethodFrame call(*this, "DownloadTree");
    ftpServerInfo(call.log());
    engine.resetPerformanceMonitors();
    return syncLocal(localRoot, 0, true, call.log());
}

bool ClsFtp2::SyncDeleteRemote(Text localRoot) {
    MethodFrame call(*this, "SyncDeleteRemote");
    syncedFiles.clear();
    ftpServerInfo(call.log());
    engine.resetPerformanceMonitors();
    return syncLocal(localRoot, kModeDeleteRemote, true, call.log());
}

bool ClsFtp2::SyncLocalTree(Text localRoot, int mode) {
    MethodFrame call(*this, "SyncLocalTree");
    syncedFiles.clear();
    ftpServerInfo(call.log());
    engine.resetPerformanceMonitors();
    return call.finish(syncLocal(localRoot, mode, true, call.log()));
}

bool ClsFtp2::SyncLocalDir(Text localRoot, int mode) {
    MethodFrame call(*this, "SyncLocalDir");
    syncedFiles.clear();
    ftpServerInfo(call.log());
    engine.resetPerformanceMonitors();
    return call.finish(syncLocal(localRoot, mode, false, call.log()));
}

bool ClsFtp2::DirTreeXml(std::string& out) {
    out.clear();
    MethodFrame call(*this, "DirTreeXml");
    LogBase& log = call.log();
    ftpServerInfo(log);
    logProgressMonitoring(log);
    const std::string saved = engine.listPattern();
    engine.forceListPattern("*");
    ProgressMonitor progress(eventSink, HeartbeatMs, get_PercentDoneScale());
    SocketParams params(progress);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dirTree>";
    const bool done = downloadDir("/nonexistent", "/", kModeXml, true, xml, 0, params, log);
    xml += "</dirTree>";
    engine.forceListPattern(saved);
    if (!done) return false;
    // The document's own rendering, indented, as the XML objects write it.
    const XmlHandle document = parseXmlSb(xml, XmlParseOptions{.trim = false});
    if (!document) return log.fail("Failed to create the XML document.");
    out = getXmlUtf8(*document);
    return true;
}

bool ClsFtp2::deleteRemoteTree(const std::string& prefix, int depth, SocketParams& params, LogBase& log) {
    if (depth > kMostDepth) return log.fail("The remote tree is too deep.");
    engine.markListingStale();
    if (!cacheListing(params, log)) return log.fail("Failed to get the directory listing.");
    std::vector<std::string> files;
    std::vector<std::string> directories;
    for (size_t index = 0; index < engine.listing().size(); ++index) {
        const std::string name = engine.listing()[index].name;
        if (!engine.isDirectoryAt(index, params, log)) {
            files.push_back(name);
        } else if (name != "." && name != "..") {
            directories.push_back(name);
        }
    }
    for (const std::string& name : files) {
        if (params.abortCheck(log)) return false;
        if (params.progress.events().BeginDeleteFile(prefix + name)) continue;
        if (!engine.deleteFile(name, true, params, log)) {
            log.LogError("Failed to delete file");
            return log.fail(prefix + name);
        }
    }
    for (const std::string& name : directories) {
        if (params.abortCheck(log)) return false;
        if (!isPlainName(name, log)) return false;
        if (params.progress.events().BeginDeleteDir(prefix + name)) continue;
        std::string here;
        if (!engine.pwd(true, here, params, log)) return log.fail("Failed to get current remote directory");
        if (!engine.changeRemoteDir(name, true, params, log)) {
            log.LogError("Failed to set remote directory");
            return log.fail(name);
        }
        if (!deleteRemoteTree(prefix + name + "/", depth + 1, params, log)) return false;
        if (!engine.changeRemoteDir(here, true, params, log))
            return log.fail("Failed to move back up remote directory");
        (void)engine.removeRemoteDir(name, params, log);
    }
    return true;
}

bool ClsFtp2::DeleteTree() {
    MethodFrame call(*this, "DeleteTree");
    logProgressMonitoring(call.log());
    SocketParams params(call.progress());
    const std::string saved = engine.listPattern();
    engine.forceListPattern("*");
    const bool done = deleteRemoteTree("/", 0, params, call.log());
    engine.forceListPattern(saved);
    engine.markListingStale();
    return done;
}

}  // namespace vantrel
