#include "api/archive/cls_tar.h"

#include "api/text/cls_bin_data.h"
#include "archive/tar/deb_package.h"
#include "compress/bzip2/bzip2.h"
#include "compress/gzip/gzip_decoder.h"
#include "compress/gzip/gzip_encoder.h"
#include "compress/lzw/lzw.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "platform/clock.h"

namespace vantrel {

using enum MethodFrame::Header;

void ClsTar::put_DirPrefix(Text prefix) {
    contents.dirPrefix = trimmedRight(prefix, "/");
}

std::string_view ClsTar::get_WriteFormat() const {
    return contents.format == TarFormat::Pax ? "pax" : contents.format == TarFormat::Ustar ? "ustar" : "gnu";
}

void ClsTar::put_WriteFormat(Text format) {
    const std::string name = lowerAscii(trimmed(format));
    contents.format = TarFormat::Gnu;
    if (name == "pax" || name == "posix") contents.format = TarFormat::Pax;
    if (name == "ustar" || name == "star") contents.format = TarFormat::Ustar;
}

bool ClsTar::AddDirRoot(Text dirPath) {
    MethodFrame call(*this, "AddDirRoot");
    return call.finish(addDirRoot({}, dirPath));
}

bool ClsTar::AddDirRoot2(Text pathPrefix, Text dirPath) {
    MethodFrame call(*this, "AddDirRoot2");
    call.log().LogData("pathPrefix", pathPrefix);
    return call.finish(addDirRoot(pathPrefix, dirPath));
}

bool ClsTar::AddFile(Text path) {
    const MethodFrame call(*this, "AddFile", VersionOnly);
    contents.files.push_back({std::string(path)});
    return true;
}

bool ClsTar::AddFile2(Text path, Text pathWithinTar) {
    const MethodFrame call(*this, "AddFile2", VersionOnly);
    contents.files.push_back({std::string(path), std::string(pathWithinTar)});
    return true;
}

bool ClsTar::ClearDirRootsAndFiles() {
    const MethodFrame call(*this, "ClearDirRootsAndFiles", VersionOnly);
    contents.files.clear();
    contents.dirRoots.clear();
    return true;
}

bool ClsTar::GetDirRoot(int index, std::string& out) {
    MethodFrame call(*this, "GetDirRoot");
    if (index < 0 || index >= get_NumDirRoots()) {
        call.log().LogDataLong("index", index);
        return call.fail("Index out of range");
    }
    out = contents.dirRoots[static_cast<size_t>(index)].path;
    return call.finish(true);
}

bool ClsTar::WriteTarBz2(Text path) {
    return write("WriteTarBz2", "tarBz2FilePath", path, makeBzip2Encoder().get());
}

bool ClsTar::WriteTarGz(Text path) {
    constexpr uint8_t kMaximumCompression = 2, kUnix = 3;
    GzipEncoder gzip(kDefaultDeflateLevel, {.extraFlags = kMaximumCompression, .operatingSystem = kUnix});
    return write("WriteTarGz", "tarGzFilePath", path, &gzip);
}

bool ClsTar::CreateDeb(Text controlPath, Text dataPath, Text debPath) {
    MethodFrame call(*this, "CreateDeb");
    return call.finish(createDebPackage(controlPath, dataPath, debPath, call.log()));
}

int ClsTar::Untar(Text path) {
    MethodFrame call(*this, "Untar");
    const uint64_t start = tickCountMs();
    _vnFileDataSource source;
    const int count = source.openDataSourceFile(path, call.log()) ? untarPlain(call, source, true) : -1;
    call.log().LogDataLong("untarCount", count);
    call.log().LogElapsedMs("untar", start);
    call.finish(count >= 0);
    return count;
}

int ClsTar::UntarFromMemory(ByteView archive) {
    MethodFrame call(*this, "UntarFromMemory");
    _vnMemoryDataSource source(archive);
    const int count = untarPlain(call, source, true);
    call.finish(count >= 0);
    return count;
}

bool ClsTar::UntarBz2(Text path) {
    return untarCompressed("UntarBz2", path, *makeBzip2Decoder(), "Invalid compressed data.",
                           "Untar failed, possible corrupt .bz2 file.");
}

bool ClsTar::UntarGz(Text path) {
    GzipDecoder gzip(GzipDialect::Tarball);
    return untarCompressed("UntarGz", path, gzip, "unTarGz inflate failed (2)", "unTarGz failed.");
}

bool ClsTar::UntarZ(Text path) {
    return untarCompressed("UntarZ", path, *makeLzwDecoder(LzwMagic::Present), "Invalid compressed data (D)",
                           "Untar failed, possible corrupt .Z file.");
}

bool ClsTar::UntarFirstMatchingToBd(Text path, Text pattern, ClsBinData& out) {
    MethodFrame call(*this, "UntarFirstMatchingToBd");
    _vnFileDataSource source;
    return call.finish(source.openDataSourceFile(path, call.log()) &&
                       untarFirstMatching(source, pattern, filter.caseSensitive, untar, out.data, call.log()));
}

bool ClsTar::UntarFirstMatchingToMemory(ByteView archive, Text pattern, DataBuffer& out) {
    MethodFrame call(*this, "UntarFirstMatchingToMemory");
    _vnMemoryDataSource source(archive);
    return call.finish(untarFirstMatching(source, pattern, filter.caseSensitive, untar, out, call.log()));
}

bool ClsTar::VerifyTar(Text path) {
    MethodFrame call(*this, "VerifyTar");
    call.log().LogData("filepath", path);
    _vnFileDataSource source;
    return call.finish(source.openDataSourceFile(path, call.log()) && untarPlain(call, source, false) >= 0);
}

bool ClsTar::ListXml(Text path, std::string& out) {
    MethodFrame call(*this, "ListXml");
    call.log().LogData("tarPath", path);
    _vnFileDataSource source;
    return call.finish(source.openDataSourceFile(path, call.log()) && listTar(source, untar.charset, out, call.log()));
}

bool ClsTar::addDirRoot(Text prefix, Text path) {
    log().LogData("dirPath", path);
    const auto status = FileSys::getFileStatus(path, log());
    if (!status) return false;
    if (!status->isDirectory()) return log().fail("Not a directory.");
    contents.dirRoots.push_back({std::string(path), std::string(prefix)});
    return true;
}

bool ClsTar::write(Text method, Text pathTag, Text path, StreamCodec* compressor) {
    MethodFrame call(*this, method);
    call.log().LogData("tarFormat", get_WriteFormat());
    call.log().LogData(pathTag, path);
    return call.finish(writeTarFile(path, contents, filter, compressor, call.progress(), call.log()));
}

template <class Read>
int ClsTar::runExtractor(MethodFrame& call, _vnDataSource& source, const UntarSettings& settings, Read read) {
    call.progress().progressReset(static_cast<int64_t>(source.size().value_or(0)), call.log());
    source.countProgress(&call.progress());
    TarExtractor extractor(settings, filter, call.progress().events());
    std::string entries;
    if (CaptureXmlListing) extractor.xmlEntries = &entries;
    const bool complete = read(extractor);
    if (CaptureXmlListing) XmlListing = tarListingXml(entries);
    if (!complete) return -1;
    call.progress().consumeRemaining(call.log());
    return extractor.count();
}

int ClsTar::untarPlain(MethodFrame& call, _vnDataSource& source, bool extract) {
    const LogContextExitor context(call.log(), "_untar");
    UntarSettings settings = untar;
    settings.suppressOutput |= !extract;
    call.log().LogData("UntarFromDir", settings.directory);
    if (!settings.suppressOutput && !filter.mustMatch.empty()) call.log().LogData("matchPattern", filter.mustMatch);
    return runExtractor(call, source, settings,
                        [&](TarExtractor& extractor) { return extractor.read(source, call.log()); });
}

bool ClsTar::untarCompressed(Text method, Text path, StreamCodec& decoder, Text decodingFailed, Text endFailed) {
    MethodFrame call(*this, method);
    _vnFileDataSource source;
    const auto read = [&](TarExtractor& extractor) {
        return extractor.readThrough(decoder, source, decodingFailed, endFailed, call.log());
    };
    return call.finish(source.openDataSourceFile(path, call.log()) && runExtractor(call, source, untar, read) >= 0);
}

}  // namespace vantrel
