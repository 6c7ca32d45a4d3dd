#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType binDataType = type<ClsBinData>("BinData", "A growable array of bytes.", {}, {
    property<&ClsBinData::get_NumBytes>("NumBytes", "The number of bytes."),
    action<&ClsBinData::Clear>("Clear()", "Removes all bytes."),
    action<&ClsBinData::SecureClear>("SecureClear()", "Overwrites the bytes with zeros and removes them."),
    action<&ClsBinData::LoadBinary>("LoadBinary(data)", "Replaces the bytes."),
    action<&ClsBinData::LoadEncoded>("LoadEncoded(text, encoding)", "Replaces the bytes by those of an encoded text, such as base64 or hex."),
    action<&ClsBinData::LoadFile>("LoadFile(path)", "Replaces the bytes by those of a file."),
    action<&ClsBinData::WriteFile>("WriteFile(path)", "Creates or replaces a file with the bytes."),

    action<&ClsBinData::AppendBd>("AppendBd(other)", "Appends the bytes of another BinData."),
    action<&ClsBinData::AppendBinary>("AppendBinary(data)", "Appends bytes."),
    action<&ClsBinData::AppendBom>("AppendBom(charset)", "Appends the byte-order mark of UTF-8 or UTF-16; other charsets add nothing."),
    action<&ClsBinData::AppendByte>("AppendByte(value)", "Appends one byte; a value outside 0 to 255 appends 255."),
    action<&ClsBinData::AppendEncoded>("AppendEncoded(text, encoding)", "Appends the bytes of an encoded text."),
    action<&ClsBinData::AppendEncodedSb>("AppendEncodedSb(sb, encoding)", "Appends the bytes of the encoded text in a StringBuilder."),
    action<&ClsBinData::AppendInt2>("AppendInt2(value, littleEndian)", "Appends a 16-bit integer."),
    action<&ClsBinData::AppendInt4>("AppendInt4(value, littleEndian)", "Appends a 32-bit integer."),
    action<&ClsBinData::AppendPadded>("AppendPadded(text, charset, padWithSpace, fieldLength)", "Appends a text, filled up to a length with spaces or zeros."),
    action<&ClsBinData::AppendSb>("AppendSb(sb, charset)", "Appends the text of a StringBuilder in a charset."),
    action<&ClsBinData::AppendString>("AppendString(text, charset)", "Appends a text in a charset."),

    action<&ClsBinData::GetBinary>("GetBinary()", "A copy of the bytes."),
    action<&ClsBinData::GetBinaryChunk>("GetBinaryChunk(offset, count)", "A copy of some of the bytes."),
    action<&ClsBinData::GetEncoded>("GetEncoded(encoding)", "The bytes as an encoded text."),
    action<&ClsBinData::GetEncodedChunk>("GetEncodedChunk(offset, count, encoding)", "Some of the bytes as an encoded text."),
    action<&ClsBinData::GetEncodedSb>("GetEncodedSb(encoding, sb)", "Appends the encoded bytes to a StringBuilder; json and declist replace its text."),
    action<&ClsBinData::GetString>("GetString(charset)", "The bytes read as text."),
    action<&ClsBinData::GetTextChunk>("GetTextChunk(offset, count, charset)", "Some of the bytes read as text."),
    query<&ClsBinData::GetInt2>("GetInt2(index, littleEndian)", "The signed 16-bit integer at an index, or 0."),
    query<&ClsBinData::GetInt4>("GetInt4(index, littleEndian)", "The signed 32-bit integer at an index, or 0."),
    query<&ClsBinData::GetUInt2>("GetUInt2(index, littleEndian)", "The unsigned 16-bit integer at an index, or 0."),
    query<&ClsBinData::GetUInt4>("GetUInt4(index, littleEndian)", "The unsigned 32-bit integer at an index, or 0."),

    query<&ClsBinData::ContentsEqual>("ContentsEqual(other)", "Whether both hold the same bytes."),
    query<&ClsBinData::FindString>("FindString(text, startIndex, charset)", "The index of a text's bytes, or -1."),
    query<&ClsBinData::RemoveByteVal>("RemoveByteVal(value)", "Removes every byte of this value."),
    query<&ClsBinData::RemoveChunk>("RemoveChunk(offset, count)", "Removes a range of bytes."),
});

}  // namespace vantrel
