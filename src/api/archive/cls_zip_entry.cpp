#include "api/archive/cls_zip_entry.h"

#include "api/fs/cls_stream.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_string_builder.h"
#include "archive/zip/mapped_entry.h"
#include "archive/zip/new_entries.h"
#include "archive/zip/zip_system.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"
#include "fs/stream/stream_adapters.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/text_conversion.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr int kLineEndsLf = 1;
constexpr int kLineEndsCrlf = 2;

ProgressMonitor& progressFor(ZipEntryBase& entry, MethodFrame& call) {
    call.progress().progressReset(static_cast<int64_t>(entry.getUncompressedSize()), call.log());
    return call.progress();
}

}  // namespace

Ref<ClsZipEntry> ClsZipEntry::createNewZipEntry(const std::shared_ptr<ZipSystem>& model, const ZipEntryBase* entry) {
    if (!entry) return nullptr;
    auto handle = makeRef<ClsZipEntry>();
    handle->model_ = model;
    handle->entryId_ = entry->entryId();
    return handle;
}

std::shared_ptr<VantrelCritSec> ClsZipEntry::documentLock() const {
    return model_ ? std::shared_ptr<VantrelCritSec>(model_, &model_->lock) : nullptr;
}

ZipEntryBase* ClsZipEntry::entry() const {
    return model_ ? model_->getEntryById(entryId_) : nullptr;
}

template <class Result, class Getter>
Result ClsZipEntry::read(Getter getter) const {
    ZipEntryBase* found = entry();
    return found ? static_cast<Result>((found->*getter)()) : Result{};
}

std::string ClsZipEntry::get_FileName() const {
    return read<std::string>(&ZipEntryBase::getFileName);
}

void ClsZipEntry::put_FileName(Text name) {
    if (ZipEntryBase* found = entry()) found->setFileName(name);
}

std::string ClsZipEntry::get_FileNameHex() const {
    return toHex(asBytes(read<Text>(&ZipEntryBase::getNameBytes)));
}

std::string ClsZipEntry::get_Comment() const {
    return read<std::string>(&ZipEntryBase::getComment);
}

void ClsZipEntry::put_Comment(Text comment) {
    if (ZipEntryBase* found = entry()) found->setComment(comment);
}

int ClsZipEntry::get_EntryID() const {
    return read<int>(&ZipEntryBase::entryId);
}

int ClsZipEntry::get_EntryType() const {
    return read<int>(&ZipEntryBase::kind);
}

int ClsZipEntry::get_Crc() const {
    return read<int>(&ZipEntryBase::getCrc32);
}

uint32_t ClsZipEntry::get_CompressedLength() const {
    return zip::narrow32(read<uint64_t>(&ZipEntryBase::getCompressedSize));
}

int64_t ClsZipEntry::get_CompressedLength64() const {
    return read<int64_t>(&ZipEntryBase::getCompressedSize);
}

uint32_t ClsZipEntry::get_UncompressedLength() const {
    return zip::narrow32(read<uint64_t>(&ZipEntryBase::getUncompressedSize));
}

int64_t ClsZipEntry::get_UncompressedLength64() const {
    return read<int64_t>(&ZipEntryBase::getUncompressedSize);
}

int ClsZipEntry::get_CompressionLevel() const {
    return read<int>(&ZipEntryBase::getCompressionLevel);
}

void ClsZipEntry::put_CompressionLevel(int level) {
    if (ZipEntryBase* found = entry()) found->setCompressionLevel(level);
}

int ClsZipEntry::get_CompressionMethod() const {
    return read<int>(&ZipEntryBase::getCompressionMethod);
}

void ClsZipEntry::put_CompressionMethod(int method) {
    if (ZipEntryBase* found = entry()) found->setCompressionMethod(method);
}

bool ClsZipEntry::get_IsDirectory() const {
    return read<bool>(&ZipEntryBase::isDirectory);
}

int ClsZipEntry::get_EncryptionKeyLen() const {
    auto* mapped = dynamic_cast<ZipEntryMapped*>(entry());
    return mapped ? mapped->getAesKeyLength() : 0;
}

bool ClsZipEntry::get_TextFlag() const {
    return read<bool>(&ZipEntryBase::getTextFlag);
}

void ClsZipEntry::put_TextFlag(bool isText) {
    if (ZipEntryBase* found = entry()) found->setTextFlag(isText);
}

std::string ClsZipEntry::get_FileDateTimeStr() const {
    ZipEntryBase* found = entry();
    return found ? formatRfc822Date(found->getLastModTime()) : "";
}

void ClsZipEntry::put_FileDateTimeStr(Text date) {
    MethodFrame call(*this, "put_FileDateTimeStr");
    ZipEntryBase* found = entry();
    if (VantrelSysTime time; found && parseRfc822Date(date, time, call.log())) found->setLastModTime(time);
}

Ref<ClsDateTime> ClsZipEntry::GetDt() const {
    ZipEntryBase* found = entry();
    return found ? makeRef<ClsDateTime>(found->getLastModTime()) : nullptr;
}

void ClsZipEntry::SetDt(ClsDateTime& dateTime) {
    if (ZipEntryBase* found = entry()) found->setLastModTime(dateTime.time);
}

bool ClsZipEntry::inflateToBaseDir(Text directory, bool noPath, MethodFrame& call) {
    ZipEntryBase* found = entry();
    if (!found) return false;
    if (found->kind() != ZipEntryBase::Kind::mapped && !model_->hasCurrentImage()) {
        return call.log().fail("A single entry can be extracted only from an archive that was opened or written.");
    }
    LogContextExitor context(call.log(), "inflateToBaseDir");
    ZipExtraction run{std::string(directory), noPath};
    return found->inflateToDir(run, progressFor(*found, call), call.log());
}

bool ClsZipEntry::extract(Text methodName, Text directory, bool noPath) {
    if (!entry()) return false;
    MethodFrame call(*this, methodName);
    return call.finish(inflateToBaseDir(directory, noPath, call));
}

/// Appends the content, or after a failure nothing: what came before the damage has passed no check.
bool ClsZipEntry::inflateTo(DataBuffer& out, MethodFrame& call) {
    ZipEntryBase* found = entry();
    if (!found) return false;
    LogContextExitor context(call.log(), "inflateToOutput");
    const size_t sizeBefore = out.size();
    OutputDataBuffer output(out);
    if (found->inflateToOutput(output, progressFor(*found, call), call.log())) return true;
    out.truncate(sizeBefore);
    return false;
}

bool ClsZipEntry::Inflate(DataBuffer& out) {
    if (!entry()) return false;
    MethodFrame call(*this, "Inflate");
    return call.finish(inflateTo(out, call));
}

bool ClsZipEntry::UnzipToBd(ClsBinData& binData) {
    MethodFrame call(*this, "UnzipToBd");
    return entry() && call.finish(inflateTo(binData.data, call));
}

bool ClsZipEntry::UnzipToStream(ClsStream& stream) {
    MethodFrame call(*this, "UnzipToStream");
    ZipEntryBase* found = entry();
    if (!found) return false;
    OutputStream output(stream.pipe);
    return call.finish(found->inflateToOutput(output, progressFor(*found, call), call.log()));
}

bool ClsZipEntry::unzipToText(int lineEnds, Text charset, XString& out, MethodFrame& call) {
    DataBuffer content;
    if (!inflateTo(content, call)) return false;
    if (call.log().verbose()) call.log().LogDataLong("numBytesUnzipped", content.size());
    if (_vnCharset(charset).getCodePage() != kCodePageUtf8) {
        DataBuffer utf8;
        EncodingConvert().convertFromCharsetName(charset, kCodePageUtf8, content, utf8, call.log());
        content = std::move(utf8);
    }
    out.appendUtf8(content.text().substr(0, content.text().find('\0')));
    if (lineEnds == kLineEndsLf) toLF(out.getUtf8Sb_rw());
    if (lineEnds == kLineEndsCrlf) toCRLF(out.getUtf8Sb_rw());
    return true;
}

bool ClsZipEntry::UnzipToString(int lineEnds, Text charset, std::string& out) {
    MethodFrame call(*this, "UnzipToString");
    XString text;
    const bool unzipped = unzipToText(lineEnds, charset, text, call);
    out = std::move(text.getUtf8Sb_rw());
    return call.finish(unzipped);
}

bool ClsZipEntry::UnzipToSb(int lineEnds, Text charset, ClsStringBuilder& builder) {
    MethodFrame call(*this, "UnzipToSb");
    return call.finish(unzipToText(lineEnds, charset, builder.text, call));
}

bool ClsZipEntry::copyCompressedData(DataBuffer& out) {
    ZipEntryBase* found = entry();
    if (!found) return false;
    auto* mapped = dynamic_cast<ZipEntryMapped*>(found);
    if (!mapped) return log().fail("Must be an entry within an opened zip archive.");
    if (mapped->getStoredBytes(out, log())) return true;
    out.clear();
    return false;
}

bool ClsZipEntry::Copy(DataBuffer& out) {
    MethodFrame call(*this, "Copy");
    return call.finish(copyCompressedData(out));
}

bool ClsZipEntry::copyEncoded(Text methodName, bool base64, std::string& out) {
    MethodFrame call(*this, methodName);
    DataBuffer stored;
    const bool copied = copyCompressedData(stored);
    out = base64 ? toBase64(stored) : toHex(stored);
    return call.finish(copied);
}

std::optional<DataBuffer> ClsZipEntry::encodeText(Text text, Text charsetName) {
    const _vnCharset charset(charsetName);
    log().LogData("charset", charsetName);
    log().LogDataLong("codePage", charset.getCodePage());
    DataBuffer bytes;
    if (!convertInputToCharset(charset, text, bytes, false, false, log())) return std::nullopt;
    return bytes;
}

bool ClsZipEntry::replaceWithData(DataBuffer content) {
    ZipEntryBase* found = entry();
    if (!found) return false;
    log().LogData("filePath", found->getFileName());
    model_->replaceWithData(*found, std::move(content));
    return true;
}

bool ClsZipEntry::replaceWithExtended(ByteView more, MethodFrame& call) {
    DataBuffer content;
    if (!inflateTo(content, call)) return false;
    content.append(more);
    return replaceWithData(std::move(content));
}

bool ClsZipEntry::ReplaceData(ByteView bytes) {
    MethodFrame call(*this, "ReplaceData");
    return call.finish(replaceWithData(DataBuffer(bytes)));
}

bool ClsZipEntry::ReplaceString(Text text, Text charset) {
    MethodFrame call(*this, "ReplaceString");
    std::optional<DataBuffer> bytes = encodeText(text, charset);
    return bytes && call.finish(replaceWithData(std::move(*bytes)));
}

bool ClsZipEntry::AppendData(ByteView bytes) {
    if (!entry()) return false;
    MethodFrame call(*this, "AppendData");
    auto* inMemory = dynamic_cast<ZipEntryData*>(entry());
    if (inMemory) inMemory->content().append(bytes);
    return call.finish(inMemory || replaceWithExtended(bytes, call));
}

bool ClsZipEntry::AppendString(Text text, Text charset) {
    MethodFrame call(*this, "AppendString");
    if (!entry()) return false;
    const std::optional<DataBuffer> bytes = encodeText(text, charset);
    return bytes && call.finish(replaceWithExtended(*bytes, call));
}

Ref<ClsZipEntry> ClsZipEntry::NextEntry() const {
    return model_ ? createNewZipEntry(model_, model_->entryAt(model_->indexOfId(entryId_) + 1)) : nullptr;
}

Ref<ClsZipEntry> ClsZipEntry::NextMatchingEntry(Text pattern) const {
    if (!model_) return nullptr;
    const size_t match = model_->findMatchingEntry(pattern, model_->indexOfId(entryId_) + 1);
    return createNewZipEntry(model_, model_->entryAt(match));
}

}  // namespace vantrel
