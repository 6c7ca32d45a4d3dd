#include "api/compress/cls_gzip.h"

#include <algorithm>

#include "api/compress/transfer_frame.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "archive/tar/untar.h"
#include "compress/gzip/gzip.h"
#include "compress/gzip/gzip_decoder.h"
#include "core/file_io.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/untrusted_name.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kExtension = ".gz";
constexpr std::string_view kDefaultOutputName = "ungzip.dat";

// The last component of a stored name, or nothing when it names no file.
std::string storedOutputName(const std::string& stored) {
    std::string name = stored.substr(stored.find_last_of("/\\") + 1);
    if (name == "." || name == "..") name.clear();
    return name;
}

// Replaces the content of `binData` by what `transform` makes of it, or leaves it alone.
template <class Transform>
bool transformInPlace(TransferFrame& call, ClsBinData& binData, Transform transform) {
    call.log().LogDataLong("inSize", binData.data.size());
    DataBuffer result;
    if (binData.data.isSecure()) result.setSecure();
    if (!(call.fromMemory(binData.data) && call.toMemory(result) && transform())) return call.finish(false);
    call.log().LogDataLong("outSize", result.size());
    binData.data = std::move(result);
    return call.finish(true);
}

}  // namespace

void ClsGzip::put_CompressionLevel(int level) {
    level_ = std::clamp(level, 0, 9);
}

std::string ClsGzip::get_LastModStr() const {
    return formatRfc822Date(lastModLocal());
}

void ClsGzip::put_LastModStr(Text date) {
    VantrelSysTime time = VantrelSysTime::getCurrentGmt();
    LogNull quiet;
    parseRfc822Date(date, time, quiet);
    lastMod_ = time.toFileTime();
    lastModSet_ = true;
}

Ref<ClsDateTime> ClsGzip::GetDt() {
    return makeRef<ClsDateTime>(lastModLocal());
}

bool ClsGzip::SetDt(ClsDateTime& dateTime) {
    lastMod_ = dateTime.time.toFileTime();
    lastModSet_ = true;
    return true;
}

bool ClsGzip::CompressFile(Text inPath, Text outPath) {
    TransferFrame call(*this, "CompressFile");
    call.log().LogData("inPath", inPath);
    call.log().LogData("outPath", outPath);
    return call.finish(compressFileAs(call, inPath, inPath, outPath));
}

bool ClsGzip::CompressFile2(Text inPath, Text embeddedName, Text outPath) {
    TransferFrame call(*this, "CompressFile2");
    return call.finish(compressFileAs(call, inPath, embeddedName, outPath));
}

bool ClsGzip::CompressFileToMem(Text inPath, DataBuffer& out) {
    TransferFrame call(*this, "CompressFileToMem");
    if (!openWithItsTime(call, inPath)) return call.finish(false);
    header.filename = inPath;
    return call.finish(call.toMemory(out) && writeGzipMember(call));
}

bool ClsGzip::CompressMemory(ByteView data, DataBuffer& out) {
    TransferFrame call(*this, "CompressMemory");
    call.log().LogDataLong("inSize", data.size());
    const bool ok = call.fromMemory(data) && call.toMemory(out) && writeGzipMember(call);
    call.log().LogDataLong("outSize", out.size());
    return call.finish(ok);
}

bool ClsGzip::CompressMemToFile(ByteView data, Text outPath) {
    TransferFrame call(*this, "CompressMemToFile");
    return call.finish(call.fromMemory(data) && call.toFile(outPath) && writeGzipMember(call));
}

bool ClsGzip::CompressBd(ClsBinData& binData) {
    TransferFrame call(*this, "CompressBd");
    return transformInPlace(call, binData, [&] { return writeGzipMember(call); });
}

bool ClsGzip::UncompressFile(Text inPath, Text outPath) {
    TransferFrame call(*this, "UncompressFile");
    call.log().LogData("inputPath", inPath);
    call.log().LogData("outputPath", outPath);
    if (!call.fromFile(inPath)) return call.finish(false);
    sourcePath_ = inPath;
    return call.finish(uncompressToFile(call, uncompressedPathFor(inPath, outPath), true));
}

bool ClsGzip::UnTarGz(Text tgzPath, Text untarDir, bool noAbsolute) {
    TransferFrame call(*this, "UnTarGz");
    call.log().LogData("filename", tgzPath);
    call.log().LogData("untarDir", untarDir);
    call.log().LogDataLong("noAbsolute", noAbsolute);
    sourcePath_ = tgzPath;
    if (!call.fromFile(tgzPath)) return call.fail("Failed to open file");
    if (!DirAutoCreate::ensureDir(untarDir, call.log())) {
        call.log().LogData("untarRoot", untarDir);
        return call.fail("Failed to set or create directory to untar root");
    }
    GzipDecoder decoder(GzipDialect::Tarball);
    TarExtractor tar({.directory = std::string(untarDir), .noAbsolutePaths = noAbsolute}, {}, call.progress().events());
    const bool ok = tar.readThrough(decoder, call.source(), "unTarGz inflate failed (1)",
                                    "Untar failed, possible corrupt .gz file.", call.log());
    if (decoder.header()) header = *decoder.header();
    return call.finish(ok);
}

bool ClsGzip::UncompressFileToMem(Text inPath, DataBuffer& out) {
    TransferFrame call(*this, "UncompressFileToMem");
    return call.finish(call.fromFile(inPath) && call.toMemory(out) && readGzipMembers(call));
}

bool ClsGzip::UncompressMemory(ByteView data, DataBuffer& out) {
    TransferFrame call(*this, "UncompressMemory");
    call.log().LogDataLong("inSize", data.size());
    const bool ok = call.fromMemory(data) && call.toMemory(out) && readGzipMembers(call);
    call.log().LogDataLong("outSize", out.size());
    return call.finish(ok);
}

bool ClsGzip::UncompressMemToFile(ByteView data, Text outPath) {
    TransferFrame call(*this, "UncompressMemToFile");
    return call.finish(call.fromMemory(data) && uncompressToFile(call, std::string(outPath), false));
}

bool ClsGzip::UncompressBd(ClsBinData& binData) {
    TransferFrame call(*this, "UncompressBd");
    return transformInPlace(call, binData, [&] { return readGzipMembers(call); });
}

bool ClsGzip::ExamineFile(Text path) {
    TransferFrame call(*this, "ExamineFile");
    if (!call.fromFile(path)) return call.finish(false);
    sourcePath_ = path;
    return call.finish(readFirstHeader(call));
}

bool ClsGzip::ExamineMemory(ByteView data) {
    TransferFrame call(*this, "ExamineMemory");
    return call.finish(call.fromMemory(data) && readFirstHeader(call));
}

bool ClsGzip::ReadFile(Text path, DataBuffer& out) {
    MethodFrame call(*this, "ReadFile");
    return call.finish(loadFileUtf8(path, out, call.log()));
}

bool ClsGzip::WriteFile(Text path, ByteView data) {
    MethodFrame call(*this, "WriteFile");
    return call.finish(writeFileUtf8(path, data, call.log()));
}

VantrelSysTime ClsGzip::lastModLocal() const {
    VantrelSysTime time = lastMod_.toSystemTime();
    fixupSysTimeFields(time);
    return time.inLocalTime();
}

bool ClsGzip::openWithItsTime(TransferFrame& call, Text inPath) {
    lastModSet_ = call.fromFile(inPath);
    lastMod_ = {.seconds = lastModSet_ ? call.modifiedTime() : 0};
    return lastModSet_;
}

bool ClsGzip::compressFileAs(TransferFrame& call, Text inPath, Text embeddedName, Text outPath) {
    if (!openWithItsTime(call, inPath) || !call.toFile(compressedPathFor(inPath, outPath, kExtension))) return false;
    header.filename = embeddedName;
    return writeGzipMember(call);
}

bool ClsGzip::writeGzipMember(TransferFrame& call) {
    header.modifiedTime = lastModSet_ ? lastMod_.getUnixTime32() : 0;
    return call.close(Gzip::gzipSource(call.source(), level_, call.output(), header, call.log()));
}

bool ClsGzip::readGzipMembers(TransferFrame& call) {
    GzipDecoder decoder(GzipDialect::Tolerant);
    return takeHeaderOf(decoder, call.run(decoder));
}

bool ClsGzip::readFirstHeader(TransferFrame& call) {
    GzipDecoder decoder(GzipDialect::Tolerant);
    decoder.stopAfterHeader();
    _vnOutput nowhere;
    return takeHeaderOf(decoder, runCodec(decoder, call.source(), nowhere, call.log()));
}

// Shows in the properties what the decoder has read, and passes its outcome on.
bool ClsGzip::takeHeaderOf(const GzipDecoder& decoder, bool succeeded) {
    header.modifiedTime = 0;
    if (decoder.header()) header = *decoder.header();
    lastMod_ = succeeded ? VantrelFileTime{.seconds = header.modifiedTime} : VantrelFileTime::now();
    return succeeded;
}

bool ClsGzip::uncompressToFile(TransferFrame& call, std::string outPath, bool reportUnsetTime) {
    const bool namedByCaller = !outPath.empty();
    if (!namedByCaller) {
        if (!readFirstHeader(call)) return false;
        const std::optional<std::string> chosen = chooseOutputPath(call.log());
        if (!chosen || !call.source().seekAbsolute(0, call.log()) || !call.toFile(*chosen)) {
            return call.log().fail("Failed to open output file.");
        }
        outPath = *chosen;
    } else if (!call.toFile(outPath)) {
        return false;
    }
    if (!readGzipMembers(call)) return false;
    if (outPath == kDefaultOutputName && storedOutputName(header.filename).empty() && !namedByCaller) {
        header.filename = outPath;
    }

    LogNull quiet;
    const bool wantsTime = lastMod_.seconds != 0 && !UseCurrentDate;
    if (wantsTime && !FileSys::setFileTime(outPath, lastMod_.seconds, quiet) && reportUnsetTime) {
        call.log().LogInfo("Unable to set output file date/time");
    }
    return true;
}

// A stored name comes from outside, so it can only ever name a file in the current directory.
std::optional<std::string> ClsGzip::chooseOutputPath(LogBase& log) const {
    const std::string storedName = storedOutputName(header.filename);
    if (!storedName.empty()) return joinUntrustedName("", storedName, log);
    if (sourcePath_.ends_with(kExtension) || sourcePath_.ends_with(".GZ")) {
        return sourcePath_.substr(0, sourcePath_.size() - kExtension.size());
    }
    return std::string(kDefaultOutputName);
}

}  // namespace vantrel
