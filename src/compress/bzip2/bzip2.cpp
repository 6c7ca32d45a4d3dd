/*
 * Runs data through the bzip2 codec, either from a source to an output or between memory buffers
 * with a small header in front. Compression writes the header first and lets the encoder append to
 * the same buffer. Decompression checks the header, then drives the decoder directly into a
 * LimitedOutput, so a stream that grows too far past its announced length is stopped while it is
 * being decoded.
 */
#include "compress/bzip2/bzip2.h"

#include "core/log_base.h"
#include "core/output.h"

namespace vantrel::VantrelBzip2 {
namespace {

constexpr uint32_t kBufferFormMagic = 0xB394A7E1;
constexpr size_t kBufferFormHeaderSize = 8;
// The data may be this much longer than the length field says.
constexpr size_t kLengthTolerance = 20;

class LimitedOutput final : public _vnOutput {
public:
    LimitedOutput(DataBuffer& target, size_t limit) : target_(target), limit_(limit) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override {
        // The subtraction can't wrap: the target starts empty and each append keeps it within the
        // limit. With a length field of 100 the limit is 120, so a 121st byte fails.
        if (bytes.size() > limit_ - target_.size()) return log.fail("The data is longer than its length field.");
        target_.append(bytes);
        return true;
    }

    DataBuffer& target_;
    size_t limit_;
};

}  // namespace

bool bzipSourceToOutput(_vnDataSource& source, _vnOutput& output, LogBase& log) {
    return runCodec(*makeBzip2Encoder(), source, output, log);
}

bool unBzipSourceToOutput(_vnDataSource& source, _vnOutput& output, LogBase& log) {
    return runCodec(*makeBzip2Decoder(), source, output, log);
}

bool bzipBufferForm(ByteView input, DataBuffer& out, LogBase& log) {
    if (input.size() > UINT32_MAX) return log.fail("The data is too large for a 32-bit length field.");
    out.clear();
    out.appendUint32_le(kBufferFormMagic);
    out.appendUint32_le(static_cast<uint32_t>(input.size()));
    return runCodec(*makeBzip2Encoder(), input, out, log);
}

bool unBzipBufferForm(ByteView input, DataBuffer& out, LogBase& log) {
    const ByteView header = takeFront(input, kBufferFormHeaderSize);
    const bool hasHeader = header.size() == kBufferFormHeaderSize;
    // A wrong magic number returns before `out` is cleared and without a log entry, so the old
    // content stays.
    if (hasHeader && loadLe32(header.data()) != kBufferFormMagic) return false;
    out.clear();
    const size_t length = hasHeader ? loadLe32(&header[4]) : 0;
    if (length == 0) return true;
    if (input.empty()) return log.fail("The bzip2 data is cut short.");
    LimitedOutput output(out, length + kLengthTolerance);
    const auto decoder = makeBzip2Decoder();
    const bool succeeded = decoder->write(input, output, log) && decoder->finish(output, log);
    // Blocks that were decoded before the failure are dropped, so no partial data remains.
    if (!succeeded) out.clear();
    return succeeded;
}

}  // namespace vantrel::VantrelBzip2
