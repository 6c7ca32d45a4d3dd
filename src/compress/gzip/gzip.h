// Whole gzip streams in one call. For data that comes in pieces, use GzipEncoder and GzipDecoder.
#pragma once

#include "compress/gzip/gzip_header.h"
#include "compress/stream_codec.h"

namespace vantrel {
class ProgressMonitor;
}  // namespace vantrel

namespace vantrel::Gzip {

/// Writes one member.
[[nodiscard]] bool gzipSource(_vnDataSource& source, int level, _vnOutput& output, const GzipHeader& header,
                              LogBase& log);
/// Appends one member without name, time or comment.
[[nodiscard]] bool gzipDb(ByteView input, int level, DataBuffer& out, LogBase& log);

/// Reads all members. Fails on data that is damaged or cut short; what could be decoded has then been written.
[[nodiscard]] bool unGzipSource(_vnDataSource& source, _vnOutput& output, LogBase& log);
/// Replaces the content of `out`.
[[nodiscard]] bool unGzipDb(ByteView input, DataBuffer& out, LogBase& log);

/// Compresses at level 6, with the input's name and modification time in the header.
[[nodiscard]] bool gzipFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress, LogBase& log);
[[nodiscard]] bool unGzipFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress,
                              LogBase& log);
/// Replaces a file by its first `beginIndex` bytes and what the rest decompresses to. A failure leaves it as it was.
[[nodiscard]] bool inPlaceUnGzipFile(std::string_view path, uint64_t beginIndex, LogBase& log);

}  // namespace vantrel::Gzip
