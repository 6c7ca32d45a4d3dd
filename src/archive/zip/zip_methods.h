// The compression methods of ZIP entries, with the prefixes that some put before their data.
#pragma once

#include <cstdint>

namespace vantrel {
class LogBase;
class _vnDataSource;
class _vnOutput;
}  // namespace vantrel

namespace vantrel::zip {

/// The level counts for deflate only.
[[nodiscard]] bool compressEntry(int method, int level, _vnDataSource& source, _vnOutput& output, LogBase& log);

/// The source must know its size. Several methods cannot tell damaged data from good, so the caller compares the size
/// and the CRC-32.
[[nodiscard]] bool decompressEntry(int method, uint16_t flags, uint64_t uncompressedSize, _vnDataSource& source,
                                   _vnOutput& output, LogBase& log);

}  // namespace vantrel::zip
