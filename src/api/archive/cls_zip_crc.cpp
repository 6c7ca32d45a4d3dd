#include "api/archive/cls_zip_crc.h"

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/hex.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/io/source_reading.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

std::optional<uint32_t> fileCRC(std::string_view path, ProgressMonitor& progress, LogBase& log) {
    const std::optional<uint64_t> size = FileSys::getFileSize64(path, log);
    if (!size) return std::nullopt;
    LogContextExitor context(log, "fileCRC");
    progress.progressReset(static_cast<int64_t>(*size), log);
    _vnFileDataSource file;
    file.countProgress(&progress);
    return file.openDataSourceFile(path, log) ? computeCrc32(file, log) : std::nullopt;
}

}  // namespace

uint32_t ClsZipCrc::CalculateCrc(ByteView bytes) {
    MethodFrame call(*this, "CalculateCrc");
    call.log().LogDataLong("szInput", bytes.size());
    return ZipCRC::crc32Bytes(bytes);
}

uint32_t ClsZipCrc::CrcBd(ClsBinData& binData) {
    MethodFrame call(*this, "CrcBd");
    return ZipCRC::crc32Bytes(binData.data);
}

uint32_t ClsZipCrc::CrcSb(ClsStringBuilder& builder, Text charset) {
    MethodFrame call(*this, "CrcSb");
    return ZipCRC::crc32Bytes(textToCharset(builder.text, charset));
}

uint32_t ClsZipCrc::CrcString(Text text, Text charset) {
    MethodFrame call(*this, "CrcString");
    const uint32_t crc = ZipCRC::crc32Bytes(textToCharset(text, charset));
    if (call.log().verbose()) call.log().LogDataLong("crc", crc);
    return crc;
}

uint32_t ClsZipCrc::FileCrc(Text path) {
    MethodFrame call(*this, "FileCrc");
    const std::optional<uint32_t> crc = fileCRC(path, call.progress(), call.log());
    call.finish(crc.has_value());
    return crc.value_or(0);
}

std::string ClsZipCrc::ToHex(uint32_t crc) const {
    DataBuffer bytes;
    bytes.appendUint32_be(crc);
    return toHex(bytes);
}

}  // namespace vantrel
