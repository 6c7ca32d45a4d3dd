#pragma once

#include <functional>

#include "fs/io/read_until_match.h"
#include "fs/stream/stream_sides.h"

namespace vantrel {

/// A source, a sink, and the pump between them.
///
/// While it is idle, the application reads from the source and writes to the sink. While run() pumps the one into the
/// other, the application's writes feed the source and its reads drain the sink. One thread may write, one run and
/// one read at the same time, and the state may be asked from any.
class StreamPipe final : private ReadUntilMatchSrc {
public:
    static constexpr int kDefaultChunkSize = 65536;
    static constexpr int kDefaultTimeoutMs = 30000;

    // The application's side.

    /// Appends what is at hand, or else one chunk. At the end it succeeds with nothing.
    [[nodiscard]] bool readForApi(DataBuffer& out, LogBase& log);
    /// The same for a reader that cannot use a part of a character or record: `usable` says how many of the bytes it
    /// can take. The rest waits for the next read, unless the stream has ended.
    [[nodiscard]] bool readUsable(DataBuffer& out, const std::function<size_t(ByteView)>& usable, LogBase& log);
    /// After a failure `out` has the bytes that did arrive.
    [[nodiscard]] bool readExactly(size_t count, DataBuffer& out, LogBase& log);
    /// Up to and including the match, or else the last piece of the stream. After a failure nothing is taken.
    [[nodiscard]] bool readUntilMatch(ByteView match, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool writeForApi(ByteView bytes, LogBase& log);
    bool writeClose(LogBase& log);

    bool dataAvailable() const;
    bool endOfStream() const;
    bool isWriteClosed() const { return writeClosed_; }
    /// What is left of a source file, else the declared length, else -1.
    int64_t getSourceLength();

    // Connecting the sides.

    /// Appends to the source buffer and marks its end.
    void setSourceBytes(DataBuffer bytes);
    /// From now on what `writer` puts into its sink comes out of this source.
    void readFrom(StreamPipe& writer);
    /// From now on what goes into this sink comes out of the source of `reader`.
    void writeInto(StreamPipe& reader);
    /// Disconnects both sides and starts again. The settings stay.
    void reset();

    /// Pumps the source into the sink and closes the sink.
    [[nodiscard]] bool run(ProgressMonitor& progress, LogBase& log);

    // For the library's own pumps and producers, which use them through fs/stream/stream_adapters.h.

    /// Gives a buffer to each side that has nothing.
    void ensureStreamBufs();
    /// Appends at most `maxBytes`, and nothing only at the end.
    [[nodiscard]] bool readUpTo(size_t maxBytes, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool writeToSink(ByteView bytes, LogBase& log);
    /// With `complete`, a sink file that nothing was written to is created or emptied.
    bool closeSink(bool complete, LogBase& log);
    /// From now on writes go to the sink if there is one, else to the source, where the application reads them.
    void ensureSinkStreamBuf(bool flowControl);
    void endSinkStream();

    StreamSource source;
    StreamSink sink;
    std::atomic<int> chunkSize = kDefaultChunkSize;  ///< 0 means the default
    std::atomic<int> readTimeoutMs = kDefaultTimeoutMs;
    std::atomic<int64_t> declaredLength = -1;

    std::atomic<int64_t> numReceived = 0;
    std::atomic<int64_t> numSent = 0;
    std::atomic<StreamFailure> readFailReason = StreamFailure::none;
    std::atomic<StreamFailure> writeFailReason = StreamFailure::none;

private:
    friend class StreamPump;

    DataBufferView& getReadAheadBuffer() override { return readAhead_; }
    Received rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, _vnIoParams& io,
                             LogBase& log) override;

    ReceiveLimits limits() const;
    std::unique_lock<std::mutex> takeReadingTurn(LogBase& log);
    bool receiveAvailable(DataBuffer& out, LogBase& log);
    Received receiveChunk(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log);
    bool readStreamChunk(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log);
    bool hasUndrainedSink() const { return drainsSink_ && sink.buffer.hasUnreadData(); }
    bool pump(ProgressMonitor& progress, LogBase& log);
    bool pumpFileToFile(ProgressMonitor& progress, LogBase& log);
    bool noteWrite(StreamFailure failure);

    DataBufferView readAhead_;
    std::mutex readingMutex_;
    std::mutex runMutex_;  ///< held for the length of a run
    std::atomic<bool> running_ = false;
    std::atomic<bool> producerFed_ = false;
    std::atomic<bool> writeClosed_ = false;
    std::atomic<bool> drainsSink_ = false;  ///< the application has been reading the output of a run
};

}  // namespace vantrel
