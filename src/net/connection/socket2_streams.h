// A connection as an output or a source for generic code, and whole transfers between it and those.
#pragma once

#include <functional>

#include "core/data_source.h"
#include "core/output.h"
#include "fs/io/metered_output.h"
#include "net/connection/socket2.h"

namespace vantrel {

/// Sends what is written to it, within the connection's idle timeout unless it is given another.
class Socket2Output final : public _vnOutput {
public:
    Socket2Output(Socket2& connection, SocketParams& params)
        : Socket2Output(connection, connection.idleTimeoutMs, params) {}
    Socket2Output(Socket2& connection, uint32_t timeoutMs, SocketParams& params)
        : connection_(connection), timeoutMs_(timeoutMs), params_(params) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;

    Socket2& connection_;
    uint32_t timeoutMs_;
    SocketParams& params_;
};

/// Reads until the peer closes. What is received beyond a read stays in the connection's read-ahead buffer.
class Socket2Source final : public _vnDataSource {
public:
    Socket2Source(Socket2& connection, uint32_t timeoutMs, SocketParams& params)
        : connection_(connection), timeoutMs_(timeoutMs), params_(params) {}

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

    Socket2& connection_;
    uint32_t timeoutMs_;
    SocketParams& params_;
    DataBuffer received_;
};

struct StreamingOptions {
    size_t chunkSize = 0;  ///< 0 for the default
    uint32_t timeoutMs = 0;
    uint64_t expectedTotal = 0;  ///< for the counters' percentage
    RateMeter* meter = nullptr;
    /// Whether a send reports each chunk as progress information.
    bool progressInfo = false;
    /// Hears of each chunk that was sent, and gives false to stop the transfer.
    std::function<bool(ByteView chunk)> afterChunk = {};
};

[[nodiscard]] bool sendOnSocketFromSource(Socket2& connection, _vnDataSource& source, const StreamingOptions& options,
                                          TransferCounters& counters, SocketParams& params, LogBase& log);
[[nodiscard]] bool sendZlibFromSource(Socket2& connection, _vnDataSource& source, SocketParams& params, LogBase& log);

/// Receives until the peer closes or, unless `maxBytes` is 0, that many have come.
[[nodiscard]] bool receiveToOutput(Socket2& connection, _vnOutput& output, uint64_t maxBytes,
                                   const StreamingOptions& options, TransferCounters& counters, SocketParams& params,
                                   LogBase& log);

}  // namespace vantrel
