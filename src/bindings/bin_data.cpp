#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType binDataType = type<ClsBinData>("BinData", "A growable array of bytes.", {}, {
    property<&ClsBinData::get_NumBytes>("NumBytes", "The number of bytes."),
    action<&ClsBinData::Clear>("Clear()", "Removes all bytes."),
    action<&ClsBinData::SecureClear>("SecureClear()", "Overwrites the bytes with zeros and removes them."),
    action<&ClsBinData::LoadBinary>("LoadBinary(data)", "Replaces the bytes."),
    action<&ClsBinData::LoadFile>("LoadFile(path)", "Replaces the bytes by those of a file."),
    action<&ClsBinData::WriteFile>("WriteFile(path)", "Creates or replaces a file with the bytes."),

    action<&ClsBinData::AppendBd>("AppendBd(other)", "Appends the bytes of another BinData."),
    action<&ClsBinData::AppendBinary>("AppendBinary(data)", "Appends bytes."),
    action<&ClsBinData::AppendByte>("AppendByte(value)", "Appends one byte; a value outside 0 to 255 appends 255."),
    action<&ClsBinData::AppendInt2>("AppendInt2(value, littleEndian)", "Appends a 16-bit integer."),
    action<&ClsBinData::AppendInt4>("AppendInt4(value, littleEndian)", "Appends a 32-bit integer."),

    action<&ClsBinData::GetBinary>("GetBinary()", "A copy of the bytes."),
    action<&ClsBinData::GetBinaryChunk>("GetBinaryChunk(offset, count)", "A copy of some of the bytes."),
    query<&ClsBinData::GetInt2>("GetInt2(index, littleEndian)", "The signed 16-bit integer at an index, or 0."),
    query<&ClsBinData::GetInt4>("GetInt4(index, littleEndian)", "The signed 32-bit integer at an index, or 0."),
    query<&ClsBinData::GetUInt2>("GetUInt2(index, littleEndian)", "The unsigned 16-bit integer at an index, or 0."),
    query<&ClsBinData::GetUInt4>("GetUInt4(index, littleEndian)", "The unsigned 32-bit integer at an index, or 0."),

    query<&ClsBinData::ContentsEqual>("ContentsEqual(other)", "Whether both hold the same bytes."),
    query<&ClsBinData::RemoveByteVal>("RemoveByteVal(value)", "Removes every byte of this value."),
    query<&ClsBinData::RemoveChunk>("RemoveChunk(offset, count)", "Removes a range of bytes."),
});

}  // namespace vantrel
