// The methods of Zip that add entries.
#include "api/archive/cls_zip.h"
#include "api/archive/cls_zip_entry.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_array.h"
#include "archive/zip/new_entries.h"
#include "compress/deflate/vantrel_deflate.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"
#include "text/charset/cls_encode.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

/// Fires the events around a method that adds files.
class AddingFiles {
public:
    explicit AddingFiles(ProgressMonitor& progress) : progress_(progress) {
        progress_.events().ZipAddFilesBegin();
        progress_.progressInfo("addFilesBegin", "addFilesBegin");
    }
    ~AddingFiles() {
        progress_.events().ZipAddFilesEnd();
        progress_.progressInfo("addFilesEnd", "addFilesEnd");
    }

private:
    ProgressMonitor& progress_;
};

}  // namespace

bool ClsZip::appendFiles(Text methodName, Text pattern, const ZipAppendOptions& options) {
    MethodFrame call(*this, methodName);
    const AddingFiles events(call.progress());
    return call.finish(ZipFileAppender(model(), selection, options, call.progress(), call.log()).appendFileEx(pattern));
}

bool ClsZip::AppendFiles(Text pattern, bool recurse) {
    return appendFiles("AppendFiles", pattern, {recurse});
}

bool ClsZip::AppendFilesEx(Text pattern, bool recurse, bool saveExtraPath, bool archiveOnly, bool includeHidden,
                           bool includeSystem) {
    return appendFiles("AppendFilesEx", pattern, {recurse, saveExtraPath, archiveOnly, includeHidden, includeSystem});
}

bool ClsZip::AppendMultiple(ClsStringArray& patterns, bool recurse) {
    MethodFrame call(*this, "AppendMultiple");
    const AddingFiles events(call.progress());
    ZipFileAppender appender(model(), selection, {recurse}, call.progress(), call.log());
    bool allAdded = true;
    for (const std::string& pattern : patterns.strings()) allAdded &= appender.appendFileEx(pattern);
    call.log().LogDataLong("totalNumFilesAdded", appender.numAdded());
    return allAdded;
}

bool ClsZip::AppendOneFileOrDir(Text path, bool saveExtraPath) {
    MethodFrame call(*this, "AppendOneFileOrDir");
    ZipFileAppender appender(model(), selection, {.saveExtraPath = saveExtraPath}, call.progress(), call.log());
    return call.finish(appender.appendOneFileOrDir(path));
}

bool ClsZip::AppendZip(Text zipPath) {
    MethodFrame call(*this, "AppendZip");
    call.log().LogData("zipPath", zipPath);
    ZipArchive other(archive.sharedModel());
    return other.openAppending(zipPath, call.log()) || call.log().fail("Failed to open zip.");
}

void ClsZip::SetExclusions(ClsStringArray& patterns) {
    MethodFrame call(*this, "SetExclusions");
    selection.exclusions.assign(patterns.strings().begin(), patterns.strings().end());
    for (std::string& pattern : selection.exclusions) {
        replaceChar(pattern, '\\', '/');
        call.log().LogData("exclusion", pattern);
    }
}

Ref<ClsStringArray> ClsZip::GetExclusions() {
    MethodFrame call(*this, "GetExclusions");
    call.log().LogDataLong("numExclusions", selection.exclusions.size());
    auto patterns = makeRef<ClsStringArray>();
    for (const std::string& pattern : selection.exclusions) {
        call.log().LogData("exclusion", pattern);
        patterns->appendUtf8(pattern);
    }
    return patterns;
}

void ClsZip::ExcludeDir(Text name) {
    stripDirectory(selection.excludedDirs.emplace_back(trimmed(name)));
}

Ref<ClsZipEntry> ClsZip::appendBytes(Text methodName, Text name, ByteView bytes) {
    MethodFrame call(*this, methodName);
    return handleOf(model().appendDataEntry(name, DataBuffer(bytes), call.log()));
}

Ref<ClsZipEntry> ClsZip::AppendBd(Text name, ClsBinData& binData) {
    return appendBytes("AppendBd", name, binData.data);
}

Ref<ClsZipEntry> ClsZip::AppendString2(Text name, Text text, Text charsetName) {
    MethodFrame call(*this, "AppendString2");
    _vnCharset charset(charsetName);
    if (charset.getCodePage() == kCodePageLatin1) charset.setByCodePage(kCodePageAnsi);
    DataBuffer content;
    if (!convertInputToCharset(charset, text, content, false, false, call.log())) return nullptr;
    return handleOf(model().appendDataEntry(name, std::move(content), call.log()));
}

Ref<ClsZipEntry> ClsZip::AppendDataEncoded(Text name, Text encoding, Text encoded) {
    MethodFrame call(*this, "AppendDataEncoded");
    DataBuffer content;
    if (!_clsEncode(encoding).decodeToBinary(encoded, content, false, call.log())) {
        call.log().LogData("filename", name);
        call.log().LogData("encoding", encoding);
        return call.log().fail("Failed to decode input data.");
    }
    return handleOf(model().appendDataEntry(name, std::move(content), call.log()));
}

Ref<ClsZipEntry> ClsZip::appendCompressedData(Text name, ByteView deflated) {
    DataBuffer content;
    if (!VantrelDeflate::inflateDb(DeflateFormat::Raw, deflated, content, log())) {
        return log().fail("The data is not a complete raw deflate stream.");
    }
    auto& entry = model().addEntry<ZipEntryData>(name, std::move(content));
    entry.setCompressionMethod(zip::kDeflated);  // whatever Zipx says
    return handleOf(&entry);
}

Ref<ClsZipEntry> ClsZip::AppendCompressed(Text name, ByteView deflated) {
    MethodFrame call(*this, "AppendCompressed");
    if (name.empty()) return call.fail("No filename was provided.");
    return call.finish(appendCompressedData(name, deflated));
}

Ref<ClsZipEntry> ClsZip::AppendBase64(Text name, Text deflated) {
    MethodFrame call(*this, "AppendBase64");
    if (name.empty()) return call.fail("No filename was provided");
    if (deflated.empty()) return call.fail("Base64 data is invalid");
    const DataBuffer bytes = decodeBase64(deflated);
    if (bytes.empty()) return call.fail("Base64 data size is 0");
    return call.finish(appendCompressedData(name, bytes));
}

Ref<ClsZipEntry> ClsZip::AppendHex(Text name, Text deflated) {
    MethodFrame call(*this, "AppendHex");
    if (name.empty()) return call.fail("No filename was provided");
    return call.finish(appendCompressedData(name, fromHex(deflated)));
}

Ref<ClsZipEntry> ClsZip::AppendNew(Text name) {
    MethodFrame call(*this, "AppendNew");
    return handleOf(&model().addEntry<ZipEntryData>(name, DataBuffer()));
}

Ref<ClsZipEntry> ClsZip::InsertNew(Text name, int) {
    MethodFrame call(*this, "InsertNew");
    if (name.empty()) return call.log().fail("empty filename");
    return handleOf(&model().addEntry<ZipEntryData>(name, DataBuffer()));
}

Ref<ClsZipEntry> ClsZip::AppendNewDir(Text name) {
    MethodFrame call(*this, "AppendNewDir");
    return handleOf(&model().addEntry<ZipEntryFile>(name));
}

}  // namespace vantrel
