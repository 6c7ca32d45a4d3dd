// Writes one gzip member: header, deflate data, CRC-32 and size.
#pragma once

#include "compress/deflate/deflate_state.h"
#include "compress/gzip/gzip_header.h"

namespace vantrel {

class GzipEncoder final : public StreamCodec {
public:
    explicit GzipEncoder(int level = kDefaultDeflateLevel, GzipHeader header = {});

    bool write(ByteView input, _vnOutput& output, LogBase& log) override;
    bool finish(_vnOutput& output, LogBase& log) override;
    void logReadFailure(bool firstRead, LogBase& log) const override;

private:
    bool writeHeaderOnce(_vnOutput& output, LogBase& log);

    GzipHeader header_;
    DeflateState deflater_;
    bool started_ = false;
    bool ended_ = false;
    uint32_t crc_ = 0;
    uint32_t size_ = 0;  // modulo 2^32, as the trailer has it
};

}  // namespace vantrel
