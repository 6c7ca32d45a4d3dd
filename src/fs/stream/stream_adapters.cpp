#include "fs/stream/stream_adapters.h"

#include <algorithm>

#include "core/log_base.h"
#include "fs/stream/stream_pipe.h"

namespace vantrel {

InputStream::InputStream(StreamPipe& stream) : stream_(stream) {
    if (const int64_t length = stream.getSourceLength(); length >= 0) size_ = static_cast<uint64_t>(length);
}

std::optional<size_t> InputStream::_readSource(MutableByteView buffer, LogBase& log) {
    chunk_.clear();
    if (!stream_.readUpTo(buffer.size(), chunk_, log)) return std::nullopt;
    copyBytes(buffer.data(), chunk_);
    return chunk_.size();
}

OutputStream::OutputStream(StreamPipe& stream, bool flowControl) : stream_(stream) {
    stream_.ensureSinkStreamBuf(flowControl);
}

OutputStream::~OutputStream() {
    stream_.endSinkStream();
}

bool OutputStream::_writeBytes(ByteView bytes, LogBase& log) {
    return stream_.writeForApi(bytes, log);
}

bool StreamPump::start(LogBase& log) {
    StreamPipe& stream = sink_.stream;
    if (stream.running_) return log.fail("Stream already running.");
    run_ = std::unique_lock(stream.runMutex_);
    stream.running_ = true;
    stream.ensureStreamBufs();
    return true;
}

size_t StreamPump::chunkSize() const {
    return sink_.stream.limits().maxPerReceive;
}

std::optional<uint64_t> StreamPump::Source::size() const {
    const int64_t length = stream_.getSourceLength();
    return length >= 0 ? std::optional(static_cast<uint64_t>(length)) : std::nullopt;
}

std::optional<size_t> StreamPump::Source::_readSource(MutableByteView buffer, LogBase& log) {
    const auto limits = stream_.limits();
    chunk_.clear();
    const size_t wanted = std::min(buffer.size(), limits.maxPerReceive);
    if (stream_.readAhead_.takeInto(chunk_, wanted) == 0 &&
        !stream_.readStreamChunk(chunk_, wanted, limits.timeoutMs, log)) {
        log.LogDataLong("ReadFailReason", static_cast<int>(stream_.readFailReason.load()));
        return log.fail("Failed to read from the stream.");
    }
    copyBytes(buffer.data(), chunk_);
    return chunk_.size();
}

bool StreamPump::finish(bool succeeded, LogBase& log) {
    return sink_.stream.closeSink(succeeded, log) && succeeded;
}

bool StreamPump::Sink::_writeBytes(ByteView bytes, LogBase& log) {
    return stream.writeToSink(bytes, log);
}

}  // namespace vantrel
