#include "fs/stream/stream_adapters.h"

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

StreamPump::StreamPump(StreamPipe& stream) : source_(stream), sink_(stream) {
    stream.ensureStreamBufs();
}

bool StreamPump::finish(bool succeeded, LogBase& log) {
    return sink_.stream.closeSink(succeeded, log) && succeeded;
}

bool StreamPump::Sink::_writeBytes(ByteView bytes, LogBase& log) {
    return stream.writeToSink(bytes, log);
}

}  // namespace vantrel
