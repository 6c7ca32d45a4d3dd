// LZMA as ZIP method 14 stores it: five property bytes, then the range-coded stream. The four bytes before these (a
// version and the size of the properties) are the business of the ZIP reader and writer.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

class LogBase;
class _vnDataSource;
class _vnOutput;

/// Writes the properties 5D 00 00 00 01 (a dictionary of 16 MiB) and no end marker.
[[nodiscard]] bool lzmaCompressToOutput(_vnDataSource& source, _vnOutput& output, LogBase& log);

/// Writes exactly `uncompressedSize` bytes; without a size, the stream must end with the end marker. Memory grows with
/// the output, not with the dictionary size that the data claims.
[[nodiscard]] bool lzmaDecompressToOutput(_vnDataSource& source, _vnOutput& output,
                                          std::optional<uint64_t> uncompressedSize, LogBase& log);

}  // namespace vantrel
