#include "fs/io/source_reading.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/output.h"
#include "fs/io/source_filters.h"

namespace vantrel {
namespace {

/// Copies until `remaining` is 0 or the source ends.
bool copyUpTo(_vnDataSource& source, _vnOutput& output, uint64_t& remaining, LogBase& log) {
    DataBuffer storage;
    const MutableByteView block = storage.extend(std::min<uint64_t>(remaining, kStreamBlockSize));
    while (remaining > 0) {
        const std::optional<size_t> count = source.read(block.first(std::min<uint64_t>(remaining, block.size())), log);
        if (!count && log.abortRequested()) return log.fail("Input aborted by application callback.");
        if (!count || *count == 0) return count.has_value();
        remaining -= *count;
        if (!output.writeBytes(block.first(*count), log)) return log.fail("Failed to write data to output.");
    }
    return true;
}

}  // namespace

bool copyNToOutput(_vnDataSource& source, _vnOutput& output, uint64_t count, LogBase& log) {
    const bool copied = copyUpTo(source, output, count, log);
    return count == 0 ? copied : log.fail("Data source did not contain the full amount expected.");
}

bool discardBytes(_vnDataSource& source, uint64_t count, LogBase& log) {
    const uint64_t position = source.position();
    const uint64_t size = source.size().value_or(0);
    if (position < size && source.seekAbsolute(position + std::min(count, size - position), log)) return true;
    _vnOutput nowhere;
    return copyUpTo(source, nowhere, count, log);
}

std::optional<uint32_t> computeCrc32(_vnDataSource& source, LogBase& log) {
    Crc32Source summed(source);
    _vnOutput nowhere;
    return summed.copyToOutput(nowhere, log) ? std::optional(summed.getCrc32()) : std::nullopt;
}

bool scanForUint32(_vnDataSource& source, uint32_t value, LogBase& log) {
    // A marker is mostly near, so the first read is small.
    constexpr size_t kFirstReadSize = 4096;

    DataBuffer marker;
    marker.appendUint32_le(value);
    DataBuffer window;
    for (size_t readSize = kFirstReadSize;; readSize = std::min(2 * readSize, kStreamBlockSize)) {
        const size_t kept = std::min(window.size(), marker.size() - 1);
        window.removeChunk(0, window.size() - kept);
        const size_t count = source.read(window.extend(readSize), log).value_or(0);
        if (count == 0) return false;
        window.truncate(kept + count);
        if (const size_t found = window.text().find(marker.text()); found != std::string_view::npos) {
            return source.seekAbsolute(source.position() - window.size() + found + marker.size(), log);
        }
    }
}

}  // namespace vantrel
