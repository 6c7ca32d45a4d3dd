// BinData: the byte container that scripts hand to other objects and get back from them.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

class ClsStringBuilder;

/// The type shows no log, so its methods open no frame.
class ClsBinData final : public ClsBase {
public:
    DataBuffer data;

    bool toText(std::string& out) override;
    int64_t get_NumBytes() const { return static_cast<int64_t>(data.size()); }

    bool Clear();
    bool SecureClear();
    bool LoadBinary(ByteView bytes);
    bool LoadEncoded(std::string_view text, std::string_view encoding);
    bool LoadFile(std::string_view path);
    bool WriteFile(std::string_view path) const;

    bool AppendBd(ClsBinData& other) { return AppendBinary(other.data); }
    bool AppendBinary(ByteView bytes);
    bool AppendBom(std::string_view charset);
    bool AppendByte(int value);
    bool AppendEncoded(std::string_view text, std::string_view encoding);
    bool AppendEncodedSb(ClsStringBuilder& sb, std::string_view encoding);
    bool AppendInt2(int value, bool littleEndian);
    bool AppendInt4(int value, bool littleEndian);
    bool AppendPadded(std::string_view text, std::string_view charset, bool padWithSpace, int fieldLength);
    bool AppendSb(ClsStringBuilder& sb, std::string_view charset);
    bool AppendString(std::string_view text, std::string_view charset);

    ByteView GetBinary() const { return data; }
    bool GetBinaryChunk(int offset, int count, DataBuffer& out) const;
    bool GetEncoded(std::string_view encoding, std::string& out) const;
    bool GetEncodedChunk(int offset, int count, std::string_view encoding, std::string& out) const;
    bool GetEncodedSb(std::string_view encoding, ClsStringBuilder& sb) const;
    bool GetString(std::string_view charset, std::string& out) const;
    bool GetTextChunk(int offset, int count, std::string_view charset, std::string& out) const;
    int GetInt2(int index, bool littleEndian) const { return static_cast<int16_t>(GetUInt2(index, littleEndian)); }
    int GetInt4(int index, bool littleEndian) const { return static_cast<int32_t>(GetUInt4(index, littleEndian)); }
    uint32_t GetUInt2(int index, bool littleEndian) const;
    uint32_t GetUInt4(int index, bool littleEndian) const;

    bool ContentsEqual(ClsBinData& other) const { return data == other.data; }
    int FindString(std::string_view text, int startIndex, std::string_view charset) const;
    void RemoveByteVal(int value);
    bool RemoveChunk(int offset, int count);

private:
    /// Up to `count` bytes; a negative count means all that there are. Nothing when `offset` is outside the data.
    std::optional<ByteView> chunk(int offset, int count) const;
};

}  // namespace vantrel
