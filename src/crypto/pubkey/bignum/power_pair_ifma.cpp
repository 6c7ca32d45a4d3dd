/*
 * Raises two numbers to their powers together, in vectors of eight 52-bit digits. The free
 * function raise picks the number of vectors; the class then builds a table of small powers for
 * each side and walks the exponents from the top in windows of five bits, squaring five times and
 * multiplying by one table entry per window. Its multiply is a Montgomery product that handles one
 * digit per step and settles carries only at the end. The exponent bits steer neither a branch nor
 * an address, so the amount of work follows from the sizes alone.
 */
#include "crypto/pubkey/bignum/power_pair_ifma.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "platform/entropy.h"

// Turns the instructions on for single functions, so the caller must check the CPU before calling
// raise.
#define VANTREL_IFMA gnu::target("avx512f,avx512ifma")

namespace vantrel::ifma {
namespace {

constexpr size_t kLanes = 8;
constexpr size_t kWindowBits = 5;
constexpr size_t kWindowValues = size_t{1} << kWindowBits;
constexpr __mmask8 kAllLanes = 0xFF;
constexpr __mmask8 kFirstLane = 0x01;

// One multiplication mostly waits for its own results, so the two of a pair advance in step.
template <size_t kVectors>
class PairArithmetic {
public:
    // A spare vector of zeros lies above the digits.
    struct Number {
        // step reads one vector and one digit past the end, and finds zeros there.
        __m512i vectors[kVectors + 1];
    };
    using Pair = std::array<Number, 2>;

    [[VANTREL_IFMA]] static void raise(std::array<Power, 2>& powers, size_t digitCount, size_t exponentBits) {
        std::array<Pair, kWindowValues> table;
        Pair result;
        Pair factor;
        PairArithmetic pair(powers, digitCount);
        table[0] = {load(powers[0].one), load(powers[1].one)};
        table[1] = {load(powers[0].value), load(powers[1].value)};
        // Entry i holds value^i for both sides, still in Montgomery form.
        for (size_t i = 2; i < table.size(); ++i) pair.multiply(table[i], table[i - 1], table[1]);

        // Start of the topmost window: 1024 bits start at 1020, and that window has only four bits
        // to use.
        size_t position = exponentBits / kWindowBits * kWindowBits;
        select(result, table, powers, position);
        while (position > 0) {
            position -= kWindowBits;
            // Five squarings make room for the next window. For exponent 70 and seven bits, the
            // first window is 2 and gives x^2; squaring makes x^64, and the window 6 completes
            // x^70. A window of zero multiplies by one all the same, so it takes no less time.
            for (size_t i = 0; i < kWindowBits; ++i) pair.multiply(result, result, result);
            select(factor, table, powers, position);
            pair.multiply(result, result, factor);
        }
        // Multiplying by a plain 1 divides by the radix once more, which takes the results out of
        // Montgomery form.
        factor.fill(load(Digits{1}));
        pair.multiply(result, result, factor);
        for (size_t side = 0; side < 2; ++side) {
            for (size_t v = 0; v < kVectors; ++v) {
                _mm512_storeu_si512(&powers[side].value[v * kLanes], result[side].vectors[v]);
            }
        }
        secureWipe(table.data(), sizeof table);
        secureWipe(result.data(), sizeof result);
        secureWipe(&pair, sizeof pair);
    }

private:
    [[VANTREL_IFMA]] PairArithmetic(const std::array<Power, 2>& powers, size_t digitCount)
        : moduli_{load(powers[0].modulus), load(powers[1].modulus)},
          rho_{powers[0].rho, powers[1].rho},
          digitCount_(digitCount) {}

    [[VANTREL_IFMA]] static Number load(const Digits& digits) {
        Number number{};
        for (size_t v = 0; v < kVectors; ++v) number.vectors[v] = _mm512_loadu_si512(&digits[v * kLanes]);
        return number;
    }

    [[VANTREL_IFMA, gnu::always_inline]] static __m512i spread(Limb value) {
        return _mm512_set1_epi64(static_cast<long long>(value));
    }

    [[VANTREL_IFMA, gnu::always_inline]] static __m512i spreadDigit(const Number& number, size_t index) {
        Limb digit;
        // The digit is read by its byte offset. The index is a loop counter and not a secret, so
        // this address tells nothing.
        __builtin_memcpy(&digit, reinterpret_cast<const char*>(&number) + index * sizeof digit, sizeof digit);
        return spread(digit);
    }

    // Reads every entry, so that the cache does not tell the bits of the exponents.
    [[VANTREL_IFMA]] static void select(Pair& out, const std::array<Pair, kWindowValues>& table,
                                        const std::array<Power, 2>& powers, size_t position) {
        for (size_t side = 0; side < 2; ++side) {
            const Limb wanted = bitsAt(powers[side].exponent, position, kWindowBits);
            Number chosen{};
            for (size_t entry = 0; entry < kWindowValues; ++entry) {
                // The mask keeps the wanted entry and blanks the others, so OR-ing them all
                // together yields just that one.
                const __m512i mask = spread(maskIfEqual(entry, wanted));
                for (size_t v = 0; v < kVectors; ++v) chosen.vectors[v] |= table[entry][side].vectors[v] & mask;
            }
            out[side] = chosen;
        }
    }

    // Takes a sum that holds the low halves of a times digit `index` of b. Adds the multiple of the modulus that
    // clears its first digit, drops that digit, and adds the high halves and the low halves for the next step.
    [[VANTREL_IFMA, gnu::always_inline]] void step(Number& sum, const Number& a, const Number& b, size_t index,
                                                   size_t side) const {
        const __m512i zero = _mm512_setzero_si512();
        const __m512i digit = spreadDigit(b, index);
        const __m512i nextDigit = spreadDigit(b, index + 1);
        const __m512i first = _mm512_maskz_permutexvar_epi64(kAllLanes, zero, sum.vectors[0]);
        // The instruction takes the low 52 bits of each operand, so carries waiting above the
        // digit and the upper bits of `rho_` do not matter.
        const __m512i quotient = _mm512_madd52lo_epu64(zero, first, spread(rho_[side]));
        Number upper;
#pragma GCC unroll 5
        for (size_t v = 0; v < kVectors; ++v) {
            const __m512i modulus = moduli_[side].vectors[v];
            // High halves belong one digit higher. The sum is about to move down by one digit, so
            // they can be added in the same lane.
            upper.vectors[v] = _mm512_madd52hi_epu64(zero, a.vectors[v], digit);
            upper.vectors[v] = _mm512_madd52lo_epu64(upper.vectors[v], a.vectors[v], nextDigit);
            upper.vectors[v] = _mm512_madd52hi_epu64(upper.vectors[v], modulus, quotient);
            sum.vectors[v] = _mm512_madd52lo_epu64(sum.vectors[v], modulus, quotient);
        }
        // The low 52 bits of the first digit are zero now, but the bits above them are a carry
        // that would be lost with it.
        upper.vectors[0] += _mm512_maskz_srli_epi64(kFirstLane, sum.vectors[0], kDigitBits);
#pragma GCC unroll 5
        for (size_t v = 0; v < kVectors; ++v) {
            // Going upward matters, as each vector takes its top digit from the next one, which
            // must not have moved yet. The twelve spare bits of a lane hold the carries of many
            // steps.
            sum.vectors[v] =
                _mm512_maskz_alignr_epi64(kAllLanes, sum.vectors[v + 1], sum.vectors[v], 1) + upper.vectors[v];
        }
    }

    // After one pass a digit carries one at most. An addition of bit masks then finds how far each carry runs.
    [[VANTREL_IFMA, gnu::always_inline]] static void propagateCarries(Number& number) {
        const __m512i digitMask = spread((Limb{1} << kDigitBits) - 1);
        __m512i carriesBelow = _mm512_setzero_si512();
        uint64_t overflowing = 0;
        uint64_t full = 0;
#pragma GCC unroll 5
        for (size_t v = 0; v < kVectors; ++v) {
            __m512i& digits = number.vectors[v];
            const __m512i carries = _mm512_maskz_srli_epi64(kAllLanes, digits, kDigitBits);
            // Each carry moves up one lane, and the lowest lane takes the last carry of the vector
            // below.
            digits = (digits & digitMask) + _mm512_maskz_alignr_epi64(kAllLanes, carries, carriesBelow, kLanes - 1);
            carriesBelow = carries;
            overflowing |= uint64_t{_mm512_cmpgt_epu64_mask(digits, digitMask)} << (v * kLanes);
            full |= uint64_t{_mm512_cmpeq_epu64_mask(digits, digitMask)} << (v * kLanes);
        }
        // One bit stands for each digit. If digit 0 overflows and digits 1 and 2 are full, (0b0010
        // + 0b0110) ^ 0b0110 = 0b1110: digits 1, 2 and 3 each receive one, and the full ones
        // become zero under the mask.
        const uint64_t receiving = ((overflowing << 1) + full) ^ full;
#pragma GCC unroll 5
        for (size_t v = 0; v < kVectors; ++v) {
            __m512i& digits = number.vectors[v];
            const auto lanes = static_cast<__mmask8>(receiving >> (v * kLanes));
            digits = _mm512_mask_add_epi64(digits, lanes, digits, spread(1)) & digitMask;
        }
    }

    [[VANTREL_IFMA, gnu::always_inline]] static Number lowHalvesOfFirstRow(const Number& a, const Number& b) {
        Number sum{};
#pragma GCC unroll 5
        for (size_t v = 0; v < kVectors; ++v) {
            // Each step adds the low halves for the step after it, so those of digit 0 have to be
            // there before the first.
            sum.vectors[v] = _mm512_madd52lo_epu64(sum.vectors[v], a.vectors[v], spreadDigit(b, 0));
        }
        return sum;
    }

    // out = a * b / radix, below twice the modulus if a and b are. `out` may be an input.
    [[VANTREL_IFMA, gnu::noinline]] void multiply(Pair& out, const Pair& a, const Pair& b) const {
        Number first = lowHalvesOfFirstRow(a[0], b[0]);
        Number second = lowHalvesOfFirstRow(a[1], b[1]);
        // Each step divides by 2^52, so the number of steps fixes the radix. Lanes above
        // `digitCount_` add no steps.
        for (size_t index = 0; index < digitCount_; ++index) {
            step(first, a[0], b[0], index, 0);
            step(second, a[1], b[1], index, 1);
        }
        // The results become operands again, and the multiply instructions ignore whatever lies
        // above bit 51 of a digit.
        propagateCarries(first);
        propagateCarries(second);
#pragma GCC unroll 6
        // The spare vector is copied too, because the table entries and `result` start out
        // uninitialised.
        for (size_t v = 0; v <= kVectors; ++v) {
            out[0].vectors[v] = first.vectors[v];
            out[1].vectors[v] = second.vectors[v];
        }
    }

    Pair moduli_;
    std::array<Limb, 2> rho_;
    size_t digitCount_;
};

}  // namespace

void raise(std::array<Power, 2>& powers, size_t digitCount, size_t exponentBits) {
    // Takes the fewest vectors that hold the digits: 20 digits use three vectors with four lanes
    // left at zero. `digitCount` must not exceed kMaxDigits.
    if (digitCount <= 3 * kLanes) return PairArithmetic<3>::raise(powers, digitCount, exponentBits);
    if (digitCount <= 4 * kLanes) return PairArithmetic<4>::raise(powers, digitCount, exponentBits);
    PairArithmetic<kMaxDigits / kLanes>::raise(powers, digitCount, exponentBits);
}

}  // namespace vantrel::ifma

#endif
