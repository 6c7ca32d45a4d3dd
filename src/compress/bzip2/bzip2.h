// The bzip2 codec.
#pragma once

#include <memory>

#include "compress/stream_codec.h"

namespace vantrel {

/// Writes one stream with blocks of 300000 bytes. No input gives no output at all, not an empty stream.
std::unique_ptr<StreamCodec> makeBzip2Encoder();
/// Reads streams of any block size for as long as one follows another, and ignores other trailing bytes. No input
/// gives no output. A failure logs the field at fault as "BzipErrorCode".
std::unique_ptr<StreamCodec> makeBzip2Decoder();

namespace VantrelBzip2 {

[[nodiscard]] bool bzipSourceToOutput(_vnDataSource& source, _vnOutput& output, LogBase& log);
[[nodiscard]] bool unBzipSourceToOutput(_vnDataSource& source, _vnOutput& output, LogBase& log);

/// The buffer form is the bytes E1 A7 94 B3, the uncompressed length as 32 bits little-endian, and a stream unless the
/// length is 0. Both functions replace the content of `out`; fewer than 8 bytes of input count as empty.
[[nodiscard]] bool bzipBufferForm(ByteView input, DataBuffer& out, LogBase& log);
[[nodiscard]] bool unBzipBufferForm(ByteView input, DataBuffer& out, LogBase& log);

}  // namespace VantrelBzip2
}  // namespace vantrel
