#include "api/fs/cls_stream.h"

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/version.h"
#include "frame/method_frame.h"
#include "text/charset/cls_encode.h"
#include "text/charset/text_conversion.h"
#include "text/charset/whole_characters.h"

namespace vantrel {
namespace {

constexpr auto kVersionOnly = MethodFrame::Header::VersionOnly;

/// The frame of a read or a write. It takes no lock: it keeps a log of its own, which replaces the object's at the end.
class TransferFrame {
public:
    TransferFrame(ClsStream& stream, std::string_view name) : objectLog_(stream.log()) {
        log.setVerbose(objectLog_.verbose());
        log.setDebugLogFilePath(objectLog_.getDebugLogFilePath());
        log.EnterContext(name);
        log.LogData("VantrelVersion", kVersion);
    }
    TransferFrame(const TransferFrame&) = delete;
    ~TransferFrame() {
        log.LeaveContext();
        objectLog_.takeEntries(log);
    }

    bool finish(bool success) {
        if (!success) return log.fail("Failed.");
        log.LogInfo("Success.");
        return true;
    }

    _vnLogger log;

private:
    _vnLogger& objectLog_;
};

bool convertText(std::string_view text, int codePage, bool withBom, DataBuffer& bytes) {
    return withBom ? getConvertedWithPreambleCp(text, codePage, bytes) : getConvertedCp(text, codePage, bytes);
}

}  // namespace

int ClsStream::get_Length32() {
    const int64_t length = get_Length();
    return length <= INT32_MAX ? static_cast<int>(length) : 0;
}

void ClsStream::put_SourceFilePart(int index) {
    if (index >= 0) pipe.source.part = index;
}

void ClsStream::put_SourceFilePartSize(int size) {
    if (size >= 0) pipe.source.partSize = size;
}

void ClsStream::put_StringCharset(std::string_view name) {
    charsetName_.setString(name);
    codePage_ = _vnCharset(name).getCodePage();
}

void ClsStream::Reset() {
    const MethodFrame call(*this, "Reset", kVersionOnly);
    pipe.reset();
}

bool ClsStream::RunStream() {
    MethodFrame call(*this, "RunStream");
    return call.finish(pipe.run(call.progress(), call.log()));
}

bool ClsStream::SetSinkStream(ClsStream& reader) {
    const MethodFrame call(*this, "SetSinkStream", kVersionOnly);
    pipe.writeInto(reader.pipe);
    return true;
}

bool ClsStream::SetSourceStream(ClsStream& writer) {
    const MethodFrame call(*this, "SetSourceStream", kVersionOnly);
    pipe.readFrom(writer.pipe);
    return true;
}

bool ClsStream::SetSourceBytes(ByteView bytes) {
    const MethodFrame call(*this, "SetSourceBytes", kVersionOnly);
    pipe.setSourceBytes(DataBuffer(bytes));
    return true;
}

bool ClsStream::SetSourceString(std::string_view text, std::string_view charset) {
    MethodFrame call(*this, "SetSourceString", kVersionOnly);
    DataBuffer bytes;
    if (!convertText(text, _vnCharset(charset).getCodePage(), StringBom, bytes)) {
        call.log().LogData("charset", charset);
        return call.log().fail("Failed to convert the text to the charset.");
    }
    pipe.setSourceBytes(std::move(bytes));
    return true;
}

bool ClsStream::ReadBytes(DataBuffer& out) {
    TransferFrame call(*this, "ReadBytes");
    return call.finish(pipe.readForApi(out, call.log));
}

bool ClsStream::ReadBd(ClsBinData& binData) {
    TransferFrame call(*this, "ReadBd");
    DataBuffer bytes;
    const bool read = pipe.readForApi(bytes, call.log);
    const CritSecExitor lock(binData.objectLock());
    binData.data.append(bytes);
    return call.finish(read);
}

bool ClsStream::ReadBytesENC(std::string_view encoding, std::string& out) {
    TransferFrame call(*this, "ReadBytesENC");
    DataBuffer bytes;
    return call.finish(pipe.readForApi(bytes, call.log) &&
                       _clsEncode(encoding).encodeBinary(bytes, out, false, call.log));
}

bool ClsStream::readText(std::string& out, LogBase& log) {
    const int codePage = codePage_;
    const auto wholeCharacters = [codePage](ByteView bytes) { return wholeCharactersLength(codePage, bytes); };
    DataBuffer bytes;
    const bool read = pipe.readUsable(bytes, wholeCharacters, log);
    return (bytes.empty() || bytesToText(codePage, bytes, out, log)) && read;
}

bool ClsStream::ReadString(std::string& out) {
    TransferFrame call(*this, "ReadString");
    return call.finish(readText(out, call.log));
}

bool ClsStream::ReadSb(ClsStringBuilder& builder) {
    TransferFrame call(*this, "ReadSb");
    std::string text;
    const bool read = readText(text, call.log);
    const CritSecExitor lock(builder.objectLock());
    builder.text.appendUtf8(text);
    return call.finish(read);
}

bool ClsStream::ReadNBytes(uint32_t count, DataBuffer& out) {
    TransferFrame call(*this, "ReadNBytes");
    return call.finish(pipe.readExactly(count, out, call.log));
}

bool ClsStream::ReadNBytesENC(uint32_t count, std::string_view encoding, std::string& out) {
    TransferFrame call(*this, "ReadNBytesENC");
    DataBuffer bytes;
    const bool read = pipe.readExactly(count, bytes, call.log);
    return call.finish(_clsEncode(encoding).encodeBinary(bytes, out, false, call.log) && read);
}

bool ClsStream::readTextUntil(ByteView match, std::string& out, LogBase& log) {
    DataBuffer bytes;
    return pipe.readUntilMatch(match, bytes, log) && bytesToText(codePage_, bytes, out, log);
}

bool ClsStream::ReadToCRLF(std::string& out) {
    TransferFrame call(*this, "ReadToCRLF");
    return call.finish(readTextUntil(asBytes("\r\n"), out, call.log));
}

bool ClsStream::ReadUntilMatch(std::string_view match, std::string& out) {
    TransferFrame call(*this, "ReadUntilMatch");
    if (match.empty()) return call.log.fail("Match string is zero length.");
    DataBuffer matchBytes;
    getConvertedCp(match, codePage_, matchBytes);
    if (matchBytes.empty()) {
        call.log.LogData("charset", get_StringCharset());
        call.log.LogData("matchString", match);
        return call.log.fail("Match string is zero length after converting to charset.");
    }
    return call.finish(readTextUntil(matchBytes, out, call.log));
}

bool ClsStream::WriteBytes(ByteView bytes) {
    TransferFrame call(*this, "WriteBytes");
    return call.finish(pipe.writeForApi(bytes, call.log));
}

bool ClsStream::WriteBd(ClsBinData& binData) {
    TransferFrame call(*this, "WriteBd");
    const CritSecExitor lock(binData.objectLock());
    return call.finish(pipe.writeForApi(binData.data, call.log));
}

bool ClsStream::WriteByte(int value) {
    TransferFrame call(*this, "WriteByte");
    const auto byte = static_cast<uint8_t>(value);
    return call.finish(pipe.writeForApi({&byte, 1}, call.log));
}

bool ClsStream::WriteBytesENC(std::string_view encoded, std::string_view encoding) {
    TransferFrame call(*this, "WriteBytesENC");
    DataBuffer bytes;
    if (!_clsEncode(encoding).decodeToBinary(encoded, bytes, false, call.log)) {
        call.log.LogError("Decoding failed.");
        call.log.LogData("encoding", encoding);
        return false;
    }
    return call.finish(pipe.writeForApi(bytes, call.log));
}

bool ClsStream::writeText(std::string_view text, LogBase& log) {
    const int codePage = codePage_;
    if (codePage == kCodePageUtf8 && !StringBom) return pipe.writeForApi(asBytes(text), log);
    DataBuffer bytes;
    if (!convertText(text, codePage, StringBom, bytes)) {
        log.LogError("Failed to convert to StringCharset");
        log.LogData("StringCharset", get_StringCharset());
        return false;
    }
    return pipe.writeForApi(bytes, log);
}

bool ClsStream::WriteString(std::string_view text) {
    TransferFrame call(*this, "WriteString");
    return call.finish(writeText(text, call.log));
}

bool ClsStream::WriteSb(ClsStringBuilder& builder) {
    TransferFrame call(*this, "WriteSb");
    const CritSecExitor lock(builder.objectLock());
    return call.finish(writeText(builder.text.getUtf8(), call.log));
}

bool ClsStream::WriteClose() {
    TransferFrame call(*this, "WriteClose");
    return pipe.writeClose(call.log);
}

}  // namespace vantrel
