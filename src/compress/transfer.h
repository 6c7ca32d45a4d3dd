// The two ends of one compression or decompression, each a file or memory.
#pragma once

#include <optional>

#include "compress/stream_codec.h"
#include "fs/io/file_source.h"
#include "fs/temp_file.h"

namespace vantrel {

/// Set the source and the output, code from one to the other, and pass the result to `close`:
///
///     return transfer.fromFile(inPath) && transfer.toFile(outPath) && transfer.run(codec);
///
/// What is read counts as progress. A failure leaves the output as it was: a file is written aside and replaces the
/// old one only on success, and memory loses what the transfer appended.
class Transfer {
public:
    Transfer(ProgressMonitor& progress, LogBase& log) : progress_(progress), log_(log) {}

    [[nodiscard]] bool fromFile(std::string_view path);
    /// The bytes must outlive the transfer. Always true.
    bool fromMemory(ByteView bytes);
    /// The file is replaced by what is written, unless it is the one being read.
    [[nodiscard]] bool toFile(std::string_view path);
    /// Appends to `out`. Always true.
    bool toMemory(DataBuffer& out);

    _vnDataSource& source() { return *source_; }
    _vnOutput& output() { return *output_; }
    /// Of the source file, in Unix seconds.
    int64_t modifiedTime() const { return sourceFile_.status().modified; }

    /// Puts the output in place and completes the progress, or drops the output. False if `succeeded` is, or the
    /// file reports a late failure.
    [[nodiscard]] bool close(bool succeeded);
    /// Runs the codec from end to end and closes.
    [[nodiscard]] bool run(StreamCodec& codec) { return close(runCodec(codec, *source_, *output_, log_)); }

private:
    bool readFrom(_vnDataSource& source);

    ProgressMonitor& progress_;
    LogBase& log_;
    std::string sourcePath_;
    _vnFileDataSource sourceFile_;
    std::optional<_vnMemoryDataSource> sourceMemory_;
    _vnDataSource* source_ = nullptr;
    ReplacementFile outputFile_;
    std::optional<OutputDataBuffer> outputMemory_;
    DataBuffer* memory_ = nullptr;
    size_t memoryStart_ = 0;
    _vnOutput* output_ = nullptr;
};

/// `outPath`, or if that is a directory, the input's name with `extension` added in it.
std::string compressedPathFor(std::string_view inPath, std::string_view outPath, std::string_view extension);
/// `outPath`, or if that is a directory, the input's name without its last extension in it.
std::string uncompressedPathFor(std::string_view inPath, std::string_view outPath);

}  // namespace vantrel
