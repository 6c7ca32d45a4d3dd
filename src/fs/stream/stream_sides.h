#pragma once

// The two sides of a stream. Each is a file when one is named, else a buffer, and may be used from any thread.

#include <optional>
#include <string>

#include "fs/io/file_source.h"
#include "fs/io/output_file.h"
#include "fs/stream/stream_buffer.h"

namespace vantrel {

class StreamSide {
public:
    std::string filePath() const;
    /// A file that is already open stays in use until the side is cleared.
    void setFilePath(std::string_view path);
    bool hasFile() const { return hasFile_; }
    bool isConnected() const { return hasFile() || buffer.getStreamBuf(); }

    _vnStreamBufHolder buffer;

protected:
    mutable std::mutex mutex_;  ///< for the path and the file

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::atomic<bool> hasFile_ = false;
};

class StreamSink final : public StreamSide {
public:
    StreamFailure write(ByteView bytes, LogBase& log);
    /// Opens the file, if one is named, so that it exists even when nothing is written.
    StreamFailure open(LogBase& log);
    /// Ends the buffer and closes the file. Later writes fail.
    StreamFailure close(LogBase& log);
    bool isClosed() const { return closed_; }

    /// Closes the file; the next write opens it anew.
    void releaseFile();
    void reopen() { closed_ = false; }

    std::atomic<bool> append = false;

private:
    friend class StreamSource;

    StreamFailure openFile(LogBase& log);
    StreamFailure writeToBuffer(ByteView bytes, LogBase& log);

    std::optional<OutputFile> file_;
    std::atomic<bool> closed_ = false;
};

class StreamSource final : public StreamSide {
public:
    /// Appends up to `maxBytes`. Gives `ended` only when there was nothing left to take.
    StreamFailure read(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log);
    /// Moves up to `maxBytes` from file to file inside the kernel, and gives their number. Nothing when
    /// either file is not open, and after a failure.
    std::optional<uint64_t> copyToFile(StreamSink& sink, uint64_t maxBytes, LogBase& log);
    /// What is left of the file or its part, opening it if need be.
    std::optional<uint64_t> remainingInFile();
    /// The last byte has been delivered.
    bool endReached() const { return endReached_; }

    /// Closes the file; the next read opens it anew.
    void releaseFile();
    void reopen() { endReached_ = false; }

    /// With a size other than 0, only this part of the file is read.
    std::atomic<int> part = 0;
    std::atomic<int> partSize = 0;

private:
    bool openFile(LogBase& log);
    StreamFailure readFile(DataBuffer& out, size_t maxBytes, LogBase& log);
    StreamFailure readBuffer(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, LogBase& log);
    void advance(uint64_t asked, uint64_t delivered);

    std::optional<_vnFileDataSource> file_;
    uint64_t remaining_ = 0;
    std::atomic<bool> endReached_ = false;
};

}  // namespace vantrel
