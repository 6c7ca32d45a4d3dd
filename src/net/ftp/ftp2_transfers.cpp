// Downloads (RETR) and uploads (STOR, APPE), with resume (REST, RFC 3659 section 5) and MODE Z.
#include "compress/deflate/vantrel_deflate.h"
#include "core/log_base.h"
#include "core/output.h"
#include "fs/io/file_source.h"
#include "fs/temp_file.h"
#include "net/connection/socket2_streams.h"
#include "net/ftp/ftp2_data_channel.h"
#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"

namespace vantrel {
namespace {

/// The data copy is the hot path: large blocks keep the system calls few.
constexpr size_t kDataBlockSize = 256 * 1024;
constexpr int kMostAddressInUseRetries = 2;

}  // namespace

bool _vnFtp2::receiveData(DataChannel& channel, _vnOutput& output, SocketParams& params, LogBase& log) {
    const uint32_t timeoutMs = channel.data->idleTimeoutMs;
    const uint64_t before = output.totalWritten();
    bool received = false;
    if (modeZ_) {
        Socket2Source source(*channel.data, timeoutMs, params);
        MeteredOutput metered(output, downloadCounters, channel.announcedSize.value_or(0), nullptr, params.progress,
                              log);
        received = VantrelDeflate::inflateFromSource(DeflateFormat::Zlib, source, metered, log);
        if (!received) log.LogError("The compressed (MODE Z) data stream is broken.");
    } else {
        const StreamingOptions options{.chunkSize = kDataBlockSize, .timeoutMs = timeoutMs,
                                       .expectedTotal = channel.announcedSize.value_or(0)};
        received = receiveToOutput(*channel.data, output, 0, options, downloadCounters, params, log);
        if (!received) {
            params.logSocketResults("receiveData", log);
            log.LogError(output.failed() ? "Failed to write the received data." : "Failed to receive the data.");
        }
    }
    const uint64_t count = output.totalWritten() - before;
    if (received && channel.announcedSize && binaryWanted && !modeZ_ && count != *channel.announcedSize) {
        log.LogError("The server sent another number of bytes than it announced.");
        log.LogDataLong("announced", *channel.announcedSize);
        log.LogDataLong("received", count);
        return false;
    }
    return received;
}

bool _vnFtp2::downloadToOutput(std::string_view remotePath, _vnOutput& output, uint64_t restartAt, _clsTls& tls,
                               SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "downloadToOutput");
    partialTransfer = false;
    for (int attempt = 0;; ++attempt) {
        DataChannel channel;
        if (!openDataChannel(channel, tls, false, params, log)) return false;
        // REST is sent again on every attempt, since it holds for the next transfer command only.
        if (restartAt > 0) {
            FtpReply reply;
            if (!simpleCommand("REST", std::to_string(restartAt), false, 300, 399, reply, params, log)) return false;
        }
        if (!startTransfer(channel, "RETR", remotePath, false, tls, false, params, log)) {
            const bool addressInUse = channel.preliminary.status == 425 && attempt < kMostAddressInUseRetries;
            if (addressInUse) {
                log.LogInfo("Retrying after 425...");
                continue;
            }
            return false;
        }
        const bool received = receiveData(channel, output, params, log);
        partialTransfer = !received && output.totalWritten() > 0;
        return finishTransfer(channel, received, false, params, log);
    }
}

bool _vnFtp2::downloadToFile(std::string_view remotePath, std::string_view localPath, bool resume, _clsTls& tls,
                             SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "downloadToFile");
    if (resume) {
        // Resuming writes in place, after what is there.
        OutputFile file;
        if (!file.openForAppend(localPath, log)) return false;
        const uint64_t have = file.getFileSize64(log).value_or(0);
        if (have > 0) log.LogDataLong("restartAt", have);
        return downloadToOutput(remotePath, file, have, tls, params, log) && file.closeOutputFile(log);
    }
    // The existing file stays as it is until the new content is whole.
    ReplacementFile file;
    if (!file.open(localPath, log)) return false;
    if (!downloadToOutput(remotePath, file, 0, tls, params, log)) return false;
    return file.commit(log);
}

bool _vnFtp2::sendData(DataChannel& channel, _vnDataSource& source, SocketParams& params, LogBase& log) {
    const uint64_t before = source.totalRead();
    bool sent = false;
    if (modeZ_) {
        sent = sendZlibFromSource(*channel.data, source, params, log);
    } else {
        const StreamingOptions options{.chunkSize = kDataBlockSize, .timeoutMs = channel.data->idleTimeoutMs,
                                       .expectedTotal = source.size().value_or(0)};
        sent = sendOnSocketFromSource(*channel.data, source, options, uploadCounters, params, log);
    }
    if (!sent) {
        params.logSocketResults("sendData", log);
        return log.fail("Failed to send the data.");
    }
    if (const std::optional<uint64_t> size = source.size(); size && source.position() < *size) {
        log.LogDataLong("bytesSent", source.totalRead() - before);
        return log.fail("The upload ended before the whole file was sent.");
    }
    return true;
}

bool _vnFtp2::uploadFromSource(std::string_view verb, std::string_view remotePath, _vnDataSource& source,
                               _clsTls& tls, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "uploadFromSource");
    partialTransfer = false;
    DataChannel channel;
    if (!openDataChannel(channel, tls, false, params, log)) return false;
    if (!startTransfer(channel, verb, remotePath, true, tls, false, params, log)) return false;
    if (channel.gotFinal) {
        // A server that reports success before it has the data cannot have stored it.
        log.LogError("The server gave its final reply before any data was sent.");
        channel.final = {};
        channel.gotFinal = false;
        if (channel.data) channel.data->forceCloseSocket(log);
        channel.data = nullptr;
        return false;
    }
    const bool sent = sendData(channel, source, params, log);
    partialTransfer = !sent && source.totalRead() > 0;
    return finishTransfer(channel, sent, false, params, log);
}

bool _vnFtp2::uploadFromFile(std::string_view localPath, std::string_view remotePath, bool append, bool resume,
                             _clsTls& tls, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "uploadFromFile");
    _vnFileDataSource source;
    if (!source.openDataSourceFile(localPath, log)) return false;
    std::string_view verb = append ? "APPE" : "STOR";
    if (resume) {
        // Without a size from the server nothing is known to be there, so the whole file is sent again.
        const int64_t remoteSize = getRemoteFileSize(remotePath, false, params, log);
        if (remoteSize > 0 && static_cast<uint64_t>(remoteSize) <= source.size().value_or(0)) {
            if (!source.seekAbsolute(static_cast<uint64_t>(remoteSize), log)) return false;
            log.LogDataLong("resumeAt", remoteSize);
            verb = "APPE";
        }
    }
    return uploadFromSource(verb, remotePath, source, tls, params, log);
}

bool _vnFtp2::receiveListing(std::string_view verb, std::string_view argument, DataBuffer& text, _clsTls& tls,
                             SocketParams& params, LogBase& log) {
    DataChannel channel;
    if (!openDataChannel(channel, tls, true, params, log)) return false;
    if (!startTransfer(channel, verb, argument, false, tls, true, params, log)) {
        if (channel.preliminary.status == 550 && verb != "MLSD") {
            // An empty directory, for many servers.
            return true;
        }
        return false;
    }
    OutputDataBuffer output(text);
    const bool received = receiveData(channel, output, params, log);
    return finishTransfer(channel, received, true, params, log);
}

}  // namespace vantrel
