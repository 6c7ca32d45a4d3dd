// GHASH with the x86 carry-less multiplications.
#ifdef __x86_64__

#include "crypto/cipher/ghash.h"
#include "crypto/cipher/ghash_x86.h"

// Enables the instructions for single functions, so callers must check the CPU first, as kernels()
// does.
#define CLMUL_TARGET gnu::target("pclmul,ssse3")

namespace vantrel::ghash {

using namespace x86;

[[CLMUL_TARGET]] void absorbClmul(Element& accumulator, const Powers& powers, const uint8_t* blocks, size_t count) {
    __m128i carried = load(&accumulator);
    while (count > 0) {
        const size_t run = std::min(count, kPowerCount);
        __m128i low{};
        __m128i middle{};
        __m128i high{};
        // A run of three uses entries 13 to 15, which are H^3, H^2 and H^1: the earlier a block,
        // the higher its power.
        for (size_t i = kPowerCount - run; i < kPowerCount; ++i, blocks += 16) {
            const __m128i block = reverseBytes(load(blocks)) ^ carried;
            const __m128i power = load(&powers[i]);
            low ^= _mm_clmulepi64_si128(block, power, 0x00);
            middle ^= _mm_clmulepi64_si128(block, power, 0x01) ^ _mm_clmulepi64_si128(block, power, 0x10);
            high ^= _mm_clmulepi64_si128(block, power, 0x11);
            // The previous hash joins only the first block of a run.
            carried = _mm_setzero_si128();
        }
        carried = reduce(low, middle, high);
        count -= run;
    }
    store(&accumulator, carried);
}

}  // namespace vantrel::ghash

#endif
