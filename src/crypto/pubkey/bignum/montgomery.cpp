/*
 * Computes products and powers modulo one number in Montgomery form, where x is held as x times R
 * mod m, with R = 2^(limb bits times limbs of the modulus). The constructor derives R and its
 * square modulo m, and the kernel chosen there does the products from then on. A number comes in
 * through enter, is worked on as a residue, and goes out through leave, so residues of different
 * moduli must not be mixed. The methods share only the constants of the constructor; scratch room
 * is local to a call.
 */
#include "crypto/pubkey/bignum/montgomery.h"

#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vantrel {
namespace {

constexpr size_t kWindowBits = 5;
constexpr size_t kWindowValues = size_t{1} << kWindowBits;

// Limbs `first` onward of the wanted entry. Reads every entry, so that the cache does not tell which one was wanted.
void selectLimbs(Limbs& out, const Limbs& table, Limb wanted, size_t first) {
    const size_t count = out.size();
    std::fill(out.begin() + first, out.end(), Limb{0});
    for (size_t entry = 0; entry < kWindowValues; ++entry) {
        copyLimbsIf(maskIfEqual(entry, wanted), out.data() + first, table.data() + entry * count + first,
                    count - first);
    }
}

#if defined(__x86_64__)
// The same, sixteen limbs at a time in four vector registers.
[[gnu::target("avx2")]] void selectEntryAvx2(Limbs& out, const Limbs& table, Limb wanted) {
    const size_t count = out.size();
    size_t first = 0;
    for (; first + 16 <= count; first += 16) {
        // The masks blank out all entries but the wanted one, so OR over zeroed sums leaves just
        // its limbs.
        __m256i sum[4] = {};
        for (size_t entry = 0; entry < kWindowValues; ++entry) {
            const __m256i mask = _mm256_set1_epi64x(static_cast<long long>(maskIfEqual(entry, wanted)));
            const Limb* const limbs = table.data() + entry * count + first;
            for (size_t i = 0; i < 4; ++i) {
                sum[i] |= _mm256_loadu_si256(reinterpret_cast<const __m256i*>(limbs + 4 * i)) & mask;
            }
        }
        for (size_t i = 0; i < 4; ++i) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.data() + first + 4 * i), sum[i]);
        }
    }
    // Takes the limbs after the last full sixteen: of 24 limbs, the loop did 0 to 15 and 16 to 23
    // are left.
    selectLimbs(out, table, wanted, first);
}
#endif

void selectEntry(Limbs& out, const Limbs& table, Limb wanted) {
#if defined(__x86_64__)
    if (cpuFeatures().avx2) {
        selectEntryAvx2(out, table, wanted);
        return;
    }
#endif
    selectLimbs(out, table, wanted, 0);
}

}  // namespace

bool cpuHasAdx() {
    return cpuFeatures().bmi2 && cpuFeatures().adx;
}

MontgomeryKernel portableMontgomeryKernel() {
    return MontgomeryLoops<multiplyAddLimbs, 0>::kKernel;
}

MontgomeryKernel bestMontgomeryKernel([[maybe_unused]] size_t count) {
#if defined(__x86_64__)
    if (cpuHasAdx()) {
        return adxMontgomeryKernel(count);
    }
#endif
    return portableMontgomeryKernel();
}

MontgomeryModulus::MontgomeryModulus(const mp_int& modulus)
    : MontgomeryModulus(modulus, bestMontgomeryKernel(modulus.limbs().size())) {}

// R and its square come from doubling and squaring, since a division would leak a secret modulus.
MontgomeryModulus::MontgomeryModulus(const mp_int& modulus, MontgomeryKernel kernel)
    : modulus_(modulus.limbs().begin(), modulus.limbs().end()),
      bitCount_(modulus.bitCount()),
      rho_(negativeInverse(modulus.low64())),
      rhoHigh_(negativeInverseHigh(modulus_[0], modulus_.size() > 1 ? modulus_[1] : 0)),
      kernel_(kernel),
      one_(modulus_.size()) {
    const size_t count = modulus_.size();
    Limbs scratch;
    const MontgomeryWorkspace work = workspace(scratch);
    const auto doubleRepeatedly = [&](Residue& value, size_t times) {
        for (size_t i = 0; i < times; ++i) {
            const Limb topBit = addLimbs(scratch.data(), value.data(), value.data(), count);
            reduceOnce(value.data(), scratch.data(), topBit, modulus_.data(), count);
        }
    };
    // Starts from the modulus's top bit, a power of two below any odd modulus above 1, and doubles
    // up to R. For 1000 bits in 64-bit limbs, 2^999 has highestBit 39, and 25 doublings reach
    // 2^1024.
    const size_t highestBit = (bitCount_ - 1) % kLimbBits;
    one_.back() = Limb{1} << highestBit;
    doubleRepeatedly(one_, kLimbBits - highestBit);
    radix_ = one_;
    doubleRepeatedly(radix_, count);
    // A Montgomery square takes R * 2^bits to R * 2^(2 * bits). From the `count` doublings above,
    // six squarings with 64-bit limbs reach R * R mod m.
    for (size_t bits = count; bits < count * kLimbBits; bits *= 2) {
        kernel_.square(radix_.data(), radix_.data(), work);
    }
}

MontgomeryWorkspace MontgomeryModulus::workspace(Limbs& scratch) const {
    // The returned pointers lead into `scratch` and this object, so both must outlive the
    // workspace and `scratch` must not be resized meanwhile.
    scratch.resize(std::max(2 * modulus_.size(), kernel_.scratchLimbs));
    return {modulus_.data(), rho_, rhoHigh_, modulus_.size(), scratch.data()};
}

// Horner's rule over pieces as long as the modulus.
MontgomeryModulus::Residue MontgomeryModulus::enter(const mp_int& value) const {
    const size_t count = modulus_.size();
    const LimbView limbs = value.limbs();
    const size_t pieces = (limbs.size() + count - 1) / count;
    Residue result(count);
    for (size_t i = pieces; i-- > 0;) {
        Limbs piece(count);
        std::copy_n(&limbs[i * count], std::min(count, limbs.size() - i * count), piece.begin());
        // A piece may exceed the modulus, but radix_ is below it, so the product stays below m *
        // R, as one final subtraction requires.
        piece = multiply(piece, radix_);
        // Multiplying by radix_ moves the earlier pieces up by a factor R: for high * R + low,
        // high * R becomes high * R * R, and low * R is added.
        result = i + 1 == pieces ? std::move(piece) : add(multiply(result, radix_), piece);
    }
    return result;
}

mp_int MontgomeryModulus::leave(const Residue& residue) const {
    Limbs plainOne(modulus_.size());
    // A product with plain 1 divides by R once, which takes the factor R out of the residue.
    plainOne.front() = 1;
    return mp_int(multiply(residue, plainOne));
}

MontgomeryModulus::Residue MontgomeryModulus::add(const Residue& a, const Residue& b) const {
    const size_t count = modulus_.size();
    Limbs sum(count);
    Residue result(count);
    const Limb topBit = addLimbs(sum.data(), a.data(), b.data(), count);
    reduceOnce(result.data(), sum.data(), topBit, modulus_.data(), count);
    return result;
}

MontgomeryModulus::Residue MontgomeryModulus::subtract(const Residue& a, const Residue& b) const {
    const size_t count = modulus_.size();
    Residue result(count);
    Limbs wrapped(count);
    const Limb borrow = subtractLimbs(result.data(), a.data(), b.data(), count);
    addLimbs(wrapped.data(), result.data(), modulus_.data(), count);
    // Modulo 7, 2 - 5 wraps and borrows, and adding 7 gives 4. The addition is done either way and
    // the mask decides whether it counts.
    copyLimbsIf(maskFromBit(borrow), result.data(), wrapped.data(), count);
    return result;
}

MontgomeryModulus::Residue MontgomeryModulus::multiply(const Residue& a, const Residue& b) const {
    Limbs scratch;
    Residue result(modulus_.size());
    kernel_.multiply(result.data(), a.data(), b.data(), workspace(scratch));
    return result;
}

MontgomeryModulus::Residue MontgomeryModulus::power(const Residue& base, const mp_int& exponent,
                                                    size_t exponentBits) const {
    const size_t count = modulus_.size();
    Limbs scratch;
    const MontgomeryWorkspace work = workspace(scratch);
    Limbs table(kWindowValues * count);
    // Entry k is the residue of base^k. Entry 0 is one, so a window of zero bits still gets a
    // multiplication, by one.
    std::copy(one_.begin(), one_.end(), table.begin());
    for (size_t entry = 1; entry < kWindowValues; ++entry) {
        kernel_.multiply(&table[entry * count], &table[(entry - 1) * count], base.data(), work);
    }

    // Rounds down to a window boundary: 1024 bits start at 1020 with a short top window. For 1025
    // the top window is empty and selects one.
    size_t position = std::max(exponentBits, exponent.bitCount()) / kWindowBits * kWindowBits;
    Residue result(count);
    Residue factor(count);
    selectEntry(result, table, bitsAt(exponent.limbs(), position, kWindowBits));
    while (position > 0) {
        position -= kWindowBits;
        // Five squarings make room for the next window: exponent 37 is 1 * 32 + 5, so base^1
        // becomes base^32 and is multiplied by base^5.
        for (size_t i = 0; i < kWindowBits; ++i) {
            kernel_.square(result.data(), result.data(), work);
        }
        selectEntry(factor, table, bitsAt(exponent.limbs(), position, kWindowBits));
        kernel_.multiply(result.data(), result.data(), factor.data(), work);
    }
    return result;
}

MontgomeryModulus::Residue MontgomeryModulus::powerPublic(const Residue& base, const mp_int& exponent) const {
    if (exponent.limbs().size() != 1) {
        return power(base, exponent, 0);
    }
    Limbs scratch;
    const MontgomeryWorkspace work = workspace(scratch);
    Residue result = base;
    // The top bit is already in `result`, so 65537, with 17 bits, takes 16 squarings and one
    // multiplication.
    for (size_t position = exponent.bitCount() - 1; position-- > 0;) {
        kernel_.square(result.data(), result.data(), work);
        if (exponent.bit(position)) {
            kernel_.multiply(result.data(), result.data(), base.data(), work);
        }
    }
    return result;
}

}  // namespace vantrel
