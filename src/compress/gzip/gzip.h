// Whole gzip streams in one call. For data that comes in pieces, use GzipEncoder and GzipDecoder.
#pragma once

#include "compress/gzip/gzip_header.h"
#include "compress/stream_codec.h"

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

}  // namespace vantrel::Gzip
