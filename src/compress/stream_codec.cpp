/*
 * Drives a codec over a whole input, from a source or from memory, by writing every piece and then
 * calling finish once. A failed read or write returns at once, without finish.
 */
#include "compress/stream_codec.h"

#include "core/data_source.h"
#include "core/output.h"

namespace vantrel {

bool runCodec(StreamCodec& codec, _vnDataSource& source, _vnOutput& output, LogBase& log) {
    constexpr size_t kPieceSize = 64 * 1024;
    DataBuffer storage;
    const MutableByteView piece = storage.extend(kPieceSize);
    // A finished decoder is asked before each read, so nothing more is pulled from the source.
    for (bool firstRead = true; !codec.finished(); firstRead = false) {
        const std::optional<size_t> count = source.read(piece, log);
        if (!count) {
            codec.logReadFailure(firstRead, log);
            return false;
        }
        if (*count == 0) break;
        if (!codec.write(piece.first(*count), output, log)) return false;
    }
    return codec.finish(output, log);
}

bool runCodec(StreamCodec& codec, ByteView input, DataBuffer& out, LogBase& log) {
    OutputDataBuffer output(out);
    return codec.write(input, output, log) && codec.finish(output, log);
}

bool drainInto(_vnOutput& output, DataBuffer& pending, LogBase& log) {
    const bool written = output.writeBytes(pending, log);
    // Cleared even after a failed write, so no byte is sent twice.
    pending.clear();
    return written;
}

}  // namespace vantrel
