#pragma once

#include "crypto/hash/block_buffer.h"
#include "crypto/hash/hash_id.h"
#include "crypto/hash/poly1305_kernels.h"

namespace vantrel {

/// The Poly1305 authenticator (RFC 8439 section 2.5). A key must serve only one message.
class _vnPoly1305 {
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kTagSize = 16;
    using Key = std::span<const uint8_t, kKeySize>;

    static DigestValue computeMac(Key key, ByteView data);

    explicit _vnPoly1305(Key key, poly1305::Kernel kernel = poly1305::fastestKernel());
    _vnPoly1305(const _vnPoly1305&) = default;
    _vnPoly1305& operator=(const _vnPoly1305&) = default;
    ~_vnPoly1305() { wipeKey(); }

    void update(ByteView data);
    /// Feeds zeros up to a multiple of 16 bytes, as the AEAD construction does between its fields.
    void padToBlock();
    DigestValue finalize();

    /// Lets `absorb(accumulator, r)` take whole blocks itself, as code that interleaves the MAC with other work does.
    /// Gives false, and calls nothing, while part of a block is pending.
    template <class Absorb>
    bool absorbDirectly(Absorb absorb) {
        if (buffer_.pendingSize() != 0) return false;
        absorb(accumulator_, r_);
        return true;
    }

private:
    void absorb(const uint8_t* blocks, size_t count);
    void wipeKey();

    poly1305::Kernel kernel_;
    poly1305::Limbs r_;
    poly1305::Limbs accumulator_{};
    std::array<uint64_t, 2> s_;
    BlockBuffer<16> buffer_;
};

}  // namespace vantrel
