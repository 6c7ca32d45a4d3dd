#include "api/text/cls_bin_data.h"

#include <algorithm>

#include "api/text/cls_string_builder.h"
#include "core/base64.h"
#include "core/byte_edit.h"
#include "core/byte_reader.h"
#include "core/file_io.h"
#include "text/charset/cls_encode.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

bool ClsBinData::toText(std::string& out) {
    out = toBase64(data);
    return true;
}

bool ClsBinData::Clear() {
    data.clear();
    return true;
}

bool ClsBinData::SecureClear() {
    data.secureClear();
    return true;
}

bool ClsBinData::LoadBinary(ByteView bytes) {
    data.assign(bytes);
    return true;
}

bool ClsBinData::LoadFile(std::string_view path) {
    LogNull quiet;
    return loadFileUtf8(path, data, quiet);
}

bool ClsBinData::WriteFile(std::string_view path) const {
    LogNull quiet;
    return writeFileUtf8(path, data, quiet);
}

bool ClsBinData::AppendBinary(ByteView bytes) {
    data.append(bytes);
    return true;
}

bool ClsBinData::AppendByte(int value) {
    data.appendChar(std::in_range<uint8_t>(value) ? static_cast<uint8_t>(value) : UINT8_MAX);
    return true;
}

bool ClsBinData::AppendInt2(int value, bool littleEndian) {
    const auto word = static_cast<uint16_t>(value);
    littleEndian ? data.appendUint16_le(word) : data.appendUint16_be(word);
    return true;
}

bool ClsBinData::AppendInt4(int value, bool littleEndian) {
    const auto word = static_cast<uint32_t>(value);
    littleEndian ? data.appendUint32_le(word) : data.appendUint32_be(word);
    return true;
}

bool ClsBinData::GetBinaryChunk(int offset, int count, DataBuffer& out) const {
    const auto bytes = chunk(offset, count);
    if (bytes) out.assign(*bytes);
    return bytes.has_value();
}

uint32_t ClsBinData::GetUInt2(int index, bool littleEndian) const {
    ByteReader in(chunk(index, 2).value_or(ByteView()));
    return littleEndian ? in.u16le() : in.u16();
}

uint32_t ClsBinData::GetUInt4(int index, bool littleEndian) const {
    ByteReader in(chunk(index, 4).value_or(ByteView()));
    return littleEndian ? in.u32le() : in.u32();
}

void ClsBinData::RemoveByteVal(int value) {
    removeByteOccurances(data, static_cast<uint8_t>(value));
}

bool ClsBinData::RemoveChunk(int offset, int count) {
    if (offset < 0) return false;
    if (count > 0) data.removeChunk(static_cast<size_t>(offset), static_cast<size_t>(count));
    return true;
}

bool ClsBinData::LoadEncoded(std::string_view text, std::string_view encoding) {
    return Clear() && AppendEncoded(text, encoding);
}

bool ClsBinData::AppendEncoded(std::string_view text, std::string_view encoding) {
    LogNull quiet;
    return _clsEncode(encoding).decodeToBinary(text, data, true, quiet);
}

bool ClsBinData::AppendEncodedSb(ClsStringBuilder& sb, std::string_view encoding) {
    return AppendEncoded(sb.text, encoding);
}

bool ClsBinData::AppendString(std::string_view text, std::string_view charset) {
    _vnCharset target;
    return target.setByName(charset) && getConvertedCp(text, target.getCodePage(), data);
}

bool ClsBinData::AppendSb(ClsStringBuilder& sb, std::string_view charset) {
    return AppendString(sb.text, charset);
}

bool ClsBinData::AppendBom(std::string_view charset) {
    _vnCharset target;
    if (!target.setByName(charset)) return false;
    const int codePage = target.getCodePage() == 0 ? kCodePageUtf8 : target.getCodePage();
    if (!isUtf32(codePage)) data.append(byteOrderMark(codePage));
    return true;
}

bool ClsBinData::AppendPadded(std::string_view text, std::string_view charset, bool padWithSpace, int fieldLength) {
    _vnCharset target;
    DataBuffer field;
    if (fieldLength <= 0 || !target.setByName(charset) || !getConvertedCp(text, target.getCodePage(), field))
        return false;
    if (std::ssize(field) > fieldLength) return false;
    field.appendCharN(padWithSpace ? ' ' : '\0', static_cast<size_t>(fieldLength) - field.size());
    return AppendBinary(field);
}

bool ClsBinData::GetEncoded(std::string_view encoding, std::string& out) const {
    LogNull quiet;
    return _clsEncode(encoding).encodeBinary(data, out, true, quiet);
}

bool ClsBinData::GetEncodedChunk(int offset, int count, std::string_view encoding, std::string& out) const {
    const auto bytes = chunk(offset, count);
    return bytes && encodeBytesByName(encoding, *bytes, out);
}

bool ClsBinData::GetEncodedSb(std::string_view encoding, ClsStringBuilder& sb) const {
    return GetEncoded(encoding, sb.text.getUtf8Sb_rw());
}

bool ClsBinData::GetString(std::string_view charset, std::string& out) const {
    return appendFromEncoding(out, data, charset);
}

bool ClsBinData::GetTextChunk(int offset, int count, std::string_view charset, std::string& out) const {
    const auto bytes = chunk(offset, count);
    return bytes && std::ssize(*bytes) == count && appendFromEncoding(out, *bytes, charset);
}

int ClsBinData::FindString(std::string_view text, int startIndex, std::string_view charset) const {
    DataBuffer wanted;
    for (const std::string_view name : {charset, std::string_view("ansi"), std::string_view("utf-8")}) {
        wanted.clear();
        if (getConvertedName(text, name, false, wanted)) break;
    }
    const size_t index = data.text().find(wanted.text(), static_cast<size_t>(std::max(startIndex, 0)));
    return index == std::string_view::npos ? -1 : static_cast<int>(index);
}

std::optional<ByteView> ClsBinData::chunk(int offset, int count) const {
    if (offset < 0 || offset >= std::ssize(data)) return std::nullopt;
    const ByteView rest = data.view().subspan(static_cast<size_t>(offset));
    return rest.first(std::min(rest.size(), static_cast<size_t>(count)));
}

}  // namespace vantrel
