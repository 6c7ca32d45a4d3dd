/*
 * Provides SHA-1, SHA-2 and SHA-3 as buffered digests over kernels picked at run time. Each update
 * hands whole blocks to the last kernel in its list, looked up once and kept in a function-local
 * static. Finalize pads through the same buffer, then writes the state out, big-endian for SHA-1
 * and SHA-2 and little-endian for SHA-3. It changes the state, so an object serves one message.
 */
#include "crypto/hash/sha.h"

#include "crypto/hash/constants.h"
#include "crypto/hash/sha_kernels.h"

namespace vantrel {
namespace {

void sha1Compress(uint32_t* state, const uint8_t* blocks, size_t count) {
    static const sha::Kernel32 kernel = sha::sha1Kernels().back();
    kernel(state, blocks, count);
}

void keccakAbsorb(uint64_t* lanes, size_t rate, const uint8_t* blocks, size_t count) {
    static const sha::KeccakKernel keccakF1600 = sha::keccakKernels().back();
    for (; count > 0; --count, blocks += rate) {
        // Input touches just the first rate / 8 lanes; the remaining capacity changes only through
        // the permutation.
        for (size_t i = 0; i < rate / 8; ++i) lanes[i] ^= loadLe64(blocks + 8 * i);
        keccakF1600(lanes);
    }
}

}  // namespace

void _vnSha1::update(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) { sha1Compress(state_.data(), blocks, count); });
}

DigestValue _vnSha1::finalize() {
    uint8_t bitCount[8];
    storeBe64(bitCount, buffer_.totalSize() * 8);
    buffer_.finish(0x80, bitCount,
                   [this](const uint8_t* blocks, size_t count) { sha1Compress(state_.data(), blocks, count); });
    DigestValue digest(20);
    for (size_t i = 0; i < state_.size(); ++i) storeBe32(digest.data() + 4 * i, state_[i]);
    return digest;
}

DigestValue _vnSha1::finalizeFolded() {
    // Called for its effect on state_, which holds the final words afterwards; the returned digest
    // is not needed.
    finalize();
    DigestValue folded(8);
    storeLe32(folded.data(), state_[0] ^ state_[2] ^ state_[4]);
    storeLe32(folded.data() + 4, state_[1] ^ state_[3]);
    return folded;
}

_vnSha2::_vnSha2(int bits) : bits_(bits), buffer_(hasWideWords() ? 128 : 64) {
    for (size_t i = 0; i < 8; ++i) {
        // SHA-256 starts from the high halves of the first eight roots, SHA-224 from the low
        // halves of the second eight. Both word sizes are filled, and hasWideWords decides which
        // state is used.
        state32_[i] = static_cast<uint32_t>(bits == 224 ? kPrimeSquareRoots[8 + i] : kPrimeSquareRoots[i] >> 32);
        state64_[i] = kPrimeSquareRoots[bits == 384 ? 8 + i : i];
    }
}

void _vnSha2::compress(const uint8_t* blocks, size_t count) {
    static const sha::Kernel32 sha256 = sha::sha256Kernels().back();
    static const sha::Kernel64 sha512 = sha::sha512Kernels().back();
    if (hasWideWords())
        sha512(state64_.data(), blocks, count);
    else
        sha256(state32_.data(), blocks, count);
}

void _vnSha2::update(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) { compress(blocks, count); });
}

DigestValue _vnSha2::finalize() {
    uint8_t bitCount[16] = {};
    // The wide variants have a 128-bit length field. Its upper half stays zero because the count
    // is kept in 64 bits, and the narrow variants take just the last eight bytes.
    storeBe64(bitCount + 8, buffer_.totalSize() * 8);
    buffer_.finish(0x80, ByteView(bitCount).last(hasWideWords() ? 16 : 8),
                   [this](const uint8_t* blocks, size_t count) { compress(blocks, count); });
    DigestValue digest(bits_ / 8);
    if (hasWideWords()) {
        for (size_t i = 0; i < digest.size() / 8; ++i) storeBe64(digest.data() + 8 * i, state64_[i]);
    } else {
        for (size_t i = 0; i < state32_.size(); ++i) storeBe32(digest.data() + 4 * i, state32_[i]);
    }
    return digest;
}

// The rate is the 200-byte state less twice the digest, so 136 bytes for SHA3-256.
_vnSha3::_vnSha3(int bits) : digestSize_(bits / 8), buffer_(kStateSize - 2 * digestSize_) {}

void _vnSha3::update(ByteView data) {
    buffer_.update(data, [this](const uint8_t* blocks, size_t count) {
        keccakAbsorb(lanes_.data(), buffer_.blockSize(), blocks, count);
    });
}

DigestValue _vnSha3::finalize() {
    constexpr uint8_t kDomainMarker = 0x06;
    const size_t rate = buffer_.blockSize();
    // Absorbing is an xor, so this bit can go into the state ahead of the last block, but it must
    // be there before finish runs the permutation. If the marker falls on the block's last byte,
    // the two combine to 0x86.
    lanes_[rate / 8 - 1] ^= uint64_t{1} << 63;  // the closing bit of the padding
    buffer_.finish(kDomainMarker, {},
                   [&](const uint8_t* blocks, size_t count) { keccakAbsorb(lanes_.data(), rate, blocks, count); });
    DigestValue digest(digestSize_);
    for (size_t i = 0; 8 * i < digestSize_; ++i) storeLe64(digest.data() + 8 * i, lanes_[i]);
    return digest;
}

}  // namespace vantrel
