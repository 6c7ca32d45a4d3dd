#pragma once

#include "core/locked_string.h"
#include "frame/cls_base.h"
#include "fs/stream/stream_pipe.h"

namespace vantrel {

class ClsBinData;
class ClsStringBuilder;

/// A byte pipe from a source (a file, memory, another stream) to a sink (a file, another stream).
///
/// The reads, the writes and the properties do without the object's lock, so that they work while another thread is
/// inside RunStream or inside a method that was given this stream. Such methods reach the bytes through the adapters
/// of fs/stream/stream_adapters.h, made over `pipe`.
class ClsStream final : public ClsBase {
public:
    ClsStream() { put_StringCharset("utf-8"); }

    StreamPipe pipe;
    std::atomic<bool> StringBom = false;
    std::atomic<int> WriteTimeoutMs = StreamPipe::kDefaultTimeoutMs;  ///< kept for the application; nothing waits on it

    bool get_CanRead() const { return true; }
    bool get_CanWrite() const { return true; }
    bool get_DataAvailable() const { return pipe.dataAvailable(); }
    bool get_EndOfStream() const { return pipe.endOfStream(); }
    bool get_IsWriteClosed() const { return pipe.isWriteClosed(); }
    int64_t get_Length() { return pipe.getSourceLength(); }
    void put_Length(int64_t length) { pipe.declaredLength = length < 0 ? -1 : length; }
    int get_Length32();
    void put_Length32(int length) { put_Length(length); }
    int get_ReadFailReason() const { return static_cast<int>(pipe.readFailReason.load()); }
    int get_WriteFailReason() const { return static_cast<int>(pipe.writeFailReason.load()); }
    std::string get_SinkFile() const { return pipe.sink.filePath(); }
    void put_SinkFile(std::string_view path) { pipe.sink.setFilePath(path); }
    std::string get_SourceFile() const { return pipe.source.filePath(); }
    void put_SourceFile(std::string_view path) { pipe.source.setFilePath(path); }
    int get_SourceFilePart() const { return pipe.source.part; }
    void put_SourceFilePart(int index);
    int get_SourceFilePartSize() const { return pipe.source.partSize; }
    void put_SourceFilePartSize(int size);
    std::string get_StringCharset() const { return charsetName_.getString(); }
    void put_StringCharset(std::string_view name);

    void Reset();
    bool RunStream();
    bool SetSinkStream(ClsStream& reader);
    bool SetSourceStream(ClsStream& writer);
    bool SetSourceBytes(ByteView bytes);
    bool SetSourceString(std::string_view text, std::string_view charset);

    bool ReadBytes(DataBuffer& out);
    bool ReadBd(ClsBinData& binData);
    bool ReadBytesENC(std::string_view encoding, std::string& out);
    bool ReadString(std::string& out);
    bool ReadSb(ClsStringBuilder& builder);
    bool ReadNBytes(uint32_t count, DataBuffer& out);
    bool ReadNBytesENC(uint32_t count, std::string_view encoding, std::string& out);
    bool ReadToCRLF(std::string& out);
    bool ReadUntilMatch(std::string_view match, std::string& out);

    bool WriteBytes(ByteView bytes);
    bool WriteBd(ClsBinData& binData);
    bool WriteByte(int value);
    bool WriteBytesENC(std::string_view encoded, std::string_view encoding);
    bool WriteString(std::string_view text);
    bool WriteSb(ClsStringBuilder& builder);
    bool WriteClose();

private:
    bool readText(std::string& out, LogBase& log);
    bool readTextUntil(ByteView match, std::string& out, LogBase& log);
    bool writeText(std::string_view text, LogBase& log);

    _tsStringBuffer charsetName_;
    std::atomic<int> codePage_ = 0;
};

}  // namespace vantrel
