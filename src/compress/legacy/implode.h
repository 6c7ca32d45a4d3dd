// The decoder for ZIP method 6, "imploding": a sliding dictionary with Shannon-Fano codes.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// Appends the decoded bytes, stopping at `uncompressedSize` or where the input ends; the caller must compare the
/// entry's size and CRC-32. Of the entry's general-purpose `flags`, bit 1 selects the 8 KiB dictionary and bit 2 the
/// literal tree.
[[nodiscard]] bool explodeBytes(ByteView input, uint16_t flags, uint64_t uncompressedSize, DataBuffer& out,
                                LogBase& log);

}  // namespace vantrel
