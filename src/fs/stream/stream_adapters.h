#pragma once

// A stream as the source and the sink that engines take. The stream must outlive its adapter.

#include <mutex>

#include "core/data_source.h"
#include "core/output.h"

namespace vantrel {

class StreamPipe;

/// Reads what the application's own reads would get: for sending a stream as a request body or an upload.
class InputStream final : public _vnDataSource {
public:
    explicit InputStream(StreamPipe& stream);

    /// The rest of a source file, or the length that the application declared.
    std::optional<uint64_t> size() const override { return size_; }

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

    StreamPipe& stream_;
    std::optional<uint64_t> size_;
    DataBuffer chunk_;
};

/// Delivers a download or an extracted entry: to the stream's sink if it has one, else to its source, where the
/// application reads it. The end of the data is marked when the adapter goes.
class OutputStream final : public _vnOutput {
public:
    explicit OutputStream(StreamPipe& stream, bool flowControl = true);
    ~OutputStream() override;

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;

    StreamPipe& stream_;
};

/// Both ends for a method that transforms a stream's source into its sink:
///
///     StreamPump pump(stream.pipe);
///     return pump.start(log) && pump.finish(compress(pump.source(), pump.sink(), log), log);
class StreamPump {
public:
    explicit StreamPump(StreamPipe& stream) : source_(stream), sink_(stream) {}

    /// Fails for a stream that is marked running. Otherwise marks it, so that the application's writes feed the source
    /// and its reads drain the sink; the mark stays until the stream is reset.
    [[nodiscard]] bool start(LogBase& log);

    _vnDataSource& source() { return source_; }
    _vnOutput& sink() { return sink_; }
    /// The most that one read of the source gives.
    size_t chunkSize() const;
    /// Closes the stream's sink and passes the outcome on.
    [[nodiscard]] bool finish(bool succeeded, LogBase& log);

private:
    class Source final : public _vnDataSource {
    public:
        explicit Source(StreamPipe& stream) : stream_(stream) {}
        std::optional<uint64_t> size() const override;

    private:
        std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

        StreamPipe& stream_;
        DataBuffer chunk_;
    };

    class Sink final : public _vnOutput {
    public:
        explicit Sink(StreamPipe& pipe) : stream(pipe) {}

        StreamPipe& stream;

    private:
        bool _writeBytes(ByteView bytes, LogBase& log) override;
    };

    Source source_;
    Sink sink_;
    std::unique_lock<std::mutex> run_;
};

}  // namespace vantrel
