/*
 * Computes BLAKE2b over data that arrives in pieces: init, then update as often as needed, then
 * finalize. update gathers bytes in block_ and passes full blocks to compress, which folds them
 * into state_ and counts them in total_. A full block waits until more data comes, since the last
 * block must be compressed with its own flag. finalize leaves the state spent, so another message
 * needs init first.
 */
#include "crypto/hash/blake2b.h"

#include <bit>

#include "crypto/hash/constants.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

constexpr uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

[[gnu::always_inline]] inline void mix(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d, uint64_t first,
                                       uint64_t second) {
    a += b + first;
    d = std::rotr(d ^ a, 32);
    c += d;
    b = std::rotr(b ^ c, 24);
    a += b + second;
    d = std::rotr(d ^ a, 16);
    c += d;
    b = std::rotr(b ^ c, 63);
}

}  // namespace

std::optional<DigestValue> _vnBlake2b::blake2bBytes(ByteView data, ByteView key, size_t digestSize) {
    _vnBlake2b blake;
    if (!blake.init(digestSize, key)) return std::nullopt;
    blake.update(data);
    return blake.finalize();
}

_vnBlake2b::~_vnBlake2b() {
    secureWipe(state_.data(), sizeof state_);
    secureWipe(block_.data(), sizeof block_);
}

bool _vnBlake2b::init(size_t digestSize, ByteView key) {
    constexpr uint64_t kSequentialMode = 0x01010000;
    if (digestSize == 0 || digestSize > kMaxDigestSize || key.size() > kMaxDigestSize) return false;
    std::copy_n(kPrimeSquareRoots.begin(), state_.size(), state_.begin());
    // Puts the digest size in the lowest byte and the key size in the next: an unkeyed 64-byte
    // digest gives 0x01010040.
    state_[0] ^= kSequentialMode ^ (key.size() << 8) ^ digestSize;
    block_.fill(0);
    std::copy(key.begin(), key.end(), block_.begin());
    // A key, padded with zeros, counts as a full first block; with no data after it, finalize
    // compresses it as the last.
    pending_ = key.empty() ? 0 : kBlockSize;
    total_ = 0;
    digestSize_ = digestSize;
    return true;
}

void _vnBlake2b::compress(const uint8_t* block, size_t messageBytes, bool last) {
    total_ += messageBytes;
    uint64_t v[16];
    std::copy(state_.begin(), state_.end(), v);
    std::copy_n(kPrimeSquareRoots.begin(), 8, v + 8);
    v[12] ^= total_;
    if (last) v[14] = ~v[14];
#pragma GCC unroll 12
    for (int round = 0; round < 12; ++round) {
        // Rounds 10 and 11 use the first two rows again.
        const uint8_t* sigma = kSigma[round % 10];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int slant = i / 4;  // four columns, then four diagonals
            // For i = 4 this takes words 0, 5, 10 and 15.
            mix(v[i % 4], v[4 + (i + slant) % 4], v[8 + (i + 2 * slant) % 4], v[12 + (i + 3 * slant) % 4],
                loadLe64(block + 8 * sigma[2 * i]), loadLe64(block + 8 * sigma[2 * i + 1]));
        }
    }
    for (size_t i = 0; i < 8; ++i) state_[i] ^= v[i] ^ v[i + 8];
}

void _vnBlake2b::update(ByteView data) {
    while (!data.empty()) {
        if (pending_ == kBlockSize) {
            compress(block_.data(), kBlockSize, false);
            pending_ = 0;
        }
        // Strictly greater, so the last 128 bytes stay buffered: 256 bytes compress one block here
        // and keep one pending.
        for (; pending_ == 0 && data.size() > kBlockSize; data = data.subspan(kBlockSize)) {
            compress(data.data(), kBlockSize, false);
        }
        const size_t count = std::min(data.size(), kBlockSize - pending_);
        std::copy_n(data.begin(), count, block_.begin() + pending_);
        pending_ += count;
        data = data.subspan(count);
    }
}

DigestValue _vnBlake2b::finalize() {
    std::fill(block_.begin() + pending_, block_.end(), 0);
    // Only the pending bytes are counted, not the zeros added above.
    compress(block_.data(), pending_, true);
    DigestValue digest(digestSize_);
    // Whole words are stored, so a 20-byte digest writes 24 bytes and needs that much room in
    // DigestValue.
    for (size_t i = 0; 8 * i < digestSize_; ++i) storeLe64(digest.data() + 8 * i, state_[i]);
    return digest;
}

}  // namespace vantrel
