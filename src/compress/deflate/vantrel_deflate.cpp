/*
 * Runs whole streams through DeflateState or InflateState by handing the codec, a source and an
 * output to runCodec. The in-memory functions wrap their buffers as source and output and then
 * call the source-based ones, so logging and failure handling are in one place. A size limit is
 * enforced by the output, whose refusal of a write ends the decoding.
 */
#include "compress/deflate/vantrel_deflate.h"

#include "compress/deflate/deflate_state.h"
#include "compress/deflate/inflate_state.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel::VantrelDeflate {
namespace {

// A piece that would pass the limit is refused whole, and earlier pieces stay in the target. With
// a limit of 100 and 90 bytes written, a piece of 10 is taken but one of 11 is not.
class BoundedOutput final : public _vnOutput {
public:
    BoundedOutput(DataBuffer& target, size_t limit) : target_(target), limit_(limit) {}

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override {
        // written_ never exceeds limit_, so this subtraction cannot wrap, whereas adding the
        // piece's size to written_ could.
        if (bytes.size() > limit_ - written_) {
            log.LogDataLong("maxInflatedSize", limit_);
            return log.fail("The inflated data is larger than allowed.");
        }
        target_.append(bytes);
        written_ += bytes.size();
        return true;
    }

    DataBuffer& target_;
    size_t limit_;
    size_t written_ = 0;
};

}  // namespace

bool deflateFromSource(DeflateFormat format, _vnDataSource& source, _vnOutput& output, int level, LogBase& log) {
    LogContextExitor context(log, "deflateFromSource", log.verbose());
    DeflateState deflater(format, level);
    if (runCodec(deflater, source, output, log)) return true;
    if (log.abortRequested()) log.LogInfo("Deflate file aborted by application");
    return false;
}

bool inflateFromSource(DeflateFormat format, _vnDataSource& source, _vnOutput& output, LogBase& log) {
    LogContextExitor context(log, "inflateFromSource");
    InflateState inflater(format);
    // Nothing in this function writes to the output while the decoder runs; the caller has to keep
    // to that as well, because earlier output may serve as the decoder's window.
    inflater.ownOutput();
    if (runCodec(inflater, source, output, log)) return true;
    // Damaged data logs both messages. Input that merely ends too early leaves the decoder neither
    // failed nor finished, and logs just the second.
    if (inflater.failed()) log.LogError("inflateBlock failed.");
    if (!inflater.finished()) log.LogError("Inflate from source failed.");
    return false;
}

bool deflateDb(DeflateFormat format, ByteView input, DataBuffer& out, int level, LogBase& log) {
    _vnMemoryDataSource source(input);
    OutputDataBuffer output(out);
    return deflateFromSource(format, source, output, level, log);
}

bool inflateDb(DeflateFormat format, ByteView input, DataBuffer& out, LogBase& log) {
    _vnMemoryDataSource source(input);
    OutputDataBuffer output(out);
    return inflateFromSource(format, source, output, log);
}

bool inflateDbAtMost(DeflateFormat format, ByteView input, DataBuffer& out, size_t limit, LogBase& log) {
    _vnMemoryDataSource source(input);
    // The limit counts what this call appends, not what `out` held before.
    BoundedOutput output(out, limit);
    return inflateFromSource(format, source, output, log);
}

}  // namespace vantrel::VantrelDeflate
