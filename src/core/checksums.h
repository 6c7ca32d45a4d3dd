#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace vantrel {

/// Continues a CRC-32 (the checksum of ZIP and gzip). Start from 0.
uint32_t crc32Update(uint32_t crc, ByteView data);

/// Continues an Adler-32 (RFC 1950). Start from 1.
uint32_t adler32Update(uint32_t adler, ByteView data);

/// A running CRC-32.
class ZipCRC {
public:
    static uint32_t crc32Bytes(ByteView data) { return crc32Update(0, data); }

    void beginStream() { crc_ = 0; }
    void moreData(ByteView data) { crc_ = crc32Update(crc_, data); }
    /// The CRC of the data so far; more may follow.
    uint32_t getFinalCrc() const { return crc_; }

private:
    uint32_t crc_ = 0;
};

}  // namespace vantrel
