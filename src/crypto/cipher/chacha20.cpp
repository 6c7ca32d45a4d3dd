/*
 * Makes the ChaCha20 key stream for several blocks at once and XORs it into the data. The
 * constructor lays out the 16-word state; a kernel then broadcasts it over the lanes, gives each
 * lane its own counter, runs the rounds and reorders the words into byte order. The state changes
 * only in its counter, which moves on after each stride, so successive calls continue the stream.
 * One template serves the three vector widths here, and the kernel list offers those that the CPU
 * can run.
 */
#include "crypto/cipher/chacha20.h"

#include <utility>

#include "crypto/cipher/block_cipher.h"
#include "crypto/cipher/chacha20_poly1305_kernels.h"
#include "platform/cpu_features.h"

namespace vantrel {
namespace {

constexpr size_t kCounterWord = 12;

// The code is written once over vectors that hold the same word of 4, 8 or 16 consecutive blocks.
using Lanes4 [[gnu::vector_size(16)]] = uint32_t;
using Lanes8 [[gnu::vector_size(32)]] = uint32_t;
using Lanes16 [[gnu::vector_size(64)]] = uint32_t;

template <int kShift, class Lanes>
[[gnu::always_inline]] inline void addXorRotate(Lanes& sum, const Lanes& addend, Lanes& rotated) {
    sum += addend;
    rotated ^= sum;
    rotated = rotated << kShift | rotated >> (32 - kShift);
}

template <class Lanes>
[[gnu::always_inline]] inline void doubleRound(Lanes (&x)[16]) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        // With slant 1 the rows shift by 0, 1, 2 and 3 places: i = 4 takes words 0, 5, 10 and 15,
        // the first diagonal.
        const int slant = i / 4;  // four columns, then four diagonals
        Lanes& a = x[i % 4];
        Lanes& b = x[4 + (i + slant) % 4];
        Lanes& c = x[8 + (i + 2 * slant) % 4];
        Lanes& d = x[12 + (i + 3 * slant) % 4];
        addXorRotate<16>(a, b, d);
        addXorRotate<12>(c, d, b);
        addXorRotate<8>(a, b, d);
        addXorRotate<7>(c, d, b);
    }
}

// A perfect shuffle of all the words. Four of them turn "word by word" into "block by block".
template <class Lanes, size_t... kLane>
[[gnu::always_inline]] inline void interleave(const Lanes (&in)[16], Lanes (&out)[16], std::index_sequence<kLane...>) {
    constexpr size_t kWidth = sizeof...(kLane);
#pragma GCC unroll 8
    // Seen as one array, word w of block b starts at position w * kWidth + b. Each shuffle rotates
    // the bits of that position left by one, so four move the word number to the bottom: b * 16 +
    // w. With 4 lanes, word 5 of block 2 goes from 22 through 44, 25 and 50 to 37.
    for (size_t i = 0; i < 8; ++i) {
        out[2 * i] = __builtin_shufflevector(in[i], in[i + 8], (kLane / 2 + kLane % 2 * kWidth)...);
        out[2 * i + 1] = __builtin_shufflevector(in[i], in[i + 8], (kWidth / 2 + kLane / 2 + kLane % 2 * kWidth)...);
    }
}

// The key stream of as many blocks as there are lanes, in the order of the bytes.
template <class Lanes, size_t... kLane>
[[gnu::always_inline]] inline void generate(const ChaCha20::State& state, Lanes (&x)[16],
                                            std::index_sequence<kLane...> lanes) {
    Lanes start[16];
#pragma GCC unroll 16
    for (size_t i = 0; i < 16; ++i) start[i] = Lanes{} + state[i];
    start[kCounterWord] += Lanes{kLane...};
    // A lane wrapped if its sum is below the starting counter. From 0xFFFFFFFE, four lanes count
    // 0xFFFFFFFE, 0xFFFFFFFF, 0, 1, and the last two add one to their next word.
    start[kCounterWord + 1] -= Lanes(start[kCounterWord] < state[kCounterWord]);  // true is -1: the carry
#pragma GCC unroll 16
    for (size_t i = 0; i < 16; ++i) x[i] = start[i];
    for (int round = 0; round < 20; round += 2) doubleRound(x);
#pragma GCC unroll 16
    for (size_t i = 0; i < 16; ++i) x[i] += start[i];
    Lanes between[16];
    interleave(x, between, lanes);
    interleave(between, x, lanes);
    interleave(x, between, lanes);
    interleave(between, x, lanes);
}

void advance(ChaCha20::State& state, size_t bytes) {
    // A partial block uses up a whole one: 65 bytes advance the counter by 2.
    const auto blocks = static_cast<uint32_t>((bytes + ChaCha20::kBlockSize - 1) / ChaCha20::kBlockSize);
    state[kCounterWord] += blocks;
    // An unsigned sum is smaller than its addend exactly when it wrapped.
    if (state[kCounterWord] < blocks) ++state[kCounterWord + 1];
}

template <class Lanes>
[[gnu::always_inline]] inline void processWith(ChaCha20::State& state, ByteView in, uint8_t* out) {
    static_assert(std::endian::native == std::endian::little, "the key stream is taken from memory as it lies");
    constexpr size_t kStride = 16 * sizeof(Lanes);
    for (size_t offset = 0; offset < in.size(); offset += kStride) {
        const size_t size = std::min(kStride, in.size() - offset);
        Lanes keyStream[16];
        generate(state, keyStream, std::make_index_sequence<sizeof(Lanes) / 4>());
        // Counts the blocks used, not the blocks generated. With 4 lanes, 300 bytes take strides
        // of 256 and 44 bytes, and the counter moves by 4 + 1.
        advance(state, size);
        if (size == kStride) {
#pragma GCC unroll 16
            for (size_t i = 0; i < 16; ++i) {
                Lanes data;
                std::memcpy(&data, &in[offset + i * sizeof data], sizeof data);
                data ^= keyStream[i];
                std::memcpy(out + offset + i * sizeof data, &data, sizeof data);
            }
        } else {
            // The last stride may end anywhere, so the key stream goes through a buffer and only
            // the bytes that `in` still has are read and written.
            uint8_t bytes[kStride];
#pragma GCC unroll 16
            for (size_t i = 0; i < 16; ++i) std::memcpy(bytes + i * sizeof(Lanes), &keyStream[i], sizeof(Lanes));
            xorBytes(in.subspan(offset), bytes, out + offset);
        }
    }
}

void processPortable(ChaCha20::State& state, ByteView in, uint8_t* out) {
    processWith<Lanes4>(state, in, out);
}

#ifdef __x86_64__
[[gnu::target("avx2")]] void processAvx2(ChaCha20::State& state, ByteView in, uint8_t* out) {
    processWith<Lanes8>(state, in, out);
}

[[gnu::target("avx512f,avx512dq")]] void processAvx512(ChaCha20::State& state, ByteView in, uint8_t* out) {
    processWith<Lanes16>(state, in, out);
}
#endif

}  // namespace

std::vector<ChaCha20::Kernel> ChaCha20::kernels() {
    // The order matters: fastestKernel takes the last entry, so a faster kernel has to be pushed
    // after the slower ones.
    std::vector<Kernel> available{processPortable};
#ifdef __x86_64__
    if (cpuFeatures().avx2) available.push_back(processAvx2);
    if (cpuFeatures().avx2 && cpuFeatures().bmi2) available.push_back(chacha_poly::keyStreamAvx2);
    if (cpuFeatures().avx512) available.push_back(processAvx512);
#endif
    return available;
}

ChaCha20::Kernel ChaCha20::fastestKernel() {
    static const Kernel kernel = kernels().back();
    return kernel;
}

ChaCha20::ChaCha20(ByteView key, ByteView nonce, uint32_t counter, Kernel kernel) : kernel_(kernel) {
    const bool shortKey = key.size() == 16;
    const ByteView constant = asBytes(shortKey ? "expand 16-byte k" : "expand 32-byte k");
    const SecretBytes<32> keyBytes(key);
    for (size_t i = 0; i < 4; ++i) {
        state_[i] = loadLe32(&constant[4 * i]);
        state_[4 + i] = loadLe32(&keyBytes[4 * i]);
        // A 16-byte key fills both halves of the key words.
        state_[8 + i] = shortKey ? state_[4 + i] : loadLe32(&keyBytes[16 + 4 * i]);
    }
    state_[kCounterWord] = counter;
    // The nonce is aligned to the end of the state. 12 bytes fill words 13 to 15; 8 bytes fill 14
    // and 15 and leave word 13 as the upper half of the counter.
    const size_t nonceWords = std::min<size_t>(nonce.size() / 4, 3);
    for (size_t i = 0; i < nonceWords; ++i) state_[16 - nonceWords + i] = loadLe32(&nonce[4 * i]);
}

}  // namespace vantrel
