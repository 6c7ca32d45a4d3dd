// SFtp: opening and closing handles, directory listings, and reads and writes through a handle.
#include "api/sftp/cls_sftp.h"

#include <cctype>
#include "api/sftp/cls_sftp_dir.h"
#include "api/text/cls_bin_data.h"

#include "core/ascii.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_number.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/io/metered_output.h"
#include "fs/temp_file.h"
#include "net/sftp/sftp_listing.h"
#include "net/sftp/sftp_names.h"
#include "net/sftp/sftp_servers.h"
#include "net/sftp/sftp_transfer.h"
#include "net/ssh/ssh_transport.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

namespace {

constexpr std::string_view kEmptyHandle =
    "The handle you passed in is empty!  It's likely your previous call to OpenFile failed.";

/// Reports the rate of what is read from another source to a meter.
class MeteredSource final : public _vnDataSource {
public:
    MeteredSource(_vnDataSource& source, RateMeter& meter, ProgressMonitor& progress, LogBase& log)
        : source_(source), meter_(meter), progress_(progress), log_(log) {
        meter_.beginPerformanceChunk(log_);
    }
    ~MeteredSource() override { meter_.endPerformanceChunk(progress_, log_); }
    MeteredSource(const MeteredSource&) = delete;
    MeteredSource& operator=(const MeteredSource&) = delete;

    bool seekAbsolute(uint64_t position, LogBase& log) override { return source_.seekAbsolute(position, log); }
    uint64_t position() const override { return source_.position(); }
    std::optional<uint64_t> size() const override { return source_.size(); }

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override {
        const std::optional<size_t> got = source_.read(buffer, log);
        if (got && *got > 0) meter_.updatePerformance(*got, progress_, log);
        return got;
    }

    _vnDataSource& source_;
    RateMeter& meter_;
    ProgressMonitor& progress_;
    LogBase& log_;
};

/// A signed decimal offset, as the 64-bit forms take it; a negative one means the handle's current position.
/// A negative offset means the handle's own position.
std::optional<uint64_t> offsetFrom(int64_t value) {
    if (value < 0) return std::nullopt;
    return static_cast<uint64_t>(value);
}

std::optional<uint64_t> offsetFromText(std::string_view text) {
    return offsetFrom(int64Value(text));
}

}  // namespace

bool ClsSFtp::sftpOpenFile(bool quiet, Text remotePath, Text access, Text disposition, std::string& handle,
                           Text localPath, uint32_t& statusCode, std::string& actualPath, SocketParams& sp,
                           LogBase& log) {
    if (!client_.openFile(quiet, remotePath, access, disposition, handle, localPath, statusCode, actualPath, sp, log))
        return false;
    handles_[handle] = SftpLastRead{};
    return true;
}

bool ClsSFtp::openDir(bool skipMode, Text path, std::string& handle, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "openDir");
    handle.clear();
    if (!skipMode) log.LogData("path", path);
    std::string adjusted(path);
    for (char& c : adjusted)
        if (c == '\\') c = '/';
    while (adjusted.size() > 1 && adjusted.back() == '/') adjusted.pop_back();
    if (adjusted.empty()) adjusted = "/";
    if (adjusted != path && !skipMode) log.LogData("autoAdjustedPath", adjusted);
    if (serverHas(SftpServerHabit::OpendirNeedsStat) && !fetchAttributes(true, adjusted, true, false, true, sp, log))
        return log.fail("Directory does not exist.");
    switch (client_.openDir(skipMode, adjusted, handle, sp, log)) {
        case SftpClient::OpenDirReply::Handle: handles_[handle] = SftpLastRead{.path = adjusted}; return true;
        case SftpClient::OpenDirReply::Failed: return false;
        case SftpClient::OpenDirReply::Status: break;
    }
    log.LogData("path", adjusted);
    const uint32_t code = client_.status().code;
    if (skipMode && (code == fx::kNoSuchPath || code == fx::kPermissionDenied) &&
        (log.hasUncommonOption("SkipInaccessibleRemoteDirs") ||
         containsSubstringNoCase(SyncDirectives, "SkipInaccessibleRemoteDirs"))) {
        log.LogInfo("skipping path due to likely permissions issue.");
        return true;
    }
    return false;
}

bool ClsSFtp::sftpCloseHandle(bool quiet, Text handle, SocketParams& sp, LogBase& log) {
    const SftpClient::CloseResult closed = client_.close(quiet, handle, sp, log);
    // The handle is forgotten once its close went out, whatever the answer.
    if (closed != SftpClient::CloseResult::NotSent) handles_.erase(std::string(handle));
    return closed == SftpClient::CloseResult::Closed;
}

bool ClsSFtp::readDirEntries(bool quiet, Text handle, std::vector<SftpEntry>& entries, SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "readDir");
    if (!quiet) {
        log.LogData("handle", handle);
        if (!FilenameCharset.empty()) log.LogData("FilenameCharset", FilenameCharset);
    }
    if (!findHandle(handle)) {
        log.LogError("Invalid handle.");
        log.LogData("handle", handle);
        return false;
    }
    PatternList mustMatch, mustNotMatch;
    mustMatch = ReadDirMustMatch;
    mustNotMatch = ReadDirMustNotMatch;
    const SftpNameFilter filter{IncludeDotDirs, client_.version(), FilenameCharset, &mustMatch, &mustNotMatch};
    return client_.readDir(quiet, handle, filter, entries, sp, log);
}

void ClsSFtp::closeAfterFailure(Text handle, SocketParams& sp, LogBase& log) {
    const uint32_t code = client_.status().code;
    const std::string message = client_.status().message;
    if (session_.transport() && client_.link().channelUsable()) sftpCloseHandle(true, handle, sp, log);
    client_.setStatus(code, message);
}

Ref<ClsSFtpDir> ClsSFtp::readDir(bool quiet, Text handle, SocketParams& sp, LogBase& log) {
    auto listing = makeRef<ClsSFtpDir>();
    if (!readDirEntries(quiet, handle, listing->entries, sp, log)) return nullptr;
    if (const SftpLastRead* record = findHandle(handle)) listing->originalPath = record->path;
    return listing;
}

bool ClsSFtp::OpenFile(Text remotePath, Text access, Text createDisposition, std::string& handle) {
    SftpCall call(*this, "OpenFile");
    handle.clear();
    if (!checkReady(call.log())) return call.finish(false);
    uint32_t status = 0;
    std::string actual;
    const bool opened =
        sftpOpenFile(false, remotePath, access, createDisposition, handle, {}, status, actual, call.params, call.log());
    if (!opened && serverHas(SftpServerHabit::OpenOrCreateMayNotCreate) &&
        equalsIgnoreCase(createDisposition, "openOrCreate"))
        call.log().LogInfo(
            "Note: This particular SSH server version (SSH-2.0-2.0) may have a bug where openOrCreate does not "
            "automatically create the remote file if it does not yet exist.  Try createTruncate instead.");
    return call.finish(opened);
}

bool ClsSFtp::OpenDir(Text path, std::string& handle) {
    SftpCall call(*this, "OpenDir");
    handle.clear();
    if (!checkReady(call.log())) return call.finish(false);
    if (isTextModePath(path)) cozServer_ = true;
    call.log().LogDataLong("IdleTimeoutMs", idleTimeoutMs_);
    return call.finish(openDir(false, path, handle, call.params, call.log()) && !handle.empty());
}

Ref<ClsSFtpDir> ClsSFtp::ReadDir(Text handle) {
    SftpCall call(*this, "ReadDir");
    if (!checkReady(call.log())) return call.finish(Ref<ClsSFtpDir>());
    return call.finish(readDir(false, handle, call.params, call.log()));
}

bool ClsSFtp::CloseHandle(Text handle) {
    SftpCall call(*this, "CloseHandle");
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(sftpCloseHandle(false, handle, call.params, call.log()));
}

bool ClsSFtp::downloadToOutput(bool quiet, ByteView handle, uint64_t offset, std::optional<uint64_t> length,
                               _vnOutput& output, SftpTransferResult& result, SocketParams& sp, LogBase& log,
                               ReadLength readLength) {
    if (!session_.transport()) return log.fail("No SSH connection.");
    const SftpReadSettings settings{cozServer_, log.hasUncommonOption("TreadLightly"),
                                    readLength == ReadLength::MayRunToEnd, quiet};
    const SftpDownloadPlan plan = client_.readPlan(handle, offset, length, settings, log);
    // The rate events, for a caller that watches them: per download, or over a whole multi-file operation.
    TransferCounters counters;
    std::optional<MeteredOutput> metered;
    if (sp.progress.hasSink()) {
        if (!quiet) downloadMeter_.resetPerformanceMon(log);
        metered.emplace(output, counters, 0, &downloadMeter_, sp.progress, log);
    }
    const bool ok = client_.download(plan, metered ? static_cast<_vnOutput&>(*metered) : output, result, sp, log);
    metered.reset();
    xferByteCount_ += result.bytes;
    if (!ok) client_.afterFailedTransfer(result.readEnd, sp, log);
    return ok;
}

bool ClsSFtp::readFileBytesToDb(Text handle, std::optional<uint64_t> offset, uint32_t count, DataBuffer& out,
                                SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "readFileBytesToDb");
    SftpLastRead* record = findHandle(handle);
    if (!record) return log.fail("Invalid handle.");
    // The end of the file stops reads at the current position; a read at an offset of its own still goes.
    if (record->eof && !offset) {
        log.LogError("Already at end-of-file.");
        record->lastReadCount = 0;
        record->lastReadFailed = false;
        return true;
    }
    const uint64_t start = offset.value_or(record->nextReadOffset);
    log.LogDataLong("nextReadIdx", start);
    log.LogDataLong("numBytes", count);
    const DataBuffer raw = SftpClient::handleBytes(handle);
    const size_t before = out.size();
    OutputDataBuffer sink(out);
    SftpTransferResult result;
    // A read of a given count keeps it, also on servers whose file sizes are not trusted.
    const bool ok =
        downloadToOutput(false, raw.view(), start, uint64_t{count}, sink, result, sp, log, ReadLength::Kept);
    const uint64_t got = out.size() - before;
    if (SftpLastRead* again = findHandle(handle)) {
        // Every read moves the handle's own position on by what it gave, also one at an offset of its own.
        again->nextReadOffset += got;
        again->lastReadCount = got;
        again->lastReadFailed = !ok;
        again->eof = result.endOfFile;
    }
    log.LogDataLong("numBytesReceived", got);
    if (sp.aborted) abortDisconnect(sp, log);
    return ok;
}

bool ClsSFtp::uploadFromSource(bool quiet, Text handle, uint64_t offset, _vnDataSource& source, SocketParams& sp,
                               LogBase& log) {
    SftpLastRead* record = findHandle(handle);
    if (!record) return log.fail("Invalid handle.");
    record->lastReadFailed = true;
    const DataBuffer raw = SftpClient::handleBytes(handle);
    const uint32_t sendAhead = containsSubstringNoCase(SyncDirectives, "NoUploadPreSend") ? 1 : sendAhead_;
    const SftpUploadPlan plan = client_.writePlan(raw.view(), offset, uploadChunkSize_, sendAhead);
    if (!quiet && log.verbose()) log.LogDataLong("uploadChunkSize", plan.chunkSize);
    SftpTransferResult result;
    std::optional<MeteredSource> metered;
    if (sp.progress.hasSink()) {
        if (!quiet) uploadMeter_.resetPerformanceMon(log);
        metered.emplace(source, uploadMeter_, sp.progress, log);
    }
    const bool ok = client_.upload(plan, metered ? static_cast<_vnDataSource&>(*metered) : source, result, sp, log);
    metered.reset();
    xferByteCount_ += result.bytes;
    if (SftpLastRead* again = findHandle(handle)) {
        again->writeOffset = offset + result.bytes;
        if (ok) again->lastReadFailed = false;
    }
    if (!quiet || log.verbose()) log.LogDataLong("totalNumBytesSent", result.bytes);
    if (!ok) {
        client_.afterFailedTransfer(result.readEnd, sp, log);
        abortDisconnect(sp, log);
    }
    return ok;
}

bool ClsSFtp::writeFileBytes(Text handle, std::optional<uint64_t> offset, ByteView data, SocketParams& sp,
                             LogBase& log) {
    LogContextExitor context(log, "writeFileBytes");
    SftpLastRead* record = findHandle(handle);
    if (!record) return log.fail("Invalid handle.");
    uint64_t start = 0;
    if (offset) {
        start = *offset;
    } else {
        start = record->writeOffset;
        // A fresh handle writes at the end of the file.
        if (start == 0)
            start = static_cast<uint64_t>(std::max<int64_t>(getFileSize(true, handle, true, true, sp, log), 0));
        log.LogDataLong("currentRemoteFilePosition", start);
    }
    if (log.verbose()) {
        log.LogData("handle", handle);
        log.LogDataLong("numBytes", data.size());
    }
    _vnMemoryDataSource source(data);
    const bool ok = uploadFromSource(false, handle, start, source, sp, log);
    cache_.clear();
    cacheIndex_ = 0;
    return ok;
}

bool ClsSFtp::readBytesAndFinish(Text handle, std::optional<uint64_t> offset, int numBytes, DataBuffer& out,
                                 MethodFrame& call, bool refuseEmptyHandle) {
    SocketParams sp(call.progress());
    if (refuseEmptyHandle && handle.empty()) return call.fail(kEmptyHandle);
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(
        readFileBytesToDb(handle, offset, static_cast<uint32_t>(std::max(numBytes, 0)), out, sp, call.log()));
}

bool ClsSFtp::ReadFileBytes(Text handle, int numBytes, DataBuffer& out) {
    MethodFrame call(*this, "ReadFileBytes");
    out.clear();
    return readBytesAndFinish(handle, std::nullopt, numBytes, out, call);
}

bool ClsSFtp::ReadFileBytes32(Text handle, int offset, int numBytes, DataBuffer& out) {
    MethodFrame call(*this, "ReadFileBytes32");
    out.clear();
    return readBytesAndFinish(handle, uint64_t{static_cast<uint32_t>(offset)}, numBytes, out, call);
}

bool ClsSFtp::ReadFileBytes64(Text handle, int64_t offset, int numBytes, DataBuffer& out) {
    MethodFrame call(*this, "ReadFileBytes64");
    out.clear();
    // An empty handle is refused by the read itself, as an unknown one.
    return readBytesAndFinish(handle, offsetFrom(offset), numBytes, out, call, false);
}

bool ClsSFtp::ReadFileBytes64s(Text handle, Text offset, int numBytes, DataBuffer& out) {
    MethodFrame call(*this, "ReadFileBytes64s");
    out.clear();
    return readBytesAndFinish(handle, offsetFromText(offset), numBytes, out, call);
}

bool ClsSFtp::ReadFileBd(Text handle, int numBytes, ClsBinData& bd) {
    MethodFrame call(*this, "ReadFileBd");
    return readBytesAndFinish(handle, std::nullopt, numBytes, bd.data, call);
}

bool ClsSFtp::readFileText(Text handle, std::optional<uint64_t> offset, int numBytes, Text charset, std::string& out,
                           MethodFrame& call, SocketParams& sp) {
    out.clear();
    if (handle.empty()) return call.fail(kEmptyHandle);
    if (!checkReady(call.log())) return call.finish(false);
    DataBuffer bytes;
    if (!readFileBytesToDb(handle, offset, static_cast<uint32_t>(std::max(numBytes, 0)), bytes, sp, call.log()))
        return call.finish(false);
    if (!appendFromEncoding(out, bytes.view(), charset)) return call.fail("Failed to convert from the charset.");
    return call.finish(true);
}

bool ClsSFtp::ReadFileText(Text handle, int numBytes, Text charset, std::string& out) {
    MethodFrame call(*this, "ReadFileText");
    xferByteCount_ = 0;
    SocketParams sp(call.progress());
    return readFileText(handle, std::nullopt, numBytes, charset, out, call, sp);
}

bool ClsSFtp::ReadFileText32(Text handle, int offset, int numBytes, Text charset, std::string& out) {
    MethodFrame call(*this, "ReadFileText32");
    SocketParams sp(call.progress());
    return readFileText(handle, uint64_t{static_cast<uint32_t>(offset)}, numBytes, charset, out, call, sp);
}

bool ClsSFtp::ReadFileText64(Text handle, int64_t offset, int numBytes, Text charset, std::string& out) {
    MethodFrame call(*this, "ReadFileText64");
    SocketParams sp(call.progress());
    return readFileText(handle, offsetFrom(offset), numBytes, charset, out, call, sp);
}

bool ClsSFtp::ReadFileText64s(Text handle, Text offset, int numBytes, Text charset, std::string& out) {
    MethodFrame call(*this, "ReadFileText64s");
    SocketParams sp(call.progress());
    return readFileText(handle, offsetFromText(offset), numBytes, charset, out, call, sp);
}

int ClsSFtp::AccumulateBytes(Text handle, int maxBytes) {
    SftpCall call(*this, "AccumulateBytes");
    if (!checkReady(call.log())) return -1;
    const size_t before = accumulate_.size();
    if (!readFileBytesToDb(handle, std::nullopt, static_cast<uint32_t>(std::max(maxBytes, 0)), accumulate_, call.params,
                           call.log())) {
        call.finish(false);
        return -1;
    }
    call.finish(true);
    return static_cast<int>(accumulate_.size() - before);
}

bool ClsSFtp::writeBytesAndFinish(Text handle, std::optional<uint64_t> offset, ByteView data, MethodFrame& call) {
    SocketParams sp(call.progress());
    if (handle.empty()) return call.fail(kEmptyHandle);
    if (!checkReady(call.log())) return call.finish(false);
    return call.finish(writeFileBytes(handle, offset, data, sp, call.log()));
}

bool ClsSFtp::WriteFileBytes(Text handle, ByteView data) {
    MethodFrame call(*this, "WriteFileBytes");
    return writeBytesAndFinish(handle, std::nullopt, data, call);
}

bool ClsSFtp::WriteFileBytes32(Text handle, int offset, ByteView data) {
    MethodFrame call(*this, "WriteFileBytes");
    return writeBytesAndFinish(handle, uint64_t{static_cast<uint32_t>(offset)}, data, call);
}

bool ClsSFtp::WriteFileBytes64(Text handle, int64_t offset, ByteView data) {
    MethodFrame call(*this, "WriteFileBytes64");
    return writeBytesAndFinish(handle, offsetFrom(offset), data, call);
}

bool ClsSFtp::WriteFileBytes64s(Text handle, Text offset, ByteView data) {
    MethodFrame call(*this, "WriteFileBytes64s");
    return writeBytesAndFinish(handle, offsetFromText(offset), data, call);
}

bool ClsSFtp::WriteFileBd(Text handle, ClsBinData& bd) {
    MethodFrame call(*this, "WriteFileBd");
    return writeBytesAndFinish(handle, std::nullopt, bd.data.view(), call);
}

bool ClsSFtp::writeFileText(Text handle, std::optional<uint64_t> offset, Text charset, Text text, MethodFrame& call,
                            SocketParams& sp) {
    if (handle.empty()) return call.fail(kEmptyHandle);
    if (!checkReady(call.log())) return call.finish(false);
    DataBuffer bytes;
    if (!getConvertedName(text, charset, false, bytes)) return call.fail("Failed to convert the text to the charset.");
    return call.finish(writeFileBytes(handle, offset, bytes.view(), sp, call.log()));
}

bool ClsSFtp::WriteFileText(Text handle, Text charset, Text text) {
    MethodFrame call(*this, "WriteFileText");
    SocketParams sp(call.progress());
    return writeFileText(handle, std::nullopt, charset, text, call, sp);
}

bool ClsSFtp::WriteFileText32(Text handle, int offset, Text charset, Text text) {
    MethodFrame call(*this, "WriteFileText32");
    SocketParams sp(call.progress());
    return writeFileText(handle, uint64_t{static_cast<uint32_t>(offset)}, charset, text, call, sp);
}

bool ClsSFtp::WriteFileText64(Text handle, int64_t offset, Text charset, Text text) {
    MethodFrame call(*this, "WriteFileText64");
    SocketParams sp(call.progress());
    return writeFileText(handle, offsetFrom(offset), charset, text, call, sp);
}

bool ClsSFtp::WriteFileText64s(Text handle, Text offset, Text charset, Text text) {
    MethodFrame call(*this, "WriteFileText64s");
    SocketParams sp(call.progress());
    return writeFileText(handle, offsetFromText(offset), charset, text, call, sp);
}

bool ClsSFtp::DownloadFile(Text handle, Text localPath) {
    SftpCall call(*this, "DownloadFile");
    LogBase& log = call.log();
    log.LogData("handle", handle);
    log.LogData("toFilename", localPath);
    std::string trimmed(handle);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.pop_back();
    if (trimmed.empty()) return call.fail("Handle argument is a zero-length string.");
    if (!checkReady(log)) return call.finish(false);
    std::optional<SFtpFileAttr> attrs;
    if (log.hasUncommonOption("NoFetchFileAttributes")) {
        if (log.verbose())
            log.LogInfo(
                "Did not fetch file attributes because of NoFetchFileAttributes in UncommonOptions.  Percent-done "
                "progress monitoring not possible because we don't know the remote file size in advance.");
    } else {
        LogContextExitor context(log, "fetchRemoteFileAttributes3");
        const bool cache = EnableCache;
        EnableCache = false;
        attrs = fetchAttributes(false, trimmed, true, true, !PreserveDate, call.params, log);
        EnableCache = cache;
        if (!attrs) {
            log.LogInfo(
                "Unable to get file size information from open handle.  Proceeding without the ability to "
                "monitor progress.");
            log.LogInfo(
                "IMPORTANT: The DownloadFile method expects a handle, not a filename.  The handle must have "
                "been obtained from a previous call to OpenFile.");
        }
    }
    std::optional<uint64_t> length;
    if (attrs && attrs->sizePresent && attrs->size > 0) {
        log.LogDataLong("remoteFileSize", attrs->size);
        length = attrs->size;
    } else {
        if (attrs && !attrs->sizePresent) log.LogInfo("SFTP server did not provide remote file size.");
        log.LogInfo("Reading until end of file...");
    }
    ReplacementFile file;
    if (!file.open(localPath, log)) return call.fail("Failed to create output file on local filesystem.");
    const DataBuffer raw = SftpClient::handleBytes(trimmed);
    SftpTransferResult result;
    if (!downloadToOutput(false, raw.view(), 0, length, file, result, call.params, log)) return call.finish(false);
    if (!file.commit(log)) return call.finish(false);
    if (PreserveDate && attrs) {
        VantrelSysTime modified, accessed;
        const bool hasModified = attrs->getLastModifiedSysTime(modified);
        if (!attrs->getLastAccessSysTime(accessed) && hasModified) accessed = modified;
        if (hasModified) FileSys::setFileTimes(localPath, accessed.toUnixTime64(), modified.toUnixTime64(), log);
    }
    return call.finish(true);
}

bool ClsSFtp::UploadFile(Text handle, Text localPath) {
    SftpCall call(*this, "UploadFile");
    LogBase& log = call.log();
    log.LogData("handle", handle);
    log.LogData("fromPath", localPath);
    if (handle.empty()) return call.fail(kEmptyHandle);
    if (localPath.empty()) return call.fail("The local filepath you passed in is empty!");
    if (!checkReady(log)) return call.finish(false);
    SftpLastRead* record = findHandle(handle);
    if (!record) {
        log.LogError("Invalid handle.");
        return call.fail(
            "Note: The handle argument must be the handle string returned from the previous call to "
            "sftp.OpenFile.");
    }
    _vnFileDataSource source;
    if (!source.openDataSourceFile(localPath, log)) return call.fail("Failed to create data source");
    applyUploadProfile(false, log);
    const bool ok = uploadFromSource(false, handle, 0, source, call.params, log);
    cache_.clear();
    cacheIndex_ = 0;
    return call.finish(ok);
}

}  // namespace vantrel
