#pragma once

// Ways of reading that work on any source.

#include "core/data_source.h"

namespace vantrel {

/// Fails when the source ends before `count` bytes.
[[nodiscard]] bool copyNToOutput(_vnDataSource& source, _vnOutput& output, uint64_t count, LogBase& log);

/// Skips forward, by seeking where the source can. A source that ends early counts as skipped.
[[nodiscard]] bool discardBytes(_vnDataSource& source, uint64_t count, LogBase& log);

/// The CRC-32 of all that is left; nothing after a failure or an abort.
std::optional<uint32_t> computeCrc32(_vnDataSource& source, LogBase& log);

/// Looks in a source that can seek for the four bytes of `value`, least significant first, and stops just past them.
[[nodiscard]] bool scanForUint32(_vnDataSource& source, uint32_t value, LogBase& log);

}  // namespace vantrel
