// The decoder for ZIP method 1, "shrinking": LZW with codes of 9 to 13 bits and partial clearing.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// Appends the decoded bytes, stopping at `uncompressedSize`. The format cannot tell damaged or short data from good,
/// except where a code makes no sense, so the caller must compare the entry's size and CRC-32.
[[nodiscard]] bool unshrinkBytes(ByteView input, uint64_t uncompressedSize, DataBuffer& out, LogBase& log);

}  // namespace vantrel
