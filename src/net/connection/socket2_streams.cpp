#include "net/connection/socket2_streams.h"

#include <algorithm>

#include "compress/deflate/vantrel_deflate.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

/// A send that stalls under a limit below this gets a second chance.
constexpr uint32_t kImpatientLimitMs = 1500;
constexpr int kZlibLevel = 6;

size_t chunkSizeOf(const StreamingOptions& options) {
    constexpr size_t kDefault = 65535;
    constexpr size_t kSmallest = 4000;
    constexpr size_t kLargest = 2000000;
    return options.chunkSize == 0 ? kDefault : std::clamp(options.chunkSize, kSmallest, kLargest);
}

}  // namespace

bool Socket2Output::_writeBytes(ByteView bytes, LogBase& log) {
    if (connection_.sendBytesPartialLogged(bytes, timeoutMs_, params_, log)) return true;
    const bool deservesRetry =
        params_.bytesSent > 0 && params_.hasOnlyTimeout() && timeoutMs_ != 0 && timeoutMs_ < kImpatientLimitMs;
    return deservesRetry && connection_.sendBytes2(bytes.subspan(params_.bytesSent), timeoutMs_, params_, log);
}

std::optional<size_t> Socket2Source::_readSource(MutableByteView buffer, LogBase& log) {
    DataBufferView& readAhead = connection_.getReadAheadBuffer();
    received_.clear();
    if (readAhead.takeInto(received_, buffer.size()) == 0) {
        if (!connection_.rumIsConnected(log)) return 0;
        if (!connection_.receiveAtLeast(received_, 1, buffer.size(), timeoutMs_, params_, log)) {
            if (params_.connectionClosed) return 0;
            params_.logSocketResults("receiveBytesFailure", log);
            return std::nullopt;
        }
    }
    const size_t count = std::min(received_.size(), buffer.size());
    std::copy_n(received_.data(), count, buffer.data());
    if (count < received_.size()) readAhead.append(received_.view().subspan(count));
    return count;
}

bool sendOnSocketFromSource(Socket2& connection, _vnDataSource& source, const StreamingOptions& options,
                            TransferCounters& counters, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendOnSocketFromSource");
    const auto report = [&](const std::string& text) {
        if (options.progressInfo) params.progress.progressInfo("SendOnSocketFromSource", text);
    };
    Socket2Output wire(connection, options.timeoutMs, params);
    MeteredOutput metered(wire, counters, options.expectedTotal, options.meter, params.progress, log);
    DataBuffer buffer;
    const MutableByteView room = buffer.extend(chunkSizeOf(options));
    for (;;) {
        const std::optional<size_t> count = source.read(room, log);
        if (count.value_or(0) == 0) {
            report(count ? "Finished, success=1" : "Finished, success=0");
            return count.has_value();
        }
        report(std::to_string(*count) + " bytes");
        if (!metered.writeBytes(room.first(*count), log)) {
            report(params.checkAbort(log) ? "Aborted by application callback." : "Failed.");
            return log.fail(params.aborted ? "Socket send aborted by heartbeat callback"
                                           : "Failed to send on socket from source.");
        }
        if (options.afterChunk && !options.afterChunk(room.first(*count))) return false;
    }
}

bool sendZlibFromSource(Socket2& connection, _vnDataSource& source, SocketParams& params, LogBase& log) {
    Socket2Output wire(connection, params);
    return VantrelDeflate::deflateFromSource(DeflateFormat::Zlib, source, wire, kZlibLevel, log) ||
           log.fail("deflateFromSource failed.");
}

bool receiveToOutput(Socket2& connection, _vnOutput& output, uint64_t maxBytes, const StreamingOptions& options,
                     TransferCounters& counters, SocketParams& params, LogBase& log) {
    params.initFlags();
    MeteredOutput metered(output, counters, options.expectedTotal, options.meter, params.progress, log);
    const ReceiveLimits limits = {chunkSizeOf(options), options.timeoutMs};
    if (maxBytes != 0) {
        return connection.rumReceiveNToOutput(maxBytes, metered, limits, params, log) || params.connectionClosed;
    }
    return connection.rumReceiveToEndToOutput(metered, limits, params, log) &&
           (params.connectionClosed || params.sshChannelEof);
}

}  // namespace vantrel
