// Ftp2 methods on remote directories, their listings, and many files of one directory at once.
#include "api/ftp/cls_ftp2.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "fs/file_list.h"
#include "fs/file_sys.h"
#include "fs/paths.h"
#include "fs/untrusted_name.h"
#include "net/socket/socket_params.h"
#include "platform/clock.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

/// The local name of a remote file: the characters that names here should not hold become '_'.
std::string localNameOf(std::string_view remote) {
    std::string name(remote);
    for (char& c : name) {
        if (containsChar(":\"|<>?*", c)) c = '_';
    }
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

bool ClsFtp2::ChangeRemoteDir(Text path) {
    MethodFrame call(*this, "ChangeRemoteDir");
    call.log().LogData("dir", path);
    SocketParams params(call.progress());
    return call.finish(engine.changeRemoteDir(path, false, params, call.log()));
}

bool ClsFtp2::CreateRemoteDir(Text path) {
    MethodFrame call(*this, "CreateRemoteDir");
    call.log().LogData("dir", path);
    SocketParams params(call.progress());
    return call.finish(engine.createRemoteDir(path, false, params, call.log()));
}

bool ClsFtp2::RemoveRemoteDir(Text path) {
    MethodFrame call(*this, "RemoveRemoteDir");
    call.log().LogData("dir", "[" + std::string(path) + "]");
    SocketParams params(call.progress());
    return call.finish(engine.removeRemoteDir(path, params, call.log()));
}

bool ClsFtp2::DeleteRemoteFile(Text path) {
    MethodFrame call(*this, "DeleteRemoteFile");
    call.log().LogData("filename", "[" + std::string(path) + "]");
    if (call.log().verbose()) LogDataQP(call.log(), "remotePathQP", asBytes(path));
    SocketParams params(call.progress());
    return call.finish(engine.deleteFile(path, false, params, call.log()));
}

bool ClsFtp2::RenameRemoteFile(Text from, Text to) {
    MethodFrame call(*this, "RenameRemoteFile");
    call.log().LogData("existingFilename", from);
    call.log().LogData("newFilename", to);
    engine.markListingStale();
    SocketParams params(call.progress());
    return call.finish(engine.renameFile(from, to, params, call.log()));
}

bool ClsFtp2::NlstXml(Text pattern, std::string& out) {
    MethodFrame call(*this, "NlstXml");
    logProgressMonitoring(call.log());
    forcePassiveIfHttpProxy(call.log());
    SocketParams params(call.progress());
    const bool done = engine.nlstXml(pattern, out, *this, false, params, call.log());
    if (done && call.log().verbose()) LogDataQP(call.log(), "xmlListingQP", asBytes(out));
    return call.finish(done);
}

bool ClsFtp2::GetXmlDirListing(Text pattern, std::string& out) {
    MethodFrame call(*this, "GetXmlDirListing");
    ftpServerInfo(call.log());
    logProgressMonitoring(call.log());
    forcePassiveIfHttpProxy(call.log());
    call.log().LogData("dirListingCharset", engine.settings.DirListingCharset);
    call.log().LogData("pattern", pattern);
    SocketParams params(call.progress());
    const bool done = engine.remoteDirXml(pattern, AllowMlsd, out, *this, false, params, call.log());
    if (done && call.log().verbose() && out.size() < 32768) LogDataQP(call.log(), "xmlListingQP", asBytes(out));
    return call.finish(done);
}

bool ClsFtp2::GetTextDirListing(Text pattern, std::string& out) {
    MethodFrame call(*this, "GetTextDirListing");
    ftpServerInfo(call.log());
    logProgressMonitoring(call.log());
    forcePassiveIfHttpProxy(call.log());
    call.log().LogData("dirListingCharset", engine.settings.DirListingCharset);
    SocketParams params(call.progress());
    const bool done = engine.fetchTextListing(pattern, out, *this, false, params, call.log());
    if (done && call.log().verbose() && out.size() < 32768) LogDataQP(call.log(), "textListingQP", asBytes(out));
    return call.finish(done);
}

int ClsFtp2::DeleteMatching(Text pattern) {
    MethodFrame call(*this, "DeleteMatching");
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    const std::string_view wanted = trimmed(pattern, kWhitespace);
    log.LogData("pattern", wanted);
    SocketParams params(call.progress());
    std::string text;
    if (!engine.fetchDirListing(wanted, AllowMlsd, *this, false, text, false, params, log)) {
        log.LogError("Failed.");
        return -1;
    }
    // The entries may change under the probes, so the names are taken first.
    std::vector<std::string> files;
    for (size_t index = 0; index < engine.listing().size(); ++index) {
        if (!engine.isDirectoryAt(index, params, log)) files.push_back(engine.listing()[index].name);
    }
    log.LogDataLong("fileCount", static_cast<int64_t>(files.size()));
    int deleted = 0;
    for (const std::string& name : files) {
        if (log.verbose()) log.LogData("filename", name);
        if (!engine.deleteFile(name, true, params, log)) {
            log.LogError("Not all files deleted");
            deleted = -1;
            break;
        }
        ++deleted;
    }
    engine.markListingStale();
    return deleted;
}

int ClsFtp2::MGetFiles(Text remotePattern, Text localDir) {
    MethodFrame call(*this, "MGetFiles");
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    ftpServerInfo(log);
    const uint64_t started = tickCountMs();
    const std::string_view pattern = trimmed(remotePattern, kWhitespace);
    const std::string_view directory = trimmed(localDir, kWhitespace);
    log.LogData("pattern", pattern);
    log.LogData("localDir", directory);
    SocketParams params(call.progress());
    std::string text;
    if (!engine.fetchDirListing(pattern, AllowMlsd, *this, false, text, false, params, log)) {
        log.LogError("Failed to get the directory listing.");
        return -1;
    }
    if (params.abortCheck(log)) return -1;
    struct File {
        std::string name;
        uint64_t size;
    };
    std::vector<File> files;
    uint64_t total = 0;
    for (size_t index = 0; index < engine.listing().size(); ++index) {
        if (!engine.isDirectoryAt(index, params, log)) {
            files.push_back({engine.listing()[index].name, engine.listing()[index].size});
            total += engine.listing()[index].size;
        }
        if (params.abortCheck(log)) return -1;
    }
    log.LogDataLong("fileCount", static_cast<int64_t>(files.size()));
    log.LogData("totalByteCount", std::to_string(total));
    ProgressMonitor progress(eventSink, 0, get_PercentDoneScale());
    progress.progressReset(static_cast<int64_t>(total), log);
    SocketParams transfer(progress);
    int count = 0;
    for (const File& file : files) {
        if (transfer.abortCheck(log)) {
            count = -1;
            break;
        }
        log.LogData("filename", file.name);
        // A listed name is joined to the folder only when it stays inside it.
        const std::optional<std::string> local = joinUntrustedName(directory, localNameOf(file.name), log);
        if (!local || localNameOf(file.name).empty() || local->ends_with('/')) {
            log.LogError("The listed name cannot be a local file name.");
            count = -1;
            break;
        }
        // A file the sink skips is no failure and is not counted.
        if (progress.events().BeginDownload(file.name)) continue;
        int64_t written = 0;
        bool skipFile = false;
        if (!engine.downloadToFile(file.name, *this, true, false, false, *local, written, skipFile, false, transfer,
                                   log)) {
            count = -1;
            break;
        }
        progress.events().EndDownload(file.name, static_cast<uint64_t>(written));
        ++count;
        if (transfer.abortCheck(log)) {
            count = -1;
            break;
        }
    }
    if (count < 0) log.LogError("Not all files transferred");
    if (count == static_cast<int>(engine.listing().size())) progress.consumeRemaining(log);
    log.LogDataLong("elapsedTimeInSeconds", static_cast<int64_t>((tickCountMs() - started) / 1000));
    return count;
}

int ClsFtp2::MPutFiles(Text pattern) {
    MethodFrame call(*this, "MPutFiles");
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    ftpServerInfo(log);
    const uint64_t started = tickCountMs();
    const std::string spec(trimmed(pattern, kWhitespace));
    const std::string full = getFullPathname(spec);
    std::string directory;
    std::string filePattern;
    if (!containsChar(spec, '*') && FileSys::isDirectory(full)) {
        directory = full;
        filePattern = "*";
    } else {
        filePattern = getFilenamePart(full);
        directory = FileSys::removeFilenamePart(full);
    }
    if (!FileSys::isDirectory(directory)) {
        log.LogError("Failed to add files, directory may not exist.");
        log.LogData("sourceFiles", spec);
        return -1;
    }
    const std::vector<std::string> files = getFilesInDirectory(directory, filePattern, matching, log);
    uint64_t total = 0;
    for (const std::string& path : files) total += FileSys::getFileSize64(path, log).value_or(0);
    log.LogDataLong("fileCount", static_cast<int64_t>(files.size()));
    log.LogDataLong("totalByteCount", static_cast<int64_t>(total));
    SocketParams params(call.progress());
    params.progress.progressReset(static_cast<int64_t>(total), log);
    int count = 0;
    for (const std::string& path : files) {
        log.LogData("filename", path);
        const std::string name = getFilenamePart(path);
        if (params.progress.events().BeginUpload(path)) continue;
        bool peerReset = false;
        int status = 0;
        bool done = engine.uploadFromLocalFile(name, path, *this, true, false, peerReset, status, params, log);
        if (!done && peerReset) {
            LogContextExitor retry(log, "retry_upload");
            sleepMs(200);
            done = engine.uploadFromLocalFile(name, path, *this, true, false, peerReset, status, params, log);
        }
        if (done) {
            params.progress.events().EndUpload(path, FileSys::getFileSize64(path, log).value_or(0));
            ++count;
        } else if (status != 550) {
            count = -1;
            break;
        }
    }
    log.LogDataLong("elapsedTimeInSeconds", static_cast<int64_t>((tickCountMs() - started) / 1000));
    if (count < 0) {
        log.LogError("Not all files transferred");
    } else {
        params.progress.consumeRemaining(log);
    }
    return count;
}

}  // namespace vantrel
