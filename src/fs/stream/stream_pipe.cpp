/*
 * Moves bytes from a source to a sink, on demand for the application or in a loop until the source
 * ends. A read takes the read-ahead first and then goes through receiveChunk(), which draws on the
 * source or, during and after a run, on the sink buffer. Writes normally go to the sink while idle
 * and into the source buffer during a run. The atomic flags choose the route, readingMutex_ admits
 * one reader, and runMutex_ lets a reader wait for the end of a run.
 */
#include "fs/stream/stream_pipe.h"

#include <algorithm>

#include "core/log_base.h"

namespace vantrel {
namespace {

/// Bytes copied from file to file between two progress reports.
constexpr uint64_t kFileCopyStep = 8 * 1024 * 1024;

/// A run waits for its source again and again; this keeps it from spinning when ReadTimeoutMs is 0.
constexpr uint32_t kLeastRunWaitMs = 50;

/// Keeps a flag set until the end of the scope.
class ScopedFlag {
public:
    explicit ScopedFlag(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    // A copy would clear the flag at its own end, while the original scope was still going on.
    ScopedFlag(const ScopedFlag&) = delete;
    ~ScopedFlag() { flag_ = false; }

private:
    std::atomic<bool>& flag_;
};

}  // namespace

// pump() asks again for each chunk, so a setting changed during a run takes effect with the next
// one.
ReceiveLimits StreamPipe::limits() const {
    const auto size = static_cast<uint32_t>(chunkSize);
    return {size == 0 ? kDefaultChunkSize : size, static_cast<uint32_t>(readTimeoutMs)};
}

// Never blocks. A second reader gets a lock that owns nothing, and the reason is already stored,
// so callers must test the result before they touch the read-ahead.
std::unique_lock<std::mutex> StreamPipe::takeReadingTurn(LogBase& log) {
    std::unique_lock turn(readingMutex_, std::try_to_lock);
    if (!turn) readFailReason = refuseSecondReader(log);
    return turn;
}

bool StreamPipe::readForApi(DataBuffer& out, LogBase& log) {
    const auto turn = takeReadingTurn(log);
    if (!turn) return false;
    // The read-ahead is taken in either case. Outside a run it is enough by itself; during one the
    // call goes on and appends the whole output behind it.
    return (readAhead_.takeInto(out) > 0 && !running_) || receiveAvailable(out, log);
}

// Collects bytes until `usable` accepts some, a receive fails or nothing more arrives. If 5 bytes
// came and it accepts 3, those 3 go out and 2 return to the read-ahead for the next call.
bool StreamPipe::readUsable(DataBuffer& out, const std::function<size_t(ByteView)>& usable, LogBase& log) {
    const auto turn = takeReadingTurn(log);
    if (!turn) return false;
    DataBuffer bytes;
    readAhead_.takeInto(bytes);
    size_t count = running_ ? 0 : usable(bytes);
    bool received = true;
    for (bool grew = true; count == 0 && received && grew;) {
        const size_t sizeBefore = bytes.size();
        received = receiveAvailable(bytes, log);
        grew = bytes.size() > sizeBefore;
        count = usable(bytes);
    }
    // Nothing usable after a successful receive means that no more bytes are coming, so the
    // incomplete rest is handed out as it is. After a failure with nothing usable, count stays 0
    // and all bytes go back to the read-ahead, so none are lost.
    if (received && (count == 0 || endOfStream())) count = bytes.size();
    out.append(bytes.view().first(count));
    readAhead_.append(bytes.view().subspan(count));
    return received;
}

bool StreamPipe::receiveAvailable(DataBuffer& out, LogBase& log) {
    if (running_) {
        // What is available of a run is its whole output, once it has ended.
        const auto output = sink.buffer.ensureStreamBuf();
        output->flowControl = false;  // or the run would wait for this reader, who waits for the run
        // run() holds this mutex from start to finish, so taking it means waiting for the run to
        // end.
        const std::lock_guard runEnded(runMutex_);
        readFailReason = StreamFailure::none;
        numSent += static_cast<int64_t>(output->takeAll(out));
        return true;
    }
    const ReceiveLimits wanted = limits();
    return receiveChunk(out, wanted.maxPerReceive, wanted.timeoutMs, log) != Received::failure;
}

StreamPipe::Received StreamPipe::receiveChunk(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log) {
    // What a run left in the sink buffer is still the reader's, however far behind it was when the run ended.
    if (!running_ && !hasUndrainedSink()) {
        if (!readStreamChunk(out, maxBytes, timeoutMs, log)) return Received::failure;
        return source.endReached() ? Received::end : Received::bytes;
    }
    // Stays set after the run, so that later reads go on emptying this buffer before they turn to
    // the source again.
    drainsSink_ = true;
    const auto output = sink.buffer.ensureStreamBuf();
    // A sink that was closed before this buffer existed could not mark its end. Without the mark
    // the reader would wait until the timeout.
    if (sink.isClosed()) output->markEndOfData();
    readFailReason = output->readWithWait(maxBytes, timeoutMs, out, log);
    // Tested before the failure reason, because finding nothing left gives `ended`, which is no
    // failure here. The read that takes the last bytes reports the end too.
    if (output->isEndOfData()) return Received::end;
    return readFailReason == StreamFailure::none ? Received::bytes : Received::failure;
}

StreamPipe::Received StreamPipe::rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, _vnIoParams& io,
                                                 LogBase& log) {
    const Received received = receiveChunk(out, maxBytes, timeoutMs, log);
    // Set on each call, true or false, so that an earlier timeout does not stick to a later
    // receive.
    io.timedOut = received == Received::failure && readFailReason == StreamFailure::timedOut;
    return received;
}

// Gives one piece, which may be shorter than asked. With 10 bytes read ahead and 100 wanted it
// gives 10 and leaves the source alone; with none, a request for 1000000 is cut to the chunk size,
// 65536 by default.
bool StreamPipe::readUpTo(size_t maxBytes, DataBuffer& out, LogBase& log) {
    const auto turn = takeReadingTurn(log);
    if (!turn) return false;
    if (readAhead_.takeInto(out, maxBytes) > 0) return true;
    const ReceiveLimits wanted = limits();
    if (receiveChunk(out, std::min(maxBytes, wanted.maxPerReceive), wanted.timeoutMs, log) != Received::failure) {
        return true;
    }
    log.LogDataLong("ReadFailReason", static_cast<int>(readFailReason.load()));
    return log.fail("Failed to read from the stream.");
}

bool StreamPipe::readExactly(size_t count, DataBuffer& out, LogBase& log) {
    const auto turn = takeReadingTurn(log);
    ProgressMonitor progress;
    _vnIoParams io(progress);
    return turn && rumReceiveN(count, out, limits(), io, log);
}

// Success is read off `out`, so it should come in empty: a failure clears it entirely, and bytes
// already there would otherwise pass for a result.
bool StreamPipe::readUntilMatch(ByteView match, DataBuffer& out, LogBase& log) {
    const auto turn = takeReadingTurn(log);
    ProgressMonitor progress;
    _vnIoParams io(progress);
    if (!turn || rumReceiveUntilMatchDb(match, {}, out, limits(), io, log) == Matched::failure) out.clear();
    return !out.empty();
}

bool StreamPipe::readStreamChunk(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log) {
    if (source.endReached()) return true;
    const size_t sizeBefore = out.size();
    const StreamFailure failure = source.read(out, maxBytes, timeoutMs, log);
    readFailReason = failure;
    const auto count = static_cast<int64_t>(out.size() - sizeBefore);
    numReceived += count;
    // Outside a run the application is the receiver, so the bytes count as sent at once. In a run
    // writeToSink() counts them.
    if (!running_) numSent += count;
    return failure == StreamFailure::none || failure == StreamFailure::ended;
}

// Stores success too, so a good write wipes out the reason of an earlier failure.
bool StreamPipe::noteWrite(StreamFailure failure) {
    writeFailReason = failure;
    return failure == StreamFailure::none;
}

bool StreamPipe::writeToSink(ByteView bytes, LogBase& log) {
    if (!noteWrite(sink.write(bytes, log))) return false;
    numSent += std::ssize(bytes);
    if (!running_) numReceived += std::ssize(bytes);
    return true;
}

bool StreamPipe::writeForApi(ByteView bytes, LogBase& log) {
    // An idle stream writes to its sink, unless a producer was announced and no sink is connected.
    // Then the bytes are queued in the source, where the application reads them.
    if (!running_ && (!producerFed_ || sink.isConnected())) return writeToSink(bytes, log);
    if (writeClosed_) {
        log.LogError("Stream has already ended.");
        return noteWrite(StreamFailure::ended);
    }
    if (!source.buffer.ensureStreamBuf()->appendBytes(bytes, log)) return noteWrite(StreamFailure::aborted);
    numReceived += std::ssize(bytes);
    return noteWrite(StreamFailure::none);
}

// While idle this closes the sink, without creating a file that nothing was written to. During a
// run it only ends the source buffer; the pump drains that and run() closes the sink.
bool StreamPipe::writeClose(LogBase& log) {
    writeClosed_ = true;
    if (!running_) return closeSink(false, log);
    source.buffer.ensureStreamBuf()->markEndOfData();
    return true;
}

// Closes even when opening failed, so that a buffer on the sink still gets its end mark.
bool StreamPipe::closeSink(bool complete, LogBase& log) {
    const StreamFailure opening = complete ? sink.open(log) : StreamFailure::none;
    const StreamFailure closing = sink.close(log);
    return (opening == StreamFailure::none && closing == StreamFailure::none) || noteWrite(StreamFailure::broken);
}

// Looks at buffers only. An idle source file is not asked, so false does not mean that a read
// would give nothing.
bool StreamPipe::dataAvailable() const {
    if (readAhead_.getViewSize() > 0 || hasUndrainedSink()) return true;
    const bool looksAtSink = running_ || (producerFed_ && sink.isConnected());
    return (looksAtSink ? sink.buffer : source.buffer).hasUnreadData();
}

// The order of the tests matters. With a producer and a connected sink, only the closing of the
// sink counts. Otherwise bytes kept for the reader mean no end yet, even if the source is
// exhausted. A producer's buffer is asked directly because endReached() changes only when the
// source is read.
bool StreamPipe::endOfStream() const {
    if (producerFed_ && sink.isConnected()) return sink.isClosed();
    if (readAhead_.getViewSize() > 0 || hasUndrainedSink()) return false;
    if (running_) return sink.isClosed() && !sink.buffer.hasUnreadData();
    if (!producerFed_ || source.endReached()) return source.endReached();
    const auto produced = source.buffer.getStreamBuf();
    return !produced || produced->isEndOfData();
}

int64_t StreamPipe::getSourceLength() {
    const std::optional<uint64_t> remaining = source.remainingInFile();
    return remaining ? static_cast<int64_t>(*remaining) : declaredLength.load();
}

void StreamPipe::setSourceBytes(DataBuffer bytes) {
    source.releaseFile();
    const auto buffer = source.buffer.ensureStreamBuf();
    buffer->appendDb(std::move(bytes));
    // Marked after the bytes are queued; the other way round a waiting reader could take the
    // stream for finished.
    buffer->markEndOfData();
}

void StreamPipe::readFrom(StreamPipe& writer) {
    writer.sink.releaseFile();
    source.releaseFile();
    source.buffer.setStreamBuf(writer.sink.buffer.ensureStreamBuf());
}

void StreamPipe::writeInto(StreamPipe& reader) {
    reader.source.releaseFile();
    sink.releaseFile();
    // The buffer now feeds the other stream, so reads on this one must no longer drain it.
    drainsSink_ = false;
    sink.buffer.setStreamBuf(reader.source.buffer.ensureStreamBuf());
}

// Clears running_ without waiting for runMutex_, so no run may be active.
void StreamPipe::reset() {
    source.releaseFile();
    source.buffer.setStreamBuf(nullptr);
    source.reopen();
    sink.releaseFile();
    sink.buffer.setStreamBuf(nullptr);
    sink.reopen();
    readAhead_.clear();
    running_ = writeClosed_ = drainsSink_ = false;
    numReceived = numSent = 0;
    readFailReason = writeFailReason = StreamFailure::none;
}

void StreamPipe::ensureStreamBufs() {
    if (!source.hasFile()) source.buffer.ensureStreamBuf();
    if (!sink.hasFile()) sink.buffer.ensureStreamBuf();
}

void StreamPipe::ensureSinkStreamBuf(bool flowControl) {
    if (!sink.isConnected()) source.buffer.ensureStreamBuf()->flowControl = flowControl;
    // Set last, when the buffer is in place, because writes are routed by this flag.
    producerFed_ = true;
}

void StreamPipe::endSinkStream() {
    const auto produced = source.buffer.getStreamBuf();
    if (produced && !sink.isConnected()) produced->markEndOfData();
}

bool StreamPipe::run(ProgressMonitor& progress, LogBase& log) {
    if (running_) return log.fail("Stream is already running.");
    const std::lock_guard lock(runMutex_);
    // Declared after the lock and so cleared before it is released: a reader that waited for the
    // run finds it over.
    const ScopedFlag running(running_);
    progress.progressReset(std::max<int64_t>(getSourceLength(), 0), log);
    progress.progressInfo("stream", "starting");
    const bool pumped = pump(progress, log);
    if (pumped && log.verbose()) log.LogInfo("endOfStream..");
    // closeSink() stands first so that the sink is closed after a failed pump too. Only a complete
    // run creates a file for empty output.
    const bool succeeded = closeSink(pumped, log) && pumped;
    progress.progressInfo("stream", "finished");
    progress.progressInfoInt("success", succeeded ? 1 : 0);
    return succeeded;
}

bool StreamPipe::pump(ProgressMonitor& progress, LogBase& log) {
    DataBuffer chunk;
    while (!source.endReached()) {
        if (progress.abortCheck(log)) {
            readFailReason = StreamFailure::aborted;
            return log.fail("Aborted by application callback.");
        }
        const ReceiveLimits wanted = limits();
        chunk.clear();
        const StreamFailure failure =
            source.read(chunk, wanted.maxPerReceive, std::max(wanted.timeoutMs, kLeastRunWaitMs), log);
        readFailReason = failure;
        numReceived += std::ssize(chunk);
        // A timeout does not fail a run: the producer may still be at work, so the loop checks for
        // an abort and waits again. After `ended` the loop condition stops it.
        if (failure == StreamFailure::timedOut || failure == StreamFailure::ended) continue;
        if (failure != StreamFailure::none || !writeToSink(chunk, log)) return false;
        progress.consumeProgress(std::ssize(chunk), log);
        // The first chunk has opened both sides, and has shown that the one can be read and the other written.
        if (source.hasFile() && sink.hasFile() && !pumpFileToFile(progress, log)) return false;
    }
    return true;
}

// Copies in steps so that progress and aborts get their turn: 20 MiB take steps of 8, 8 and 4. An
// abort between steps returns true, and pump() then reports it if the source is unfinished.
bool StreamPipe::pumpFileToFile(ProgressMonitor& progress, LogBase& log) {
    while (!source.endReached() && !progress.isAborted(log)) {
        const std::optional<uint64_t> copied = source.copyToFile(sink, kFileCopyStep, log);
        if (!copied) return noteWrite(log.abortRequested() ? StreamFailure::aborted : StreamFailure::broken);
        const auto count = static_cast<int64_t>(*copied);
        numReceived += count;
        numSent += count;
        progress.consumeProgress(count, log);
    }
    return true;
}

}  // namespace vantrel
