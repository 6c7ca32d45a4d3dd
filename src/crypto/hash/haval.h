#pragma once

#include "crypto/hash/block_buffer.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

/// HAVAL, version 1.
class Haval2 {
public:
    /// The length is rounded down to 128, 160, 192, 224 or 256 bits; the passes are kept between 3 and 5.
    explicit Haval2(int numBits = 256, int passes = 3);

    int getNumBits() const { return numBits_; }
    void update(ByteView data);
    DigestValue finalize();

private:
    void compress(const uint8_t* blocks, size_t count);
    void tailor();

    int numBits_;
    int passes_;
    std::array<uint32_t, 8> fingerprint_{};
    BlockBuffer<128> buffer_;
};

}  // namespace vantrel
