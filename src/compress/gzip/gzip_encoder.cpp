/*
 * Wraps raw deflate data in a gzip member. Whichever of write and finish comes first sends the
 * header, so finish alone still yields a whole member with no content. Each write updates the
 * running CRC-32 and size from the uncompressed input before the deflater gets it. The trailer has
 * to wait until the deflater has flushed its last bytes.
 */
#include "compress/gzip/gzip_encoder.h"

#include "core/checksums.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

constexpr std::string_view kDeflateFailed = "Failed to deflate to output";

}  // namespace

GzipEncoder::GzipEncoder(int level, GzipHeader header)
    : header_(std::move(header)), deflater_(DeflateFormat::Raw, level) {}

bool GzipEncoder::write(ByteView input, _vnOutput& output, LogBase& log) {
    if (!writeHeaderOnce(output, log)) return false;
    crc_ = crc32Update(crc_, input);
    size_ += static_cast<uint32_t>(input.size());
    return deflater_.write(input, output, log) || log.fail(kDeflateFailed);
}

bool GzipEncoder::finish(_vnOutput& output, LogBase& log) {
    // The flag is set at the first call, so a repeated finish returns true and adds no second
    // trailer.
    if (std::exchange(ended_, true)) return true;
    if (!writeHeaderOnce(output, log)) return false;
    if (!deflater_.finish(output, log)) return log.fail(kDeflateFailed);
    DataBuffer trailer;
    trailer.appendUint32_le(crc_);
    trailer.appendUint32_le(size_);
    return drainInto(output, trailer, log);
}

void GzipEncoder::logReadFailure(bool firstRead, LogBase& log) const {
    deflater_.logReadFailure(firstRead, log);
    log.LogError(kDeflateFailed);
}

bool GzipEncoder::writeHeaderOnce(_vnOutput& output, LogBase& log) {
    if (std::exchange(started_, true)) return true;
    if (header_.modifiedTime == 0 && log.verbose()) log.LogInfo("Not including file last-mod time in Gzip");
    DataBuffer bytes;
    return (writeGzipHeader(header_, bytes, log) && drainInto(output, bytes, log)) ||
           log.fail("Failed to write gzip header to output");
}

}  // namespace vantrel
