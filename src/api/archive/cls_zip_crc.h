// ZipCrc: the CRC-32 that ZIP archives record.
#pragma once

#include "core/checksums.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsBinData;
class ClsStringBuilder;

class ClsZipCrc final : public ClsBase {
public:
    using Text = std::string_view;

    uint32_t CalculateCrc(ByteView bytes);
    uint32_t CrcBd(ClsBinData& binData);
    uint32_t CrcSb(ClsStringBuilder& builder, Text charset);
    uint32_t CrcString(Text text, Text charset);
    /// 0 for a file that cannot be read.
    uint32_t FileCrc(Text path);

    void BeginStream() { running_.beginStream(); }
    void MoreData(ByteView bytes) { running_.moreData(bytes); }
    uint32_t EndStream() const { return running_.getFinalCrc(); }

    std::string ToHex(uint32_t crc) const;

private:
    ZipCRC running_;
};

}  // namespace vantrel
