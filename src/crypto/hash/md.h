// MD2, MD4 and MD5. Like every digest class, each is a copyable value that serves one message: any number of
// update calls, then one finalize.
#pragma once

#include "crypto/hash/block_buffer.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

/// RFC 1319.
class _vnMd2 {
public:
    void update(ByteView data);
    DigestValue finalize();

private:
    void compress(const uint8_t* blocks, size_t count);
    void transform(const uint8_t* block);

    std::array<uint8_t, 48> state_{};
    std::array<uint8_t, 16> checksum_{};
    BlockBuffer<16> buffer_;
};

/// The frame that MD4, MD5 and RIPEMD share: little-endian words, 64-byte blocks, the bit count at the end.
class LittleEndianDigest {
public:
    using State = std::array<uint32_t, 10>;

    void update(ByteView data);
    DigestValue finalize();

protected:
    using Compress = void (*)(State& state, const uint32_t* words);

    LittleEndianDigest(Compress compress, size_t stateWords);

private:
    void compressBlocks(const uint8_t* blocks, size_t count);

    Compress compress_;
    size_t stateWords_;
    State state_{};
    BlockBuffer<64> buffer_;
};

/// RFC 1320.
class _vnMd4 : public LittleEndianDigest {
public:
    _vnMd4();

    /// The digest of the text's UTF-16LE form: the NTLM password hash.
    static DigestValue digestXsUtf16(std::u16string_view text);
};

/// RFC 1321.
class _vnMd5 : public LittleEndianDigest {
public:
    _vnMd5();
};

}  // namespace vantrel
