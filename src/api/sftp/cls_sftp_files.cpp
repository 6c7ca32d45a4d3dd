// SFtp: whole files by name, to and from local files and memory.
#include "api/sftp/cls_sftp.h"

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/temp_file.h"
#include "net/sftp/sftp_names.h"
#include "net/sftp/sftp_servers.h"
#include "net/sftp/sftp_transfer.h"
#include "net/ssh/ssh_transport.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

namespace {

/// Restores EnableCache when it goes.
class CacheOff {
public:
    explicit CacheOff(bool& setting) : setting_(setting), saved_(setting) { setting = false; }
    ~CacheOff() { setting_ = saved_; }

private:
    bool& setting_;
    bool saved_;
};

}  // namespace

void ClsSFtp::recomputeSkipAttributes(LogBase& log) {
    const Ref<SshTransport> transport = session_.transport();
    const std::string version = transport ? transport->serverVersion() : std::string();
    skipAttributes_ = skipsAttributes(version) || log.hasUncommonOption("NoFetchFileAttributes");
}

void ClsSFtp::applyUploadProfile(bool quiet, LogBase& log) {
    SftpWriteShape shape{sendAhead_, uploadChunkSize_};
    applyServerWriteRules(ServerIdentifier, quiet, shape, log);
    sendAhead_ = shape.sendAhead;
    uploadChunkSize_ = shape.chunkSize;
}

bool ClsSFtp::downloadFileByName(bool quiet, Text remotePath, Text localPath, LocalFile localFile, SocketParams& sp,
                                 LogBase& log) {
    LogContextExitor context(log, "downloadFileByName");
    if (!quiet) {
        log.LogDataBool("PreserveDate", PreserveDate);
        log.LogData("fromFilePath", remotePath);
        log.LogData("toFilePath", localPath);
    }
    recomputeSkipAttributes(log);
    std::string handle, actualPath;
    uint32_t status = 0;
    {
        LogContextExitor open(log, "OpenRemoteFile");
        if (!sftpOpenFile(quiet, remotePath, "readOnly", "openExisting", handle, {}, status, actualPath, sp, log))
            return false;
    }
    std::optional<SFtpFileAttr> attrs;
    if (cozServer_ || skipAttributes_) {
        if (!quiet && skipAttributes_)
            log.LogInfo("Choosing not to fetch file attributes.  Will download until the EOF is received.");
    } else {
        LogContextExitor fetch(log, "fetchRemoteFileAttributes1");
        const CacheOff off(EnableCache);
        attrs = fetchAttributes(quiet, actualPath, true, false, !PreserveDate, sp, log);
        if (!attrs && !quiet) log.LogInfo("Remote file size is unknown because attributes could not be retrieved.");
    }
    std::optional<uint64_t> remoteSize;
    if (attrs && attrs->sizePresent && static_cast<int64_t>(attrs->size) > 0 && attrs->is(SftpFileType::regular)) {
        remoteSize = attrs->size;
        if (!quiet) log.LogDataLong("remoteFileSize", attrs->size);
    } else if (!quiet) {
        log.LogInfo("SFTP server did not provide remote file size.");
    }
    if (remoteSize && log.hasUncommonOption("IgnoreRemoteFileSize")) remoteSize.reset();

    const DataBuffer raw = SftpClient::handleBytes(handle);
    SftpTransferResult result;
    bool ok = false;
    if (localFile == LocalFile::Resume) {
        OutputFile file;
        if (!file.openForAppend(localPath, log)) {
            sftpCloseHandle(true, handle, sp, log);
            return log.fail("Failed to create output file on local filesystem.");
        }
        const std::optional<uint64_t> localSize = file.getFileSize64(log);
        if (!localSize) {
            sftpCloseHandle(true, handle, sp, log);
            return log.fail("Failed to get local file size for resuming download.");
        }
        if (!quiet) log.LogDataLong("startingLocalFileSize", *localSize);
        if (remoteSize && *localSize >= *remoteSize) {
            log.LogInfo("Local file size is already equal or greater than remote file size");
            sftpCloseHandle(true, handle, sp, log);
            return true;
        }
        const std::optional<uint64_t> length =
            remoteSize ? std::optional<uint64_t>(*remoteSize - *localSize) : std::nullopt;
        ok = downloadToOutput(quiet, raw.view(), *localSize, length, file, result, sp, log);
        file.closeOutputFile(log);
    } else {
        ReplacementFile file;
        bool opened = file.open(localPath, log);
        if (!opened && quiet && !SyncCreateAllLocalDirs && DirAutoCreate::ensureFile(localPath, log))
            opened = file.open(localPath, log);
        if (!opened) {
            sftpCloseHandle(true, handle, sp, log);
            return log.fail("Failed to create output file on local filesystem.");
        }
        if (!remoteSize && !quiet) log.LogInfo("Reading until end of file..");
        if (!quiet) {
            sp.progress.progressReset(static_cast<int64_t>(remoteSize.value_or(0)), log);
            file.countProgress(&sp.progress);
        }
        ok = downloadToOutput(quiet, raw.view(), 0, remoteSize, file, result, sp, log);
        if (ok && !quiet) sp.progress.consumeRemaining(log);
        if (ok && remoteSize && log.hasUncommonOption("ValidateExpectedSFtpSize") && result.bytes != *remoteSize) {
            log.LogError("Num bytes sent to output was not equal to the expected number.");
            log.LogDataLong("numBytesExpected", *remoteSize);
            log.LogDataLong("numBytesSentToOutput", result.bytes);
            ok = false;
        }
        // A failed download leaves the existing local file as it was.
        ok = ok && file.commit(log);
    }
    if (ok && attrs && PreserveDate) {
        VantrelSysTime modified, accessed;
        const bool hasModified = attrs->getLastModifiedSysTime(modified);
        const bool hasAccessed = attrs->getLastAccessSysTime(accessed);
        if (!quiet) {
            log.LogDataBool("hasLastModifiedDate", hasModified);
            log.LogDataBool("hasLastAccessDate", hasAccessed);
        }
        if (!hasAccessed && hasModified) accessed = modified;
        if (hasModified || hasAccessed) {
            if (!quiet) log.LogInfo("Setting file times...");
            FileSys::setFileTimes(localPath, accessed.toUnixTime64(), modified.toUnixTime64(), log);
        }
    }
    if (ok) {
        if (session_.transport() && client_.link().channelUsable()) sftpCloseHandle(true, handle, sp, log);
    } else {
        closeAfterFailure(handle, sp, log);
    }
    return ok;
}

bool ClsSFtp::uploadFileByName(bool quiet, Text remotePath, Text localPath, bool& localOpenFailed, SocketParams& sp,
                               LogBase& log) {
    LogContextExitor context(log, "uploadFileByName");
    localOpenFailed = false;
    if (!quiet) {
        log.LogData("remoteFilePath", remotePath);
        log.LogData("localFilePath", localPath);
    }
    _vnFileDataSource source;
    if (!source.openDataSourceFile(localPath, log)) {
        localOpenFailed = true;
        return log.fail("The local file to be uploaded could not be opened.");
    }
    log.LogDataLong("localFileSize", source.status().size);
    const int64_t localModified = source.status().modified;
    applyUploadProfile(quiet, log);
    if (!quiet) {
        sp.progress.progressReset(static_cast<int64_t>(source.status().size), log);
        source.countProgress(&sp.progress);
    } else if (sp.progress.hasSink()) {
        // Inside a synchronisation: the bytes count towards the total of its size pass.
        source.countProgress(&sp.progress);
    }
    const Text access = serverHas(SftpServerHabit::UploadOpensReadWrite) ? "readWrite" : "writeOnly";
    std::string handle, actualPath;
    uint32_t status = 0;
    const bool opened =
        sftpOpenFile(quiet, remotePath, access, "createTruncate", handle, localPath, status, actualPath, sp, log);
    cache_.clear();
    cacheIndex_ = 0;
    if (!opened) return log.fail("Failed to open file.");
    bool ok = uploadFromSource(quiet, handle, 0, source, sp, log);
    if (!ok) log.LogError("Failed to upload file.");
    bool timeSet = true;
    if (!quiet && PreserveDate && ok) {
        timeSet = setLastModifiedTime(true, handle, true, VantrelSysTime::fromUnixTime(localModified), sp, log);
        if (!timeSet)
            log.LogError(
                "Failed to preserve the last-mod date/time for the uploaded file.  Will retry after closing "
                "the handle.");
    }
    if (!session_.transport()) return false;
    if (!ok) {
        closeAfterFailure(handle, sp, log);
        return false;
    }
    // The server may report a failed write only at the close.
    const bool closed = sftpCloseHandle(quiet, handle, sp, log);
    if (!closed) log.LogError("Failed to close the remote file.");
    ok = ok && closed;
    if (closed && !timeSet) {
        log.LogInfo("Retrying to set the last-mod date/time..");
        if (!setLastModifiedTime(true, actualPath, false, VantrelSysTime::fromUnixTime(localModified), sp, log))
            log.LogError("Unable to preserve the last-mod date/time for the uploaded file.");
    }
    return ok;
}

bool ClsSFtp::downloadToDb(Text remotePath, DataBuffer& out, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "downloadToDb");
    log.LogData("remoteFilePath", remotePath);
    std::string handle, actualPath;
    uint32_t status = 0;
    {
        LogContextExitor open(log, "openRemoteFile");
        if (!sftpOpenFile(false, remotePath, "readOnly", "openExisting", handle, {}, status, actualPath, sp, log))
            return false;
    }
    std::optional<uint64_t> size;
    if (!log.hasUncommonOption("NoFetchFileAttributes")) {
        LogContextExitor fetch(log, "fetchRemoteFileAttributes2");
        const CacheOff off(EnableCache);
        const std::optional<SFtpFileAttr> attrs = fetchAttributes(false, actualPath, true, false, true, sp, log);
        if (!attrs)
            log.LogInfo("Remote file size is unknown because attributes could not be retrieved.");
        else if (attrs->sizePresent && attrs->size > 0)
            size = attrs->size;
    }
    if (size)
        log.LogDataLong("remoteFileSize", *size);
    else
        log.LogInfo("Reading until end of file..");
    const DataBuffer raw = SftpClient::handleBytes(handle);
    const size_t before = out.size();
    OutputDataBuffer sink(out);
    SftpTransferResult result;
    bool ok = downloadToOutput(false, raw.view(), 0, size, sink, result, sp, log);
    if (ok && size && log.hasUncommonOption("ValidateExpectedSFtpSize") && result.bytes != *size) {
        log.LogError("Num bytes sent to output was not equal to the expected number.");
        ok = false;
    }
    if (!ok) {
        out.truncate(before);
        closeAfterFailure(handle, sp, log);
    } else if (session_.transport() && client_.link().channelUsable()) {
        sftpCloseHandle(true, handle, sp, log);
    }
    return ok;
}

bool ClsSFtp::uploadFileFromDb(Text remotePath, ByteView data, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "uploadFileFromDb");
    log.LogData("remoteFilePath", remotePath);
    const Text access = serverHas(SftpServerHabit::UploadOpensReadWrite) ? "readWrite" : "writeOnly";
    std::string handle, actualPath;
    uint32_t status = 0;
    const bool opened =
        sftpOpenFile(false, remotePath, access, "createTruncate", handle, {}, status, actualPath, sp, log);
    cache_.clear();
    cacheIndex_ = 0;
    if (!opened) return log.fail("Failed to open remote file.");
    _vnMemoryDataSource source(data);
    bool ok = uploadFromSource(false, handle, 0, source, sp, log);
    if (!ok) {
        log.LogError("Failed to upload file.");
        closeAfterFailure(handle, sp, log);
        return false;
    }
    if (!session_.transport()) return false;
    return sftpCloseHandle(false, handle, sp, log);
}

bool ClsSFtp::DownloadFileByName(Text remotePath, Text localPath) {
    SftpCall call(*this, "DownloadFileByName");
    xferByteCount_ = 0;
    if (!checkReady(call.log())) return call.finish(false);
    call.log().LogDataLong("IdleTimeoutMs", idleTimeoutMs_);
    if (cozServer_) call.log().LogInfo("The server is an IBM mainframe...");
    return call.finish(downloadFileByName(false, remotePath, localPath, LocalFile::Replace, call.params, call.log()));
}

bool ClsSFtp::ResumeDownloadFileByName(Text remotePath, Text localPath) {
    SftpCall call(*this, "ResumeDownloadFileByName");
    xferByteCount_ = 0;
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(downloadFileByName(false, remotePath, localPath, LocalFile::Resume, call.params, call.log()));
}

bool ClsSFtp::UploadFileByName(Text remotePath, Text localPath) {
    SftpCall call(*this, "UploadFileByName");
    xferByteCount_ = 0;
    if (!checkReady(call.log())) return call.finish(false);
    bool localOpenFailed = false;
    return call.finish(uploadFileByName(false, remotePath, localPath, localOpenFailed, call.params, call.log()));
}

bool ClsSFtp::ResumeUploadFileByName(Text remotePath, Text localPath) {
    SftpCall call(*this, "ResumeUploadFileByName");
    LogBase& log = call.log();
    xferByteCount_ = 0;
    log.LogData("remoteFilepath", remotePath);
    log.LogData("localFilepath", localPath);
    if (!checkReady(log)) return call.finish(false);
    const int64_t remoteSize = getFileSize(false, remotePath, true, false, call.params, log);
    if (!session_.transport()) return call.finish(false);
    applyUploadProfile(false, log);
    std::string handle, actualPath;
    uint32_t status = 0;
    bool opened;
    {
        LogContextExitor context(log, "openFile");
        opened = remoteSize >= 0 ? sftpOpenFile(false, remotePath, "readWrite", "openOrCreate", handle, {}, status,
                                                actualPath, call.params, log)
                                 : sftpOpenFile(false, remotePath, "writeOnly", "createTruncate", handle, {}, status,
                                                actualPath, call.params, log);
    }
    if (!opened && status == fx::kNoSuchFile) {
        log.LogError("Remote file does not exist. Retrying with writeOnly instead of readWrite...");
        LogContextExitor context(log, "openFile");
        opened = sftpOpenFile(false, remotePath, "writeOnly", "createTruncate", handle, {}, status, actualPath,
                              call.params, log);
    }
    if (!opened) return call.finish(false);
    _vnFileDataSource source;
    if (!source.openDataSourceFile(localPath, log)) {
        sftpCloseHandle(true, handle, call.params, log);
        return call.fail("Failed to create data source");
    }
    const uint64_t start = remoteSize > 0 ? static_cast<uint64_t>(remoteSize) : 0;
    const uint64_t localSize = source.status().size;
    log.LogDataLong("localFileSize2", localSize);
    bool ok = true;
    if (start > 0 && start >= localSize) {
        log.LogInfo("Local file size already equal or larger than remote file size.");
    } else {
        if (start > 0 && !source.seekAbsolute(start, log)) {
            sftpCloseHandle(true, handle, call.params, log);
            return call.fail("Failed to seek ahead on local file.");
        }
        log.LogDataLong("numBytesToUpload", localSize - start);
        ok = uploadFromSource(false, handle, start, source, call.params, log);
    }
    if (!session_.transport()) return call.finish(false);
    ok = sftpCloseHandle(false, handle, call.params, log) && ok;
    cache_.clear();
    cacheIndex_ = 0;
    return call.finish(ok);
}

bool ClsSFtp::DownloadSb(Text remotePath, Text charset, ClsStringBuilder& sb) {
    SftpCall call(*this, "DownloadSb");
    xferByteCount_ = 0;
    if (!checkReady(call.log())) return call.finish(false);
    DataBuffer bytes;
    if (!downloadToDb(remotePath, bytes, call.params, call.log())) return call.finish(false);
    std::string text;
    if (!appendFromEncoding(text, bytes.view(), charset)) {
        call.log().LogInfo("The file was successfully downloaded, but...");
        call.log().LogData("charset", charset);
        return call.fail("Failed to append from the specified charset.");
    }
    sb.text.appendUtf8(text);
    return call.finish(true);
}

bool ClsSFtp::DownloadBd(Text remotePath, ClsBinData& bd) {
    SftpCall call(*this, "DownloadBd");
    xferByteCount_ = 0;
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(downloadToDb(remotePath, bd.data, call.params, call.log()));
}

bool ClsSFtp::UploadSb(ClsStringBuilder& sb, Text remotePath, Text charset, bool includeBom) {
    SftpCall call(*this, "UploadSb");
    xferByteCount_ = 0;
    if (!checkReady(call.log())) return call.finish(false);
    DataBuffer bytes;
    if (!getConvertedName(sb.text.getUtf8(), charset, includeBom, bytes)) {
        call.log().LogData("charset", charset);
        return call.fail("Failed to get StringBuilder contents in specified charset.");
    }
    return call.finish(uploadFileFromDb(remotePath, bytes.view(), call.params, call.log()));
}

bool ClsSFtp::UploadBd(ClsBinData& bd, Text remotePath) {
    SftpCall call(*this, "UploadBd");
    xferByteCount_ = 0;
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(uploadFileFromDb(remotePath, bd.data.view(), call.params, call.log()));
}

}  // namespace vantrel
