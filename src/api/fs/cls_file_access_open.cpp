// The members of ClsFileAccess that work on its open file.

#include <algorithm>
#include <vector>

#include "api/fs/cls_file_access.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/byte_edit.h"
#include "core/data_source.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"

namespace vantrel {
namespace {

constexpr auto kVersionOnly = MethodFrame::Header::VersionOnly;

struct OpenOutcome {
    int code;
    std::string_view text;
};

constexpr OpenOutcome kOpened{0, "Success."};
constexpr OpenOutcome kAccessDenied{1, "Access denied."};
constexpr OpenOutcome kNotFound{2, "File not found."};
constexpr OpenOutcome kOtherError{3, "General (non-specific) open error."};
constexpr OpenOutcome kTooManyOpenFiles{7, "The process already has the maximum number of files open."};

OpenOutcome outcomeOfFixedOpen(const FileError& error) {
    if (!error) return kOpened;
    if (error.isDenied()) return kAccessDenied;
    return error.isNotFound() ? kNotFound : kOtherError;
}

OpenOutcome outcomeOfFileOpen(const FileError& error) {
    if (error.code() == FileErrorCode::tooManyOpenFiles) return kTooManyOpenFiles;
    return error.code() == FileErrorCode::sharingViolation ? kOtherError : outcomeOfFixedOpen(error);
}

bool report(ClsFileAccess& access, OpenOutcome outcome) {
    access.FileOpenError = outcome.code;
    access.FileOpenErrorMsg = outcome.text;
    return outcome.code == kOpened.code;
}

// The bits of FileOpen's access mode: the generic rights, and those for a file's data.
constexpr uint32_t kAllAccess = 0x10000000;
constexpr uint32_t kAppendAccess = 0x4;
constexpr uint32_t kReadAccess = 0x80000000 | kAllAccess | 0x1;
constexpr uint32_t kWriteAccess = 0x40000000 | kAllAccess | 0x2 | kAppendAccess;

std::optional<OpenOptions> openOptions(uint32_t access, uint32_t share, uint32_t disposition, uint32_t attributes) {
    constexpr uint32_t kReadOnlyPermissions = 0444;
    OpenOptions options;
    if ((access & kWriteAccess) != 0) {
        options.access = (access & kReadAccess) != 0 ? FileAccessMode::readWrite : FileAccessMode::write;
    }
    options.disposition = static_cast<FileDisposition>(disposition);
    if (share == 0) options.sharing = FileSharing::exclusive;
    if ((attributes & FileAttributes::kReadOnly) != 0) options.permissions = kReadOnlyPermissions;

    const bool mayTruncate = options.access != FileAccessMode::read;
    const FileDisposition last = mayTruncate ? FileDisposition::truncateExisting : FileDisposition::openAlways;
    if (options.disposition < FileDisposition::createNew || options.disposition > last) return std::nullopt;
    return options;
}

bool isXmlTag(std::string_view marker) {
    return marker.starts_with('<') && marker.ends_with('>');
}

bool convertMarker(std::string_view marker, std::string_view charset, DataBuffer& bytes) {
    return getConvertedName(marker, charset.empty() ? "utf-8" : charset, false, bytes) && !bytes.empty();
}

/// The marker and, for an XML tag, its forms that attributes follow. None when it cannot be converted.
std::vector<DataBuffer> beginMarkerVariants(std::string_view marker, std::string_view charset) {
    std::vector<DataBuffer> variants;
    std::string variant(marker);
    for (const char last : isXmlTag(marker) ? std::string_view("> \t\r\n") : marker.substr(marker.size() - 1)) {
        variant.back() = last;
        if (!convertMarker(variant, charset, variants.emplace_back())) return {};
    }
    return variants;
}

}  // namespace

void ClsFileAccess::closeOpenFile() {
    file_.closeHandle(log());
    scanner_.forgetBlock();
    EndOfFile = false;
}

bool ClsFileAccess::openInMode(std::string_view methodName, Opener opener, std::string_view path) {
    MethodFrame call(*this, methodName, kVersionOnly);
    closeOpenFile();
    scanner_.rewind();
    (file_.*opener)(path, call.log(), LockFileOnOpen ? FileSharing::exclusive : FileSharing::shared);
    return call.finish(report(*this, outcomeOfFixedOpen(file_.openError())));
}

bool ClsFileAccess::OpenForRead(std::string_view path) {
    return openInMode("OpenForRead", &VantrelHandle::openForRead, path);
}

bool ClsFileAccess::OpenForWrite(std::string_view path) {
    return openInMode("OpenForWrite", &VantrelHandle::openForWrite, path);
}

bool ClsFileAccess::OpenForReadWrite(std::string_view path) {
    return openInMode("OpenForReadWrite", &VantrelHandle::openForReadWrite, path);
}

bool ClsFileAccess::OpenForAppend(std::string_view path) {
    return openInMode("OpenForAppend", &VantrelHandle::openForAppend, path);
}

bool ClsFileAccess::FileOpen(std::string_view path, uint32_t accessMode, uint32_t shareMode, uint32_t createDisposition,
                             uint32_t attributes) {
    MethodFrame call(*this, "FileOpen", kVersionOnly);
    LogBase& log = call.log();
    closeOpenFile();
    scanner_.rewind();
    const std::optional<OpenOptions> options = openOptions(accessMode, shareMode, createDisposition, attributes);
    if (!options) {
        log.LogError("The create disposition is not valid for this access mode.");
        log.LogDataLong("dwLastError", static_cast<int>(FileErrorCode::invalidParameter));
        return report(*this, kOtherError);
    }
    if (!file_.openFile(path, *options, log)) {
        log.LogDataLong("dwLastError", static_cast<int>(file_.openError().code()));
    } else if ((accessMode & kWriteAccess) == kAppendAccess && !file_.setFilePointerToEnd(log)) {
        closeOpenFile();
        return report(*this, kOtherError);
    }
    return report(*this, outcomeOfFileOpen(file_.openError()));
}

void ClsFileAccess::FileClose() {
    const MethodFrame call(*this, "FileClose", kVersionOnly);
    closeOpenFile();
}

bool ClsFileAccess::readFromOpenFile(int count, DataBuffer& out) {
    if (count < 0) return log().fail("The number of bytes cannot be negative.");
    if (count == 0) log().LogError("Requested number of bytes is zero");
    // The buffer grows with what the file holds, not with what was asked for.
    for (auto wanted = static_cast<size_t>(count); wanted > 0;) {
        const size_t step = std::min(wanted, std::max(kStreamBlockSize, out.size()));
        const std::optional<size_t> got = file_.readBytes(out.extend(step), log());
        out.shorten(step - got.value_or(0));
        EndOfFile = got && *got < step;
        if (got != step) return got.has_value();
        wanted -= step;
    }
    return true;
}

bool ClsFileAccess::FileRead(int count, DataBuffer& out) {
    const MethodFrame call(*this, "FileRead", kVersionOnly);
    return readFromOpenFile(count, out);
}

bool ClsFileAccess::FileReadBd(int count, ClsBinData& binData) {
    const MethodFrame call(*this, "FileReadBd");
    return readFromOpenFile(count, binData.data);
}

bool ClsFileAccess::writeToOpenFile(ByteView bytes) {
    if (!file_.isHandleOpen()) return log().fail("File not open");
    scanner_.forgetBlock();
    return file_.writeBytes(bytes, log());
}

bool ClsFileAccess::FileWrite(ByteView bytes) {
    const MethodFrame call(*this, "FileWrite", kVersionOnly);
    return writeToOpenFile(bytes);
}

bool ClsFileAccess::FileWriteBd(ClsBinData& binData, int offset, int count) {
    const MethodFrame call(*this, "FileWriteBd");
    const auto start = static_cast<size_t>(std::max(offset, 0));
    return start < binData.data.size() &&
           writeToOpenFile(clampRange(binData.data, start, static_cast<size_t>(std::max(count, 0))));
}

bool ClsFileAccess::FileSeek(int offset, int origin) {
    MethodFrame call(*this, "FileSeek", kVersionOnly);
    const auto from = static_cast<SeekOrigin>(origin);
    if (from == SeekOrigin::current || from == SeekOrigin::end) return file_.seekRelative(offset, from, call.log());
    return file_.seekAbsolute(offset, call.log());
}

bool ClsFileAccess::Truncate() {
    MethodFrame call(*this, "Truncate", kVersionOnly);
    if (!file_.isHandleOpen()) return call.log().fail("File not open");
    scanner_.forgetBlock();
    const std::optional<uint64_t> position = file_.getFilePosition64(call.log());
    return position && file_.truncateAt(*position, call.log());
}

std::optional<uint64_t> ClsFileAccess::sizeForBlocks(int blockSize) {
    if (blockSize <= 0) return log().fail("Invalid blockSize (0 or negative)");
    if (!file_.isHandleOpen()) return log().fail("No file is open.");
    const std::optional<uint64_t> size = file_.getFileSize64(log());
    if (!size) return log().fail("Unable to get file size.");
    return size;
}

int ClsFileAccess::GetNumBlocks(int blockSize) {
    const MethodFrame call(*this, "GetNumBlocks", kVersionOnly);
    const std::optional<uint64_t> size = sizeForBlocks(blockSize);
    const auto divisor = static_cast<uint64_t>(blockSize);
    return size ? static_cast<int>((*size + divisor - 1) / divisor) : -1;
}

bool ClsFileAccess::readBlockDb(int index, int blockSize, DataBuffer& out) {
    if (index < 0) return log().fail("blockIndex cannot be negative.");
    const std::optional<uint64_t> fileSize = sizeForBlocks(blockSize);
    if (!fileSize) return false;
    const int64_t position = int64_t{index} * blockSize;
    const int64_t remaining = static_cast<int64_t>(*fileSize) - position;
    if (remaining <= 0) return log().fail("Position beyond end of file.");
    if (!file_.seekAbsolute(position, log())) {
        log().LogError("Unable to set file pointer");
        log().LogDataLong("pos64", position);
        log().LogDataLong("sz64", *fileSize);
        return false;
    }
    const auto count = static_cast<int>(std::min<int64_t>(blockSize, remaining));
    out.clear();
    out.reserve(static_cast<size_t>(count));
    if (readFromOpenFile(count, out) && std::ssize(out) == count) return true;
    log().LogDataLong("blockIndex", index);
    log().LogDataLong("blockSize", blockSize);
    log().LogDataLong("szToRead32", count);
    log().LogDataLong("numBytesRead", out.size());
    return log().fail("Did not read the entire block.");
}

bool ClsFileAccess::ReadBlock(int index, int blockSize, DataBuffer& out) {
    const MethodFrame call(*this, "ReadBlock", kVersionOnly);
    return readBlockDb(index, blockSize, out);
}

bool ClsFileAccess::ReadBlockBd(int index, int blockSize, ClsBinData& binData) {
    const MethodFrame call(*this, "ReadBlockBd", kVersionOnly);
    return readBlockDb(index, blockSize, binData.data);
}

bool ClsFileAccess::GenBlockId(int index, int length, std::string_view encoding, std::string& out) {
    MethodFrame call(*this, "GenBlockId", kVersionOnly);
    std::string digits = std::to_string(index);
    if (std::ssize(digits) <= length) {
        digits.insert(0, static_cast<size_t>(length) - digits.size(), '0');
        out = encodeDB(encoding, asBytes(digits));
    }
    if (!out.empty()) return true;
    call.log().LogDataLong("index", index);
    call.log().LogDataLong("length", length);
    call.log().LogData("encoding", encoding);
    return call.finish(false);
}

bool ClsFileAccess::writeTextToOpenFile(std::string_view text, std::string_view charset) {
    const std::optional<DataBuffer> bytes = textAsFileBytes(text, charset, false, log());
    return bytes && writeToOpenFile(*bytes);
}

bool ClsFileAccess::AppendAnsi(std::string_view text) {
    const MethodFrame call(*this, "AppendAnsi", kVersionOnly);
    return writeTextToOpenFile(text, "ansi");
}

bool ClsFileAccess::AppendText(std::string_view text, std::string_view charset) {
    const MethodFrame call(*this, "AppendText", kVersionOnly);
    return writeTextToOpenFile(text, charset);
}

bool ClsFileAccess::AppendSb(ClsStringBuilder& builder, std::string_view charset) {
    const MethodFrame call(*this, "AppendSb", kVersionOnly);
    return writeTextToOpenFile(builder.text.getUtf8(), charset);
}

bool ClsFileAccess::AppendBd(ClsBinData& binData) {
    const MethodFrame call(*this, "AppendBd", kVersionOnly);
    return writeToOpenFile(binData.data);
}

bool ClsFileAccess::AppendUtf8BOM() {
    const MethodFrame call(*this, "AppendUtf8BOM", kVersionOnly);
    return writeToOpenFile(byteOrderMark(kCodePageUtf8));
}

bool ClsFileAccess::AppendUnicodeBOM() {
    const MethodFrame call(*this, "AppendUnicodeBOM", kVersionOnly);
    return writeToOpenFile(byteOrderMark(kCodePageUtf16Le));
}

int ClsFileAccess::ReadNextFragment(bool startAtBeginning, std::string_view beginMarker, std::string_view endMarker,
                                    std::string_view charset, ClsStringBuilder& builder) {
    using Outcome = FragmentScanner::Outcome;
    MethodFrame call(*this, "ReadNextFragment");
    LogBase& log = call.log();
    const auto fail = [&log](std::string_view reason) {
        log.LogError(reason);
        return static_cast<int>(Outcome::failed);
    };
    if (startAtBeginning) scanner_.rewind();
    if (log.verbose()) {
        log.LogDataLong("startAtBeginning", startAtBeginning ? 1 : 0);
        log.LogData("beginMarker", beginMarker);
        log.LogData("endMarker", endMarker);
        log.LogData("charset", charset);
        log.LogDataLong("isXmlTag", isXmlTag(beginMarker) ? 1 : 0);
        log.LogDataLong("startingFileOffset", scanner_.offset());
    }
    if (beginMarker.empty() || endMarker.empty()) return fail("beginMarker and/or endMarker is empty.");
    const std::vector<DataBuffer> beginBytes = beginMarkerVariants(beginMarker, charset);
    if (beginBytes.empty()) return fail("Failed to convert beginMarker to desired charset.");
    DataBuffer endBytes;
    if (!convertMarker(endMarker, charset, endBytes)) return fail("Failed to convert endMarker to desired charset.");
    if (log.verbose()) {
        log.LogDataLong("beginMarkerLen", beginBytes.front().size());
        log.LogDataLong("endMarkerLen", endBytes.size());
    }

    const Outcome outcome = scanner_.next(file_, beginBytes, endBytes, log);
    EndOfFile = scanner_.sawEndOfFile();
    if (outcome == Outcome::found) builder.text.appendUtf8(textFromCharset(scanner_.fragment(), charset));
    return static_cast<int>(outcome);
}

}  // namespace vantrel
