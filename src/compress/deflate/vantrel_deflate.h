// Whole deflate and zlib streams in one call. For data that comes in pieces, use DeflateState and InflateState.
#pragma once

#include "compress/deflate/deflate_format.h"
#include "compress/stream_codec.h"

namespace vantrel::VantrelDeflate {

[[nodiscard]] bool deflateFromSource(DeflateFormat format, _vnDataSource& source, _vnOutput& output, int level,
                                     LogBase& log);
/// Fails on data that is damaged or cut short; what could be decoded has then been written.
[[nodiscard]] bool inflateFromSource(DeflateFormat format, _vnDataSource& source, _vnOutput& output, LogBase& log);

/// These append to `out`.
[[nodiscard]] bool deflateDb(DeflateFormat format, ByteView input, DataBuffer& out, int level, LogBase& log);
[[nodiscard]] bool inflateDb(DeflateFormat format, ByteView input, DataBuffer& out, LogBase& log);
/// Stops and fails once more than `limit` bytes would be appended, so that a small input cannot claim a huge output.
[[nodiscard]] bool inflateDbAtMost(DeflateFormat format, ByteView input, DataBuffer& out, size_t limit, LogBase& log);

}  // namespace vantrel::VantrelDeflate
