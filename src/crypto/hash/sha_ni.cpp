// SHA-1 and SHA-256 with the x86 SHA extensions.
#ifdef __x86_64__

#include "crypto/hash/constants.h"
#include "crypto/hash/sha_kernels.h"
#include "crypto/x86_vectors.h"

namespace vantrel::sha {
namespace {

using namespace x86;

// Loading puts the first state word in the lowest lane, while the SHA instructions want it in the
// highest.
__m128i reverseWords(__m128i value) {
    return _mm_shuffle_epi32(value, 0x1B);
}

// The instruction takes the round function as an immediate.
[[gnu::target("sha"), gnu::always_inline]] inline __m128i sha1FourRounds(__m128i abcd, __m128i input, int function) {
    // Each case spells out a constant, as an immediate cannot come from a variable.
    switch (function) {
        case 0: return _mm_sha1rnds4_epu32(abcd, input, 0);
        case 1: return _mm_sha1rnds4_epu32(abcd, input, 1);
        case 2: return _mm_sha1rnds4_epu32(abcd, input, 2);
        default: return _mm_sha1rnds4_epu32(abcd, input, 3);
    }
}

}  // namespace

[[gnu::target("sha,sse4.1")]] void sha1ShaNi(uint32_t* state, const uint8_t* blocks, size_t count) {
    __m128i abcd = reverseWords(load(state));
    // e sits in the top lane, beside the first word of a group. The other lanes must be zero
    // because the whole vector is added to the words of group 0.
    __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdBefore = abcd;
        __m128i previous = abcd;
        __m128i w[4];
#pragma GCC unroll 20
        for (int group = 0; group < 20; ++group) {
            __m128i& words = w[group % 4];
            if (group < 4) {
                words = reverseBytes(load(blocks + 16 * group));
            } else {
                // The slot holds the words 16 to 13 places back. This step brings in those 14 and
                // 8 back; the next adds those 3 back and rotates.
                words = _mm_sha1msg1_epu32(words, w[(group + 1) % 4]) ^ w[(group + 2) % 4];
                words = _mm_sha1msg2_epu32(words, w[(group + 3) % 4]);
            }
            // After four rounds, e is the a from before them, rotated left by 30. The instruction
            // derives it from `previous`, so only group 0 needs e itself.
            const __m128i input = group == 0 ? _mm_add_epi32(e, words) : _mm_sha1nexte_epu32(previous, words);
            previous = abcd;
            // Five groups of four rounds share a function, so groups 0 to 4 use function 0 and
            // groups 15 to 19 function 3.
            abcd = sha1FourRounds(abcd, input, group / 5);
        }
        // This adds the final e to the one the block began with, and leaves the lower lanes zero
        // for the next block.
        e = _mm_sha1nexte_epu32(previous, e);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    store(state, reverseWords(abcd));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

[[gnu::target("sha,sse4.1")]] void sha256ShaNi(uint32_t* state, const uint8_t* blocks, size_t count) {
    const __m128i bigEndian = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    const __m128i abcd = reverseWords(load(state));
    const __m128i efgh = reverseWords(load(state + 4));
    // The round instruction wants the state as a, b, e, f and c, d, g, h, with a and c in the top
    // lanes.
    __m128i abef = _mm_unpackhi_epi64(efgh, abcd);
    __m128i cdgh = _mm_unpacklo_epi64(efgh, abcd);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& words = w[group % 4];
            if (group < 4) {
                words = _mm_shuffle_epi8(load(blocks + 16 * group), bigEndian);
            } else {
                const __m128i latest = w[(group + 3) % 4];
                words = _mm_sha256msg1_epu32(words, w[(group + 1) % 4]);
                // Shifting by one word yields the words 7 to 4 places back: for group 4, words 9
                // to 12.
                words = _mm_add_epi32(words, _mm_alignr_epi8(latest, w[(group + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(words, latest);
            }
            const __m128i input = _mm_add_epi32(words, load(&kSha256RoundConstants[4 * group]));
            // Two rounds turn the old abef into the new cdgh, so the variables swap roles here,
            // and the second call swaps them back. It needs the upper two inputs moved down, as
            // the instruction reads only the lower two.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, input);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(input, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    store(state, reverseWords(_mm_unpackhi_epi64(cdgh, abef)));
    store(state + 4, reverseWords(_mm_unpacklo_epi64(cdgh, abef)));
}

}  // namespace vantrel::sha

#endif
