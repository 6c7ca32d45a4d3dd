#include "compress/gzip/gzip.h"

#include "compress/gzip/gzip_decoder.h"
#include "compress/gzip/gzip_encoder.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"

namespace vantrel::Gzip {

bool gzipSource(_vnDataSource& source, int level, _vnOutput& output, const GzipHeader& header, LogBase& log) {
    LogContextExitor context(log, "gzipSource");
    GzipEncoder encoder(level, header);
    return runCodec(encoder, source, output, log);
}

bool gzipDb(ByteView input, int level, DataBuffer& out, LogBase& log) {
    _vnMemoryDataSource source(input);
    OutputDataBuffer output(out);
    return gzipSource(source, level, output, {}, log);
}

bool unGzipSource(_vnDataSource& source, _vnOutput& output, LogBase& log) {
    LogContextExitor context(log, "unGzipSource");
    GzipDecoder decoder;
    return runCodec(decoder, source, output, log);
}

bool unGzipDb(ByteView input, DataBuffer& out, LogBase& log) {
    out.clear();
    _vnMemoryDataSource source(input);
    OutputDataBuffer output(out);
    return unGzipSource(source, output, log);
}

}  // namespace vantrel::Gzip
