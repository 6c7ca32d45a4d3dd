// SHA-512 with the message schedule on the vector unit, for two blocks at once and sixteen rounds ahead, so that the
// scalar unit is left with little more than the rounds.
#ifdef __x86_64__

#include <array>
#include <bit>

#include "crypto/hash/constants.h"
#include "crypto/hash/sha_kernels.h"
#include "crypto/x86_vectors.h"

#define SCHEDULE_TARGET gnu::target("avx2,bmi,bmi2")

namespace vantrel::sha {
namespace {

using namespace x86;

// Each 128-bit half of a vector holds two words of one block: the low half of the first block, the high half of the
// second. The shifts and byte moves below never cross halves.
template <int kBits>
[[SCHEDULE_TARGET, gnu::always_inline]] inline __m256i rotateRight(__m256i x) {
    return _mm256_srli_epi64(x, kBits) | _mm256_slli_epi64(x, 64 - kBits);
}

// The rotation by a whole byte is one byte move.
[[SCHEDULE_TARGET, gnu::always_inline]] inline __m256i sigma0(__m256i x) {
    const __m256i rotateByte =
        _mm256_broadcastsi128_si256(_mm_set_epi8(8, 15, 14, 13, 12, 11, 10, 9, 0, 7, 6, 5, 4, 3, 2, 1));
    return rotateRight<1>(x) ^ _mm256_shuffle_epi8(x, rotateByte) ^ _mm256_srli_epi64(x, 7);
}

[[SCHEDULE_TARGET, gnu::always_inline]] inline __m256i sigma1(__m256i x) {
    return rotateRight<19>(x) ^ rotateRight<61>(x) ^ _mm256_srli_epi64(x, 6);
}

// The second word of `low` and the first of `high`.
[[SCHEDULE_TARGET, gnu::always_inline]] inline __m256i straddle(__m256i low, __m256i high) {
    return _mm256_alignr_epi8(high, low, 8);
}

// Round inputs (word plus constant) of two blocks: those of round t at [t / 2][t % 2] and [t / 2][2 + t % 2].
using Row = uint64_t[4];
using Inputs = Row[40];

// Eight rounds of FIPS 180-4 section 6.4.2, written out because compilers keep too few of the sixteen words in
// registers. The registers take turns: after a round, h holds the new a and d the new e. Ch is split into two
// disjoint halves, which are added. Maj(a, b, c) is b ^ ((a ^ b) & (b ^ c)), and the a ^ b of one round is the b ^ c of
// the next, kept in `carried`.
// The order matters, as the processor starts the oldest of the instructions that are ready: the new e first, then Maj
// and Sigma0 of a interleaved, Maj added before Sigma0. Of some seventy orders timed on Zen 3, this one was the
// fastest.
// The rounds take thirteen general registers, the pointer to their inputs among them. A memory operand for those inputs
// would want an address register of its own, which Clang cannot find once AddressSanitizer and the frame pointer have
// taken theirs, so the memory clobber says instead that the rounds read memory.
[[gnu::always_inline]] inline void eightRounds(std::array<uint64_t, 8>& registers, uint64_t& carried, const Row* rows,
                                               size_t block) {
    auto& [a, b, c, d, e, f, g, h] = registers;
    uint64_t sum;
    uint64_t term;
    uint64_t spare;
    asm(R"(
        .macro vantrelSha512Round a, b, c, d, e, f, g, h, carried, spare, offset
            rorx $14, \e, %[sum]
            rorx $18, \e, %[term]
            xor %[term], %[sum]
            rorx $41, \e, %[term]
            xor %[term], %[sum]
            add \offset(%[inputs]), \h
            andn \g, \e, %[term]
            add %[term], \h
            mov \f, %[term]
            and \e, %[term]
            add %[term], \h
            add %[sum], \h
            add \h, \d
            mov \a, \spare
            rorx $28, \a, %[sum]
            xor \b, \spare
            and \spare, \carried
            xor \b, \carried
            rorx $34, \a, %[term]
            xor %[term], %[sum]
            rorx $39, \a, %[term]
            xor %[term], %[sum]
            add \carried, \h
            add %[sum], \h
        .endm
        vantrelSha512Round %[a], %[b], %[c], %[d], %[e], %[f], %[g], %[h], %[carried], %[spare], 0
        vantrelSha512Round %[h], %[a], %[b], %[c], %[d], %[e], %[f], %[g], %[spare], %[carried], 8
        vantrelSha512Round %[g], %[h], %[a], %[b], %[c], %[d], %[e], %[f], %[carried], %[spare], 32
        vantrelSha512Round %[f], %[g], %[h], %[a], %[b], %[c], %[d], %[e], %[spare], %[carried], 40
        vantrelSha512Round %[e], %[f], %[g], %[h], %[a], %[b], %[c], %[d], %[carried], %[spare], 64
        vantrelSha512Round %[d], %[e], %[f], %[g], %[h], %[a], %[b], %[c], %[spare], %[carried], 72
        vantrelSha512Round %[c], %[d], %[e], %[f], %[g], %[h], %[a], %[b], %[carried], %[spare], 96
        vantrelSha512Round %[b], %[c], %[d], %[e], %[f], %[g], %[h], %[a], %[spare], %[carried], 104
        .purgem vantrelSha512Round)"
        : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), [d] "+r"(d), [e] "+r"(e), [f] "+r"(f), [g] "+r"(g), [h] "+r"(h),
          [carried] "+r"(carried), [spare] "=&r"(spare), [sum] "=&r"(sum), [term] "=&r"(term)
        : [inputs] "r"(&rows[0][2 * block])
        : "cc", "memory");
}

// The state moves between memory and the general registers one word at a time. Left to itself, the compiler gathers
// the words into vector registers, which puts a round trip through them, and a wide store read back in narrow loads,
// between each block and the next.
[[gnu::always_inline]] inline std::array<uint64_t, 8> startBlock(const uint64_t* state) {
    std::array<uint64_t, 8> registers;
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) asm("mov %1, %0" : "=r"(registers[i]) : "m"(state[i]));
    return registers;
}

[[gnu::always_inline]] inline void finishBlock(uint64_t* state, std::array<uint64_t, 8> registers) {
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) {
        asm("add %1, %0" : "+r"(registers[i]) : "m"(state[i]) : "cc");
        asm("mov %1, %0" : "=m"(state[i]) : "r"(registers[i]));
    }
}

// The round constants laid out as the rows of `Inputs`, so that a row of them is one operand.
alignas(32) constexpr auto kRowConstants = [] {
    std::array<Row, 40> rows{};
    for (size_t t = 0; t < 80; ++t) rows[t / 2][t % 2] = rows[t / 2][2 + t % 2] = kSha512RoundConstants[t];
    return rows;
}();

// The row of two rounds from their words and their constants.
[[SCHEDULE_TARGET, gnu::always_inline]] inline void prepare(Row* row, const Row* constants, __m256i words) {
    const __m256i sum = _mm256_add_epi64(words, _mm256_load_si256(reinterpret_cast<const __m256i*>(constants)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(row), sum);
}

// Runs the first block's rounds while it expands the messages of both; the second block's inputs are left behind. The
// words of sixteen rounds ahead are worked out after each eight rounds, not before them: the rounds wait less so.
// The rounds run as a loop of sixteen, the period of both the registers' turns and the words' places in `w`: written
// out whole, the two blocks are more code than the processor keeps decoded, and decoding becomes the bound.
// Both compressions stay functions of their own: inlined into the loop over the blocks, they are given registers that
// make the rounds slower.
[[SCHEDULE_TARGET, gnu::noinline]] void compressFirst(uint64_t* state, const uint8_t* first, const uint8_t* second,
                                                      Inputs& inputs) {
    const __m256i byteSwap =
        _mm256_broadcastsi128_si256(_mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
    __m256i w[8];
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) {
        const __m256i both =
            _mm256_inserti128_si256(_mm256_castsi128_si256(load(first + 16 * i)), load(second + 16 * i), 1);
        w[i] = _mm256_shuffle_epi8(both, byteSwap);
        prepare(&inputs[i], &kRowConstants[i], w[i]);
    }
    std::array<uint64_t, 8> registers = startBlock(state);
    uint64_t carried = registers[1] ^ registers[2];
    // Each turn runs sixteen rounds from `rows` on and fills the sixteen rows after them.
    Row* rows = inputs;
    const Row* constants = &kRowConstants[8];
#pragma GCC unroll 1
    for (; rows != inputs + 32; rows += 8, constants += 8) {
#pragma GCC unroll 8
        for (size_t i = 0; i < 8; ++i) {
            if (i % 4 == 0) eightRounds(registers, carried, rows + i, 0);
            w[i] = _mm256_add_epi64(_mm256_add_epi64(w[i], sigma0(straddle(w[i], w[(i + 1) % 8]))),
                                    _mm256_add_epi64(straddle(w[(i + 4) % 8], w[(i + 5) % 8]), sigma1(w[(i + 7) % 8])));
            prepare(rows + 8 + i, constants + i, w[i]);
        }
    }
    eightRounds(registers, carried, rows, 0);
    eightRounds(registers, carried, rows + 4, 0);
    finishBlock(state, registers);
}

[[SCHEDULE_TARGET, gnu::noinline]] void compressSecond(uint64_t* state, const Inputs& inputs) {
    std::array<uint64_t, 8> registers = startBlock(state);
    uint64_t carried = registers[1] ^ registers[2];
#pragma GCC unroll 1
    for (const Row* rows = inputs; rows != inputs + 40; rows += 4) eightRounds(registers, carried, rows, 1);
    finishBlock(state, registers);
}

}  // namespace

// A last block without a partner is expanded beside itself.
[[SCHEDULE_TARGET]] void sha512Avx2(uint64_t* state, const uint8_t* blocks, size_t count) {
    alignas(32) Inputs inputs;
    for (; count >= 2; count -= 2, blocks += 256) {
        compressFirst(state, blocks, blocks + 128, inputs);
        compressSecond(state, inputs);
    }
    if (count == 1) compressFirst(state, blocks, blocks, inputs);
    _mm256_zeroupper();
}

}  // namespace vantrel::sha

#endif
