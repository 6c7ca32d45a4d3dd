/*
 * Folds whole message blocks into SHA-1 and SHA-2 states and permutes the Keccak state, in
 * portable code and in variants for x86-64. The SHA-2 variants here share one round, a template
 * that takes its word type, constants and bit functions from a small struct. The functions at the
 * end test the CPU's features and return pointers to the kernels it can run. A kernel keeps
 * nothing between calls: the caller owns the state and passes complete blocks, so padding has to
 * be done beforehand.
 */
#include "crypto/hash/sha_kernels.h"

#include <algorithm>
#include <bit>

#include "core/bytes.h"
#include "crypto/hash/constants.h"
#include "platform/cpu_features.h"

namespace vantrel::sha {
namespace {

void sha1Portable(uint32_t* state, const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        // Sixteen words are enough because the schedule reaches back no further: until round t
        // overwrites it, w[t % 16] holds word t - 16. Round 16, for example, mixes slots 13, 8, 2
        // and 0 into slot 0.
        uint32_t w[16];
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 80
        for (int t = 0; t < 80; ++t) {
            if (t < 16)
                w[t] = loadBe32(blocks + 4 * t);
            else
                w[t % 16] = std::rotl(w[(t - 3) % 16] ^ w[(t - 8) % 16] ^ w[(t - 14) % 16] ^ w[t % 16], 1);
            uint32_t next = std::rotl(a, 5) + e + w[t % 16];
            // The first form takes c where b has a one and d where it has a zero. The form for
            // rounds 40 to 59 is the majority of b, c and d.
            if (t < 20)
                next += 0x5A827999 + (d ^ (b & (c ^ d)));
            else if (t < 40)
                next += 0x6ED9EBA1 + (b ^ c ^ d);
            else if (t < 60)
                next += 0x8F1BBCDC + ((b & c) | (d & (b | c)));
            else
                next += 0xCA62C1D6 + (b ^ c ^ d);
            // The shift runs from the last register to the first, so that each value is copied
            // before it is overwritten.
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

// The two word sizes of SHA-2, with the functions of FIPS 180-4 section 4.1.
struct Sha256Words {
    using Word = uint32_t;
    static constexpr auto& kConstants = kSha256RoundConstants;
    static Word load(const uint8_t* bytes) { return loadBe32(bytes); }
    static Word sum0(Word x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
    static Word sum1(Word x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
    static Word sigma0(Word x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
    static Word sigma1(Word x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }
};

struct Sha512Words {
    using Word = uint64_t;
    static constexpr auto& kConstants = kSha512RoundConstants;
    static Word load(const uint8_t* bytes) { return loadBe64(bytes); }
    static Word sum0(Word x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); }
    static Word sum1(Word x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); }
    static Word sigma0(Word x) { return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7); }
    static Word sigma1(Word x) { return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6); }
};

// The result is already moved along by one register, so callers pass the same array round after
// round. `input` is the message word with the round constant added, which lets a caller do that
// addition on the vector unit.
template <class Words, class Word = typename Words::Word>
[[gnu::always_inline]] inline void sha2Round(std::array<Word, 8>& registers, Word input) {
    const auto [a, b, c, d, e, f, g, h] = registers;
    const Word t1 = h + input + (g ^ (e & (f ^ g))) + Words::sum1(e);
    // The second term is the majority of a, b and c: where a and b agree it gives b, and where
    // they differ it gives c. For the bits 1, 0, 1 it is 0 ^ (1 & 1) = 1.
    const Word t2 = Words::sum0(a) + (b ^ ((a ^ b) & (b ^ c)));
    registers = {t1 + t2, a, b, c, d + t1, e, f, g};
}

// Forced inlining compiles this body anew inside each caller, with the instructions that the
// caller's target attribute allows.
template <class Words, class Word = typename Words::Word>
[[gnu::always_inline]] inline void sha2Compress(Word* state, const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 16 * sizeof(Word)) {
        std::array<Word, 8> registers = {state[0], state[1], state[2], state[3],
                                         state[4], state[5], state[6], state[7]};
        Word w[16];
#pragma GCC unroll 16
        for (size_t i = 0; i < 16; ++i) {
            w[i] = Words::load(blocks + i * sizeof(Word));
            sha2Round<Words>(registers, w[i] + Words::kConstants[i]);
        }
        // A turn replaces all sixteen words in place, so the number of constants must be a
        // multiple of 16.
        for (size_t first = 16; first < Words::kConstants.size(); first += 16) {
#pragma GCC unroll 16
            for (size_t i = 0; i < 16; ++i) {
                // Slot i still holds the word 16 places back; the other three are 15, 7 and 2
                // places back. From i = 2 on, the last of them is a word made earlier in this same
                // turn, so the words must be made in ascending order.
                w[i] += Words::sigma0(w[(i + 1) % 16]) + w[(i + 9) % 16] + Words::sigma1(w[(i + 14) % 16]);
                sha2Round<Words>(registers, w[i] + Words::kConstants[first + i]);
            }
        }
#pragma GCC unroll 8
        for (size_t i = 0; i < 8; ++i) state[i] += registers[i];
    }
}

// The iota constants, from the shift register of FIPS 202 section 3.2.5.
constexpr auto kKeccakRoundConstants = [] {
    std::array<uint64_t, 24> constants{};
    unsigned shiftRegister = 1;
    for (uint64_t& constant : constants) {
        for (int j = 0; j < 7; ++j) {
            // Only bits 0, 1, 3, 7, 15, 31 and 63 can be set, one register step for each. The
            // first constant comes out as 1, the second as 0x8082.
            constant |= uint64_t{shiftRegister & 1} << ((1 << j) - 1);
            // 0x171 includes bit 8, so the XOR also removes the bit just shifted out and the
            // register stays within eight bits.
            shiftRegister = (shiftRegister << 1) ^ ((shiftRegister & 0x80) ? 0x171 : 0);
        }
    }
    return constants;
}();

// The rho offsets of FIPS 202 section 3.2.2.
constexpr auto kKeccakRotations = [] {
    std::array<int, 25> rotations{};
    // The walk visits every lane but lane 0, which keeps a rotation of 0. It starts with a
    // rotation of 1 for lane 1, then 3 for lane 10.
    for (int t = 0, x = 1, y = 0; t < 24; ++t) {
        rotations[x + 5 * y] = (t + 1) * (t + 2) / 2 % 64;
        const int nextY = (2 * x + 3 * y) % 5;
        x = y;
        y = nextY;
    }
    return rotations;
}();

// `in` and `out` must not overlap, as each output row draws on all five input rows.
[[gnu::always_inline]] inline void keccakRound(const uint64_t* in, uint64_t* out, uint64_t constant) {
    uint64_t parity[5];
    uint64_t theta[5];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) parity[x] = in[x] ^ in[x + 5] ^ in[x + 10] ^ in[x + 15] ^ in[x + 20];
#pragma GCC unroll 5
    for (int x = 0; x < 5; ++x) theta[x] = parity[(x + 4) % 5] ^ std::rotl(parity[(x + 1) % 5], 1);
#pragma GCC unroll 5
    for (int y = 0; y < 5; ++y) {
        uint64_t row[5];
#pragma GCC unroll 5
        for (int x = 0; x < 5; ++x) {
            const int column = (x + 3 * y) % 5;
            // Theta, rho and pi in one step: the lane is read from the place pi moves it from.
            // Output row 1, for instance, begins with input lane 3, then lane 9.
            row[x] = std::rotl(in[column + 5 * x] ^ theta[column], kKeccakRotations[column + 5 * x]);
        }
#pragma GCC unroll 5
        for (int x = 0; x < 5; ++x) out[x + 5 * y] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    out[0] ^= constant;
}

[[gnu::always_inline]] inline void keccakPermute(uint64_t* lanes) {
    uint64_t between[25];
    // Two rounds a turn go to `between` and back, which saves copying. The number of rounds must
    // be even for the result to end in `lanes`.
    for (size_t round = 0; round < kKeccakRoundConstants.size(); round += 2) {
        keccakRound(lanes, between, kKeccakRoundConstants[round]);
        keccakRound(between, lanes, kKeccakRoundConstants[round + 1]);
    }
}

void sha256Portable(uint32_t* state, const uint8_t* blocks, size_t count) {
    sha2Compress<Sha256Words>(state, blocks, count);
}

void sha512Portable(uint64_t* state, const uint8_t* blocks, size_t count) {
    sha2Compress<Sha512Words>(state, blocks, count);
}

void keccakPortable(uint64_t* lanes) {
    keccakPermute(lanes);
}

#ifdef __x86_64__
// The same code again, for CPUs that can rotate and and-not without overwriting an operand.
[[gnu::target("bmi,bmi2")]] void sha512Bmi(uint64_t* state, const uint8_t* blocks, size_t count) {
    sha2Compress<Sha512Words>(state, blocks, count);
}

[[gnu::target("bmi,bmi2")]] void keccakBmi(uint64_t* lanes) {
    keccakPermute(lanes);
}

using WordPair [[gnu::vector_size(16)]] = uint64_t;

// Both rotations must lie between 1 and 63, since a rotation by 0 would shift left by the full 64
// bits.
[[gnu::always_inline]] inline WordPair sigma(WordPair x, int firstRotation, int secondRotation, int shift) {
    return (x >> firstRotation | x << (64 - firstRotation)) ^ (x >> secondRotation | x << (64 - secondRotation)) ^
           (x >> shift);
}

// The vector unit expands the message, two words at a time and sixteen rounds ahead, while the scalar unit runs the
// rounds.
[[gnu::target("bmi,bmi2,avx512vl")]] void sha512Avx512(uint64_t* state, const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 128) {
        std::array<uint64_t, 8> registers = {state[0], state[1], state[2], state[3],
                                             state[4], state[5], state[6], state[7]};
        WordPair w[8];
        uint64_t inputs[80];
        const auto prepare = [&inputs](size_t round, WordPair words) {
            words += WordPair{kSha512RoundConstants[round], kSha512RoundConstants[round + 1]};
            std::memcpy(&inputs[round], &words, sizeof words);
        };
#pragma GCC unroll 8
        for (size_t i = 0; i < 8; ++i) {
            w[i] = WordPair{loadBe64(blocks + 16 * i), loadBe64(blocks + 16 * i + 8)};
            prepare(2 * i, w[i]);
        }
#pragma GCC unroll 1
        for (size_t first = 0; first < 80; first += 16) {
#pragma GCC unroll 8
            for (size_t i = 0; i < 8; ++i) {
                // The last sixteen rounds have no words left to prepare, and writing them would
                // run past the end of `inputs`.
                if (first < 64) {
                    // Two words can be made at once because the nearest word either needs is two
                    // places back, in the pair before. The shuffles take the second word of one
                    // pair and the first of the next, for the words 15 and 7 places back, which
                    // straddle pairs.
                    w[i] += sigma(__builtin_shufflevector(w[i], w[(i + 1) % 8], 1, 2), 1, 8, 7) +
                            __builtin_shufflevector(w[(i + 4) % 8], w[(i + 5) % 8], 1, 2) +
                            sigma(w[(i + 7) % 8], 19, 61, 6);
                    prepare(first + 16 + 2 * i, w[i]);
                }
                sha2Round<Sha512Words>(registers, inputs[first + 2 * i]);
                sha2Round<Sha512Words>(registers, inputs[first + 2 * i + 1]);
            }
        }
#pragma GCC unroll 8
        for (size_t i = 0; i < 8; ++i) state[i] += registers[i];
    }
}
#endif

}  // namespace

// The list is never empty, as the portable kernel needs no CPU feature. The others must stay
// behind their checks: an instruction the CPU lacks would stop the program.
std::vector<Kernel32> sha1Kernels() {
    std::vector<Kernel32> kernels{sha1Portable};
#ifdef __x86_64__
    if (cpuFeatures().shaNi) kernels.push_back(sha1ShaNi);
#endif
    return kernels;
}

std::vector<Kernel32> sha256Kernels() {
    std::vector<Kernel32> kernels{sha256Portable};
#ifdef __x86_64__
    if (cpuFeatures().shaNi) kernels.push_back(sha256ShaNi);
#endif
    return kernels;
}

std::vector<Kernel64> sha512Kernels() {
    std::vector<Kernel64> kernels{sha512Portable};
#ifdef __x86_64__
    if (cpuFeatures().bmi2) kernels.push_back(sha512Bmi);
    // Later entries count as faster, so the order of these checks is part of the result.
    if (cpuFeatures().bmi2 && cpuFeatures().avx2) kernels.push_back(sha512Avx2);
    if (cpuFeatures().bmi2 && cpuFeatures().avx512) kernels.push_back(sha512Avx512);
#endif
    return kernels;
}

std::vector<KeccakKernel> keccakKernels() {
    std::vector<KeccakKernel> kernels{keccakPortable};
#ifdef __x86_64__
    if (cpuFeatures().bmi2) kernels.push_back(keccakBmi);
#endif
    return kernels;
}

}  // namespace vantrel::sha
