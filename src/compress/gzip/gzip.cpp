/*
 * Compresses and decompresses whole gzip streams between sources, buffers and files. Each function
 * sets up a source and an output and ends in gzipSource or unGzipSource, which drive the encoder
 * or decoder through runCodec. The file versions open the input before the output, so an input
 * that cannot be opened leaves the output path untouched. Decompressing in place writes to a
 * separate file and swaps it in only after everything has succeeded.
 */
#include "compress/gzip/gzip.h"

#include "compress/gzip/gzip_decoder.h"
#include "compress/gzip/gzip_encoder.h"
#include "compress/transfer.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "fs/io/source_reading.h"
#include "fs/paths.h"
#include "fs/temp_file.h"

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
    // Clearing comes before any decoding, so a failure leaves the part decoded so far and not the
    // old content. `input` must therefore not be a view of `out`.
    out.clear();
    _vnMemoryDataSource source(input);
    OutputDataBuffer output(out);
    return unGzipSource(source, output, log);
}

bool gzipFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress, LogBase& log) {
    Transfer transfer(progress, log);
    if (!transfer.fromFile(inPath) || !transfer.toFile(outPath)) return false;
    // Only the last part of the path goes into the header, without directories. The time is cut to
    // 32 bits because the gzip header has no more room for it.
    const GzipHeader header{.filename = getFilenamePart(inPath),
                            .modifiedTime = static_cast<uint32_t>(transfer.modifiedTime())};
    return transfer.close(gzipSource(transfer.source(), kDefaultDeflateLevel, transfer.output(), header, log));
}

bool unGzipFile(std::string_view inPath, std::string_view outPath, ProgressMonitor& progress, LogBase& log) {
    Transfer transfer(progress, log);
    // The result of the decoding is passed through close, which thus has the last word on success.
    // It is not reached if either file fails to open.
    return transfer.fromFile(inPath) && transfer.toFile(outPath) &&
           transfer.close(unGzipSource(transfer.source(), transfer.output(), log));
}

bool inPlaceUnGzipFile(std::string_view path, uint64_t beginIndex, LogBase& log) {
    LogContextExitor context(log, "inPlaceUnGzipFile");
    _vnFileDataSource source;
    if (!source.openDataSourceFile(path, log)) return false;
    ReplacementFile replacement;
    if (!replacement.open(path, log)) return log.fail("Failed to open temp file for ungzip.");
    log.LogData("ungzipTempFile", replacement.path());
    if (beginIndex != 0) log.LogDataLong("gzBeginIndex", beginIndex);
    // Both calls read from the same source, so decompression starts where the copy stopped: with a
    // beginIndex of 100, bytes 0 to 99 are copied as they are and byte 100 is the first that the
    // decoder sees. Up to here the original file has only been read.
    if (!copyNToOutput(source, replacement, beginIndex, log) || !unGzipSource(source, replacement, log)) {
        return log.fail("Failed to unGzip output file");
    }
    // The source is the very file about to be replaced, and some platforms refuse to replace a
    // file that is still open.
    source.closeFile();
    if (replacement.commit(log)) return true;
    log.LogError("Failed to move temp file to destination");
    log.LogData("tmpFile", replacement.path());
    log.LogData("destFile", path);
    return false;
}

}  // namespace vantrel::Gzip
