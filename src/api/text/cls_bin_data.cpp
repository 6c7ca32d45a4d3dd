#include "api/text/cls_bin_data.h"

#include <algorithm>

#include "api/text/cls_string_builder.h"
#include "core/base64.h"
#include "core/byte_reader.h"
#include "core/file_io.h"
#include "platform/entropy.h"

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
    secureWipe(data.data(), data.capacity());
    return Clear();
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
    const uint8_t* end = std::remove(data.begin(), data.end(), static_cast<uint8_t>(value));
    data.truncate(static_cast<size_t>(end - data.begin()));
}

bool ClsBinData::RemoveChunk(int offset, int count) {
    if (offset < 0) return false;
    if (count > 0) data.removeChunk(static_cast<size_t>(offset), static_cast<size_t>(count));
    return true;
}

std::optional<ByteView> ClsBinData::chunk(int offset, int count) const {
    if (offset < 0 || offset >= std::ssize(data)) return std::nullopt;
    const ByteView rest = data.view().subspan(static_cast<size_t>(offset));
    return rest.first(std::min(rest.size(), static_cast<size_t>(count)));
}

}  // namespace vantrel
