// Ftp2 methods that move one file, or one piece of data, to or from the server.
#include "api/ftp/cls_ftp2.h"

#include "api/fs/cls_stream.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/stream/stream_adapters.h"
#include "net/socket/socket_params.h"
#include "platform/clock.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

std::string_view trimmedPath(std::string_view path) {
    return trimmed(path, kWhitespace);
}

/// The text in a charset, with its byte-order mark when asked for.
std::optional<DataBuffer> encodeText(std::string_view text, std::string_view charset, bool bom, LogBase& log) {
    _vnCharset known;
    if (!known.setByName(charset)) {
        log.LogData("invalidCharset", charset);
        return std::nullopt;
    }
    DataBuffer bytes;
    if (bom) {
        const DataBuffer mark = textToCharset("\xEF\xBB\xBF", charset);
        bytes.append(mark);
    }
    bytes.append(equalsIgnoreCase(charset, "utf-8") ? DataBuffer(asBytes(text)) : textToCharset(text, charset));
    return bytes;
}

/// Asks the sink whether to go on with a transfer; a skip fails the call.
bool skippedUpload(ProgressMonitor& progress, std::string_view path, LogBase& log) {
    if (!progress.events().BeginUpload(path)) return false;
    log.LogError("Application chose to skip via the BeginUpload callback.");
    return true;
}

bool skippedDownload(ProgressMonitor& progress, std::string_view path, LogBase& log) {
    if (!progress.events().BeginDownload(path)) return false;
    log.LogError("Application chose to skip via the BeginDownload callback.");
    return true;
}

}  // namespace

bool ClsFtp2::uploadMemory(MethodFrame& call, Text remotePath, ByteView data, bool append) {
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    SocketParams params(call.progress());
    params.progress.progressReset(static_cast<int64_t>(data.size()), log);
    // Appends raise no events.
    if (!append && skippedUpload(params.progress, remotePath, log)) return false;
    engine.resetPerformanceMonitors();
    bool peerReset = false;
    int status = 0;
    const bool done = engine.uploadFromMemory(remotePath, data, *this, false, append, peerReset, status, params, log);
    if (done) params.progress.consumeRemaining(log);
    if (done && !append) params.progress.events().EndUpload(remotePath, data.size());
    return done;
}

bool ClsFtp2::PutFile(Text localPath, Text remotePath) {
    MethodFrame call(*this, "PutFile");
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    if (localPath.empty()) return call.fail("Local filename argument is an empty string!");
    if (remotePath.empty()) return call.fail("Remote filename argument is an empty string!");
    log.LogData("remoteFilename", remotePath);
    log.LogData("localFilename", localPath);
    if (log.verbose()) {
        LogDataQP(log, "remotePathQP", asBytes(remotePath));
        LogDataQP(log, "localPathQP", asBytes(localPath));
    }
    log.LogDataLong("idleTimeoutMs", engine.settings.IdleTimeoutMs);
    log.LogDataLong("receiveTimeoutMs", engine.settings.readTimeoutMs);
    log.LogDataLong("connectTimeoutSeconds", get_ConnectTimeout());
    if (engine.settings.LargeFileMeasures) log.LogInfo("LargeFileMeasures is enabled.");
    const uint64_t started = tickCountMs();
    SocketParams params(call.progress());
    const std::optional<uint64_t> size = FileSys::getFileSize64(localPath, log);
    if (!size) {
        log.LogError("Failed to get local file size.");
        log.LogData("localFilePath", localPath);
        log.LogInfo("Percent done event callbacks are disabled for this call.");
    }
    params.progress.progressReset(static_cast<int64_t>(size.value_or(0)), log);
    if (skippedUpload(params.progress, localPath, log)) return call.finish(false);
    engine.resetPerformanceMonitors();
    bool peerReset = false;
    int status = 0;
    const bool done =
        engine.uploadFromLocalFile(remotePath, localPath, *this, false, false, peerReset, status, params, log);
    if (done) params.progress.consumeRemaining(log);
    if (done) params.progress.events().EndUpload(localPath, size.value_or(0));
    log.LogDataLong("totalTime", static_cast<int64_t>(tickCountMs() - started));
    return call.finish(done);
}

bool ClsFtp2::AppendFile(Text localPath, Text remotePath) {
    MethodFrame call(*this, "AppendFile");
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    const std::string local(trimmedPath(localPath));
    const std::string remote(trimmedPath(remotePath));
    SocketParams params(call.progress());
    const std::optional<uint64_t> size = FileSys::getFileSize64(local, log);
    if (!size) {
        log.LogError("Failed to get local file size.");
        log.LogData("localFilePath", local);
        log.LogInfo("Percent done event callbacks are disabled for this call.");
    }
    params.progress.progressReset(static_cast<int64_t>(size.value_or(0)), log);
    engine.resetPerformanceMonitors();
    bool peerReset = false;
    int status = 0;
    return call.finish(engine.uploadFromLocalFile(remote, local, *this, false, true, peerReset, status, params, log));
}

bool ClsFtp2::PutFileSb(ClsStringBuilder& sb, Text charset, bool includeBom, Text remotePath) {
    MethodFrame call(*this, "PutFileSb");
    const std::string remote(trimmedPath(remotePath));
    if (remote.empty()) return call.fail("Remote filename argument is an empty string!");
    const std::optional<DataBuffer> bytes = encodeText(sb.text.getUtf8(), charset, includeBom, call.log());
    if (!bytes) {
        call.log().LogError("Failed to convert StringBuilder string to the specified charset.");
        call.log().LogData("charset", charset);
        return call.finish(false);
    }
    return call.finish(uploadMemory(call, remote, *bytes, false));
}

bool ClsFtp2::PutFileBd(ClsBinData& bd, Text remotePath) {
    MethodFrame call(*this, "PutFileBd");
    const std::string remote(trimmedPath(remotePath));
    if (remote.empty()) return call.fail("Remote filename argument is an empty string!");
    return call.finish(uploadMemory(call, remote, bd.data, false));
}

bool ClsFtp2::PutFileFromBinaryData(Text remotePath, ByteView data) {
    MethodFrame call(*this, "PutFileFromBinaryData");
    const std::string remote(trimmedPath(remotePath));
    if (remote.empty()) return call.fail("Remote filename argument is an empty string!");
    return call.finish(uploadMemory(call, remote, data, false));
}

bool ClsFtp2::PutFileFromTextData(Text remotePath, Text text, Text charset) {
    MethodFrame call(*this, "PutFileFromTextData");
    call.log().LogData("charset", charset);
    DataBuffer bytes = textToCharset(text, charset);
    if (bytes.empty() && !text.empty()) bytes = DataBuffer(asBytes(text));
    call.log().LogDataLong("IdleTimeoutMs", engine.settings.IdleTimeoutMs);
    call.log().LogDataLong("ReadTimeoutMs", engine.settings.readTimeoutMs);
    return call.finish(uploadMemory(call, trimmedPath(remotePath), bytes, false));
}

bool ClsFtp2::AppendFileFromBinaryData(Text remotePath, ByteView data) {
    MethodFrame call(*this, "AppendFileFromBinaryData");
    return call.finish(uploadMemory(call, trimmedPath(remotePath), data, true));
}

bool ClsFtp2::AppendFileFromTextData(Text remotePath, Text text, Text charset) {
    MethodFrame call(*this, "AppendFileFromTextData");
    call.log().LogData("charset", charset);
    DataBuffer bytes = textToCharset(text, charset);
    if (bytes.empty() && !text.empty()) bytes = DataBuffer(asBytes(text));
    return call.finish(uploadMemory(call, remotePath, bytes, true));
}

bool ClsFtp2::LargeFileUpload(Text localPath, Text remotePath, int chunkSize) {
    MethodFrame call(*this, "LargeFileUpload");
    LogBase& log = call.log();
    if (localPath.empty()) return call.fail("Local path argument is an empty string!");
    if (remotePath.empty()) return call.fail("Remote path argument is an empty string!");
    log.LogData("localPath", localPath);
    log.LogData("remotePath", remotePath);
    log.LogDataLong("chunkSize", chunkSize);
    if (chunkSize <= 0) return call.fail("Chunk size cannot be <= 0.");
    logProgressMonitoring(log);
    if (skippedUpload(call.progress(), localPath, log)) return call.finish(false);
    engine.resetPerformanceMonitors();
    log.LogDataLong("idleTimeoutMs", engine.settings.IdleTimeoutMs);
    log.LogDataLong("receiveTimeoutMs", engine.settings.readTimeoutMs);
    log.LogDataLong("connectTimeoutSeconds", get_ConnectTimeout());
    const uint64_t started = tickCountMs();
    forcePassiveIfHttpProxy(log);
    const std::optional<uint64_t> size = FileSys::getFileSize64(localPath, log);
    if (!size) return call.fail("Failed to get local file size.");
    SocketParams params(call.progress());
    params.progress.progressReset(static_cast<int64_t>(*size), log);
    int64_t remoteSize = -1;
    if (engine.settings.RestartNext && !engine.setupResumeUpload(remotePath, nullptr, remoteSize, params, log)) {
        return call.fail("Unable to resume upload.");
    }
    const bool resuming = remoteSize > 0;
    std::vector<uint8_t> buffer;
    buffer.resize(static_cast<size_t>(chunkSize));
    _vnFileDataSource source;
    if (!source.openDataSourceFile(localPath, log)) return call.fail("Unable to open the local file.");
    if (resuming && !source.seekAbsolute(static_cast<uint64_t>(remoteSize), log)) {
        log.LogError("Failed to discard 1st N bytes.");
        log.LogDataLong("discardSize", remoteSize);
        return call.finish(false);
    }
    engine.uploadCounters.byteCount = 0;
    int chunk = resuming ? 1 : 0;
    bool success = true;
    uint64_t total = 0;
    for (;;) {
        const std::optional<size_t> got = source.readFully(MutableByteView(buffer.data(), buffer.size()), log);
        if (!got) {
            log.LogError("Unable to read the local file.");
            success = false;
            break;
        }
        // An empty file is stored as an empty file; otherwise a file that has nothing left is done.
        if (*got == 0 && !(chunk == 0 && *size == 0)) break;
        bool peerReset = false;
        int status = 0;
        const ByteView piece(buffer.data(), *got);
        if (!engine.uploadFromMemory(remotePath, piece, *this, true, chunk != 0, peerReset, status, params, log)) {
            success = false;
            break;
        }
        total += *got;
        ++chunk;
        if (params.aborted || params.progress.abortCheck(log)) {
            log.LogError("Large file upload aborted by application.");
            success = false;
            break;
        }
        if (*got == 0) break;
    }
    source.closeFile();
    log.LogDataLong("totalNumBytesSent", static_cast<int64_t>(total));
    if (success) params.progress.consumeRemaining(log);
    params.progress.events().EndUpload(localPath, *size);
    log.LogDataLong("totalTime", static_cast<int64_t>(tickCountMs() - started));
    return call.finish(success);
}

bool ClsFtp2::getFile2(Text remotePath, Text localPath, bool quiet, SocketParams& params, LogBase& log,
                       int64_t& bytesWritten, bool& skipFile) {
    LogContextExitor context(log, "getFile2", !quiet || log.verbose());
    if (AutoGetSizeForProgress) {
        const int64_t size = getSize64ByName(remotePath, params, log);
        if (params.hasAnyError()) return false;
        if (size >= 0) engine.settings.ProgressMonSize64 = size;
    }
    forcePassiveIfHttpProxy(log);
    const bool done = engine.downloadToFile(remotePath, *this, quiet, !SyncCreateAllLocalDirs, true, localPath,
                                            bytesWritten, skipFile, true, params, log);
    if (!done && !skipFile && engine.lastRetrStatus == 550 &&
        containsSubstringNoCase(engine.lastRetrReply, "no access")) {
        skipFile = true;
    }
    return done;
}

bool ClsFtp2::GetFile(Text remotePath, Text localPath) {
    MethodFrame call(*this, "GetFile");
    LogBase& log = call.log();
    log.LogData("originalGreeting", engine.greeting);
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    log.LogData("remotePath", remotePath);
    log.LogData("localPath", localPath);
    if (log.verbose()) {
        LogDataQP(log, "remotePathQP", asBytes(remotePath));
        LogDataQP(log, "localPathQP", asBytes(localPath));
    }
    SocketParams params(call.progress());
    if (skippedDownload(params.progress, localPath, log)) return call.finish(false);
    engine.resetPerformanceMonitors();
    engine.prefetchedSize = -1;
    if (!engine.settings.RestartNext && AutoGetSizeForProgress) {
        const int64_t size = getSize64ByName(remotePath, params, log);
        if (params.hasAnyError()) return call.finish(false);
        if (size >= 0) engine.prefetchedSize = engine.settings.ProgressMonSize64 = size;
    }
    int64_t written = 0;
    bool skipFile = false;
    const bool done =
        engine.downloadToFile(remotePath, *this, false, false, true, localPath, written, skipFile, false, params, log);
    if (done) params.progress.consumeRemaining(log);
    if (done) params.progress.events().EndDownload(localPath, static_cast<uint64_t>(written));
    return call.finish(done);
}

bool ClsFtp2::downloadMemory(MethodFrame& call, Text remotePath, DataBuffer& out, bool presize) {
    LogBase& log = call.log();
    LogContextExitor context(log, "downloadToOutput");
    log.LogData("originalGreeting", engine.greeting);
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    SocketParams params(call.progress());
    engine.prefetchedSize = -1;
    if (!engine.settings.RestartNext && AutoGetSizeForProgress) {
        const int64_t size = getSize64ByName(remotePath, params, log);
        if (params.hasAnyError()) return false;
        if (size >= 0) engine.prefetchedSize = engine.settings.ProgressMonSize64 = size;
    }
    if (skippedDownload(params.progress, remotePath, log)) return false;
    engine.resetPerformanceMonitors();
    const size_t before = out.size();
    OutputDataBuffer output(out);
    const bool done =
        engine.downloadToOutput(remotePath, *this, true, output, 0, presize ? &out : nullptr, params, log);
    if (done) params.progress.consumeRemaining(log);
    if (done) params.progress.events().EndDownload(remotePath, out.size() - before);
    return done;
}

bool ClsFtp2::GetRemoteFileBinaryData(Text remotePath, DataBuffer& out) {
    MethodFrame call(*this, "GetRemoteFileBinaryData");
    out.clear();
    return call.finish(downloadMemory(call, remotePath, out, true));
}

bool ClsFtp2::GetFileBd(Text remotePath, ClsBinData& bd) {
    MethodFrame call(*this, "GetFileBd");
    return call.finish(downloadMemory(call, remotePath, bd.data, false));
}

bool ClsFtp2::GetFileToStream(Text remotePath, ClsStream& stream) {
    MethodFrame call(*this, "GetFileToStream");
    LogBase& log = call.log();
    logProgressMonitoring(log);
    forcePassiveIfHttpProxy(log);
    SocketParams params(call.progress());
    bool done = false;
    {
        // The stream's reader sees its end also after a failure.
        OutputStream output(stream.pipe);
        if (skippedDownload(params.progress, remotePath, log)) return call.finish(false);
        engine.resetPerformanceMonitors();
        done = engine.downloadToOutput(remotePath, *this, true, output, 0, nullptr, params, log);
    }
    if (done) params.progress.events().EndDownload(remotePath, engine.downloadCounters.byteCount.load());
    return call.finish(done);
}

bool ClsFtp2::GetFileSb(Text remotePath, Text charset, ClsStringBuilder& sb) {
    MethodFrame call(*this, "GetFileSb");
    DataBuffer bytes;
    if (!downloadMemory(call, remotePath, bytes, true)) return call.finish(false);
    _vnCharset known;
    if (!known.setByName(charset)) {
        call.log().LogError("The file downloaded successfully, but..");
        call.log().LogError("Failed to convert downloaded file from specified charset.");
        call.log().LogData("charset", charset);
        return call.finish(false);
    }
    sb.text.appendUtf8(equalsIgnoreCase(charset, "utf-8") ? std::string(bytes.text())
                                                          : textFromCharset(bytes, charset));
    return call.finish(true);
}

bool ClsFtp2::GetRemoteFileTextData(Text remotePath, std::string& out) {
    MethodFrame call(*this, "GetRemoteFileTextData");
    out.clear();
    DataBuffer bytes;
    if (!downloadMemory(call, remotePath, bytes, true)) return call.finish(false);
    out = is7bit(bytes.text()) ? std::string(bytes.text()) : textFromCharset(bytes, "windows-1252");
    return call.finish(bytes.empty() || !out.empty());
}

bool ClsFtp2::GetRemoteFileTextC(Text remotePath, Text charset, std::string& out) {
    MethodFrame call(*this, "GetRemoteFileTextC");
    call.log().LogData("remotePath", remotePath);
    call.log().LogData("charset", charset);
    out.clear();
    DataBuffer bytes;
    if (!downloadMemory(call, remotePath, bytes, true)) return call.finish(false);
    _vnCharset known;
    if (!known.setByName(charset)) {
        call.log().LogError("Failed to append/convert from charset.");
        return call.finish(false);
    }
    std::string raw(bytes.text());
    if (known.getCodePage() != 1200) {
        for (char& c : raw) c = c == '\0' ? ' ' : c;
    }
    out = equalsIgnoreCase(charset, "utf-8") ? raw : textFromCharset(asBytes(raw), charset);
    if (bytes.size() > 3 && out.empty()) {
        call.log().LogError("Failed to append/convert from charset.");
        call.log().LogError("May be out of memory if the downloaded file is large.");
        return call.finish(false);
    }
    return call.finish(true);
}

}  // namespace vantrel
