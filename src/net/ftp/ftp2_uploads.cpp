// Uploads (STOR, APPE), with resume by appending, ALLO, MODE Z, the keep-alive NOOP of long uploads and the XCRC
// comparison.
#include "core/ascii.h"
#include "core/checksums.h"
#include "core/log_base.h"
#include "core/sleep.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "fs/io/file_source.h"
#include "net/connection/socket2_streams.h"
#include "net/ftp/ftp2_data_channel.h"
#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

/// The data copy is the hot path: large blocks keep the system calls few.
constexpr size_t kSendBufferSize = 256 * 1024;
// Counted from lastNoopTick_, which sendUploadFileData sets when the copy starts, so an upload
// that ends within a minute sends no NOOP.
constexpr uint64_t kNoopIntervalMs = 60000;

/// Hands on the bytes of another source and keeps their CRC-32, for XCRC.
class CrcSource final : public _vnDataSource {
public:
    explicit CrcSource(_vnDataSource& inner) : inner_(inner) {}

    uint32_t crc() const { return crc_.getFinalCrc(); }
    uint64_t position() const override { return inner_.position(); }
    std::optional<uint64_t> size() const override { return inner_.size(); }

private:
    // Counts what was really read, not what was asked for, and a failed read adds nothing. Bytes
    // that discardBytes drops by reading through this wrapper enter the CRC too, as the later XCRC
    // names the remote file as a whole.
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override {
        const std::optional<size_t> count = inner_.read(buffer, log);
        if (count) crc_.moreData(ByteView(buffer.data(), *count));
        return count;
    }

    // Borrowed: the wrapped source has to outlive the wrapper.
    _vnDataSource& inner_;
    ZipCRC crc_;
};

/// Reads and drops the first bytes of a source, for a resumed upload.
bool discardBytes(_vnDataSource& source, uint64_t count, LogBase& log) {
    // A seek would pass the end of a file that is shorter than the part already sent, where reading stops short.
    const uint64_t target = source.position() + count;
    const std::optional<uint64_t> size = source.size();
    // With 100 bytes in the source and 150 to drop from position 0, the target 150 lies past the
    // end, so the seek is skipped and the loop below fails at its first empty read. A source of
    // unknown size tries the seek, and a refused seek falls back to reading.
    if ((!size || target <= *size) && source.seekAbsolute(target, log)) return true;
    std::vector<uint8_t> buffer(kSendBufferSize);
    while (count > 0) {
        // The minimum is taken in 64 bits, before the cast. Dropping 300000 bytes asks for 262144
        // first and, if that read comes back full, for 37856 next.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        const std::optional<size_t> got = source.read(MutableByteView(buffer.data(), want), log);
        if (!got || *got == 0) return false;
        count -= *got;
    }
    return true;
}

}  // namespace

void _vnFtp2::resetPerformanceMonitors() {
    downloadCounters.byteCount = downloadCounters.bytesPerSecond = 0;
    uploadCounters.byteCount = uploadCounters.bytesPerSecond = 0;
}

// Given to the sender as its afterChunk hook, it answers true while no NOOP is due, false without
// a control connection, and otherwise the result of sending the NOOP. uploadFromDataSource
// collects the replies after the transfer, by the count in noopsSent_.
bool _vnFtp2::_sendOnSock_cb(SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "_sendOnSock_cb", log.verbose());
    if (!control_) return false;
    const uint64_t now = tickCountMs();
    // The first test keeps the unsigned subtraction from wrapping to a huge interval if the clock
    // reads earlier than the last tick. With lastNoopTick_ at 1000, a chunk at 60999 sends nothing
    // and one at 61000 sends the NOOP.
    if (now <= lastNoopTick_ || now - lastNoopTick_ < kNoopIntervalMs) return true;
    log.LogInfo("Sending NOOP on control channel for LargeFileMeasures...");
    return sendKeepAliveNoop(params, log);
}

// Asks for the remote size and moves the source past that many bytes. The caller reads remoteSize
// to choose the command: -1 says that the server gave no size, 0 or more that the upload appends.
// A null source skips the positioning and leaves the size query and the progress call.
bool _vnFtp2::setupResumeUpload(std::string_view remotePath, _vnDataSource* source, int64_t& remoteSize,
                                SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "setupResumeUpload", log.verbose());
    // Cleared before anything can fail, so one request to resume serves one upload.
    settings.RestartNext = false;
    remoteSize = -1;
    std::string size;
    if (!sizeCmd(remotePath, true, size, params, log) || trimmed(size).empty()) {
        if (log.verbose()) log.LogInfo("Unable to get remote file size.  Setting resume position to 0.");
        restartPosition = 0;
        return true;
    }
    remoteSize = int64Value(size);
    // A negative number would look like the -1 of an unknown size and turn the append into a STOR.
    if (remoteSize < 0) remoteSize = 0;
    if (source && remoteSize > 0 && !discardBytes(*source, static_cast<uint64_t>(remoteSize), log)) {
        log.LogError("Failed to discard 1st N bytes.");
        log.LogDataLong("discardSize", remoteSize);
        return false;
    }
    // With 500 bytes on both sides the discard ends at position 500, nothing remains to append,
    // and the upload stops as an error.
    if (source && source->size() && source->position() >= *source->size()) return log.fail("Already at end-of-file");
    // Bytes already on the server are credited to the progress as if sent now; a true result is
    // the application's abort.
    if (params.progress.hasSink() && params.progress.consumeProgress(remoteSize, log)) {
        return log.fail("Aborted by application");
    }
    return true;
}

// Copies the source to the data socket and gives false on a failed copy or on a source that ends
// before its known size. peerReset tells a reset by the server apart from other failures. In
// either case the caller still has to close the channel and read the final reply.
bool _vnFtp2::sendUploadFileData(DataChannel& channel, _vnDataSource& source, int64_t size, bool quiet, bool& peerReset,
                                 SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendUploadFileData", !quiet || log.verbose());
    lastNoopTick_ = tickCountMs();
    // A count left over from an earlier copy would make uploadFromDataSource wait for replies that
    // are not due.
    noopsSent_ = 0;
    peerReset = false;
    const uint64_t started = tickCountMs();
    bool sent = false;
    if (modeZ_) {
        if (!quiet) log.LogInfo("Sending compressed...");
        sent = sendZlibFromSource(*channel.data, source, params, log);
    } else {
        if (!quiet) log.LogInfo("Sending uncompressed...");
        // An unknown or negative size becomes 0, as the cast of -1 would announce an enormous
        // total.
        StreamingOptions options{.chunkSize = kSendBufferSize,
                                 .timeoutMs = static_cast<uint32_t>(settings.IdleTimeoutMs),
                                 .expectedTotal = size > 0 ? static_cast<uint64_t>(size) : 0};
        if (settings.LargeFileMeasures) options.afterChunk = [&](ByteView) { return _sendOnSock_cb(params, log); };
        sent = sendOnSocketFromSource(*channel.data, source, options, uploadCounters, params, log);
    }
    if (!sent) {
        if (params.socketErrorKind == SocketErrorKind::resetByPeer) {
            log.LogError("Peer reset connection.");
            peerReset = true;
        }
        log.LogError("Failed to upload data.");
    } else if (const std::optional<uint64_t> whole = source.size(); whole && source.position() < *whole) {
        // Every byte must have gone: a source that ran short is a failed upload.
        log.LogError("The upload ended before the whole source was sent.");
        sent = false;
    }
    if (!quiet || log.verbose()) log.LogDataLong("UploadData", static_cast<int64_t>(tickCountMs() - started));
    return sent;
}

// Runs one upload in the order the protocol needs: transfer mode, resume position, ALLO,
// protection, data connection, STOR or APPE, preliminary reply, TLS, the bytes, the close, the
// final reply. Apart from the empty upload handled below, success needs both a complete send and a
// 2xx final reply, and with XCRC no mismatch. status hands the server's final code to the caller
// even when the result is false.
bool _vnFtp2::uploadFromDataSource(bool append, std::string_view remotePath, _vnDataSource& original, int64_t size,
                                   _clsTls& tls, bool quiet, bool& peerReset, int& status, SocketParams& params,
                                   LogBase& log) {
    LogContextExitor context(log, "uploadFromDataSource");
    status = 0;
    peerReset = false;
    if (controlLost(log)) return false;
    const bool checkCrc = settings.AutoXcrc && hasXcrc;
    if (checkCrc && !quiet) log.LogInfo("XCRC enabled for this upload.");
    // The CRC costs a pass over every byte, so it is kept only when XCRC will compare it.
    CrcSource crcSource(original);
    _vnDataSource& source = checkCrc ? static_cast<_vnDataSource&>(crcSource) : original;
    if (!quiet) {
        log.LogData("initialGreeting", greeting);
        log.LogDataBool("restartNext", settings.RestartNext);
        log.LogDataBool("modeZ", modeZ_);
        log.LogDataBool("binaryMode", binaryWanted);
    }
    // Settled before the SIZE query of a resume, as a server's SIZE answer depends on the transfer
    // type (RFC 3659).
    if (!ensureCorrectMode(params, log)) return false;
    // A resume overrides the caller's append: a remote size of 0 or 500 selects APPE, an unknown
    // one (-1) selects STOR.
    if (settings.RestartNext) {
        int64_t remoteSize = -1;
        if (!setupResumeUpload(remotePath, &source, remoteSize, params, log)) return false;
        // Without a size from the server nothing is known to be there, so the whole source replaces it.
        append = remoteSize >= 0;
    }
    if (settings.AllocateSize != 0 && !allo(quiet, params, log)) return log.fail("ALLO command failed");
    bool protect = false;
    if (!pbszProtP(quiet, protect, params, log)) return false;

    DataChannel channel;
    // Two tries at most. The second is made only for a quiet upload whose first try ended in a
    // final reply, and it can repeat the command because no data has been sent yet. The fresh
    // channel drops the first try's replies, whose gotFinal would mislead the later checks.
    for (int attempt = 0;; ++attempt) {
        channel = {};
        bool skipFile = false;
        if (!setupDataConnection(channel, tls, quiet, skipFile, params, log)) {
            log.LogError("Failed to setup data connection for upload.");
            if (!params.aborted) (void)readRepliesAfterFailedDataConn(quiet, params, log);
            return false;
        }
        // A trailing CR or LF would end the FTP command line itself; a path made only of them
        // counts as empty.
        const std::string_view path = trimmedRight(remotePath, "\r\n");
        if (path.empty()) {
            closeDataQuickly(channel, log);
            return log.fail("Filename name is empty or NULL");
        }
        // The data connection is arranged first, as STOR and APPE use the address agreed by then.
        if (!sendCommand(append ? "APPE" : "STOR", path, quiet, params, log)) {
            closeDataQuickly(channel, log);
            return log.fail("Failed to send upload command.");
        }
        if (completeDataConnection(channel, tls, quiet, params, log)) break;
        status = channel.gotFinal ? channel.final.status : 0;
        if (attempt == 0 && quiet && channel.gotFinal) {
            sleepWithAbortCheck(20, params.progress, log);
            continue;
        }
        return log.fail("Failed to complete data connection.");
    }
    if (!readTransferReply(channel, quiet, params, log)) {
        closeDataQuickly(channel, log);
        return log.fail("Failed to read command response.");
    }
    if (log.verbose()) {
        const FtpReply& reply = channel.gotPreliminary ? channel.preliminary : channel.final;
        log.LogDataLong("intermediateResponseStatusCode", reply.status);
        log.LogData("intermediateReply", reply.text);
    }
    if (!channel.gotPreliminary) {
        // A final reply before any data: a refusal, or a server that claims to have stored what it never got.
        status = channel.final.status;
        closeDataQuickly(channel, log);
        // An empty upload has no bytes to lose, so a direct 226 is a success for size 0, while the
        // same 226 for size 10 is a failure.
        if (channel.final.inRange(200, 299) && size == 0) return true;
        log.LogError("The server ended the upload before any data was sent.");
        log.LogDataLong("statusCode", status);
        return false;
    }
    // TLS starts on the data channel only after the preliminary reply, so a refusal handled above
    // costs no handshake.
    if (protect && !convertDataConnToSsl(*channel.data, tls, quiet, true, params, log)) {
        closeDataQuickly(channel, log);
        // The server may say why it refused; multi-file callers go on past a 550.
        if (readFinalReply(channel, 3000, quiet, params, log)) status = channel.final.status;
        return false;
    }
    if (const int limit = tls.get_BandwidthThrottleUp()) {
        if (log.verbose()) log.LogDataLong("bandwidthThrottleUp", limit);
        channel.data->getUnderlyingSocket().uploadThrottle.setLimit(limit);
    }
    bool sent = sendUploadFileData(channel, source, size, quiet, peerReset, params, log);
    // Kept apart from sent: it shortens the waits below and skips the CRC comparison.
    bool stopped = params.aborted;
    if (params.progress.abortCheck(log)) {
        log.LogError("The FTP upload was aborted in an event callback.");
        stopped = true;
        sent = false;
    }
    uint32_t waitMs = static_cast<uint32_t>(settings.IdleTimeoutMs);
    // After an abort a timeout of 60000 becomes 3000 and one of 1000 stays; 0 is replaced first,
    // since the minimum would keep it at 0.
    if (stopped) waitMs = waitMs == 0 ? 3000 : std::min<uint32_t>(waitMs, 3000);
    if (!sent && settings.KeepSessionLog) sessionLog.append("Failed to send data, closing data connection.\r\n");
    {
        LogContextExitor closing(log, "closingDataConnection", !quiet || log.verbose());
        // The close_notify tells the server that the file is whole (RFC 4217, section 12.6).
        const bool quickly = containsSubstring(log.uncommonOptions(), "CloseDataConnQuickly");
        const uint32_t closeWaitMs = quickly ? std::min<uint32_t>(waitMs, 5) : waitMs;
        // After a failed send the close_notify is withheld, so that a partial file is not
        // announced as whole. The wait is at least 1 ms, also when the idle timeout is 0.
        channel.data->sockClose({.maxWaitMs = std::max<uint32_t>(closeWaitMs, 1), .sendCloseNotify = sent},
                                params.progress, log);
        channel.data = nullptr;
    }
    // Read even after a failed send, because the reply would otherwise stay on the control
    // connection and be taken for the answer to the next command. The data channel is closed
    // first: in FTP's stream mode that close marks the end of the file.
    if (!readFinalReply(channel, waitMs, quiet, params, log)) {
        if (params.timedOut) {
            log.LogError("Closing the control connection...");
            // After a timeout the reply may still come late and be matched with a later command,
            // so the connection is given up.
            Disconnect(false, params, log);
        }
        return false;
    }
    // Each NOOP is owed a reply of its own, read after the transfer's; the exchange clears the
    // count so that they are not waited for twice.
    const uint32_t noops = std::exchange(noopsSent_, 0);
    if (noops > 0) {
        log.LogDataLong("numNoopsSent", noops);
        if (!readNoopReplies(noops, waitMs, params, log)) {
            return log.fail("Filed to get large file measure NOOP reply for upload.");
        }
    }
    status = channel.final.status;
    // A 552 after the last byte fails the upload although everything was sent. The test of sent
    // below covers the opposite case, a server that confirms a file it got only in part.
    if (!channel.final.inRange(200, 299)) {
        log.LogError("The server did not confirm the upload.");
        log.LogDataLong("statusCode", status);
        return false;
    }
    if (!sent) return false;
    // The compressed send is not handed uploadCounters, so the figure is left out for MODE Z.
    if (!modeZ_ && !quiet)
        log.LogDataLong("cumulativeNumBytesSent", static_cast<int64_t>(uploadCounters.byteCount.load()));
    if (!checkCrc || stopped) return true;
    std::string remoteCrc;
    const uint32_t localCrc = crcSource.crc();
    log.LogHex("localFileCrc", localCrc);
    if (!xcrc(remotePath, remoteCrc, params, log)) return log.fail("XCRC failed");
    if (hexStrToUint32(remoteCrc) != localCrc) return log.fail("Local and remote CRCs do not match.");
    return true;
}

// When the file cannot be opened, peerReset and status keep the caller's values. A size that the
// source cannot tell is passed on as 0.
bool _vnFtp2::uploadFromLocalFile(std::string_view remotePath, std::string_view localPath, _clsTls& tls, bool quiet,
                                  bool append, bool& peerReset, int& status, SocketParams& params, LogBase& log) {
    _vnFileDataSource source;
    if (!source.openDataSourceFile(localPath, log)) return false;
    const int64_t size = static_cast<int64_t>(source.size().value_or(0));
    if (!quiet) log.LogDataLong(append ? "localFileSize2" : "localFileSize", size);
    const bool done =
        uploadFromDataSource(append, remotePath, source, size, tls, quiet, peerReset, status, params, log);
    if (!done) log.LogError("Failed.");
    return done;
}

// An empty buffer passes size 0, so a direct 2xx reply without a preliminary one counts as
// success.
bool _vnFtp2::uploadFromMemory(std::string_view remotePath, ByteView data, _clsTls& tls, bool quiet, bool append,
                               bool& peerReset, int& status, SocketParams& params, LogBase& log) {
    log.LogDataLong("numBytesToUpload", static_cast<int64_t>(data.size()));
    _vnMemoryDataSource source(data);
    return uploadFromDataSource(append, remotePath, source, static_cast<int64_t>(data.size()), tls, quiet, peerReset,
                                status, params, log);
}

}  // namespace vantrel
