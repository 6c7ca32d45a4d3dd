#include "compress/deflate/vantrel_deflate.h"

#include "compress/deflate/deflate_state.h"
#include "compress/deflate/inflate_state.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel::VantrelDeflate {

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
    if (runCodec(inflater, source, output, log)) return true;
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

}  // namespace vantrel::VantrelDeflate
