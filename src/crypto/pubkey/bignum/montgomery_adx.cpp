// Montgomery multiplication with MULX and the two independent carry chains of ADCX and ADOX.
#include "crypto/pubkey/bignum/montgomery_kernel.h"

#if defined(__x86_64__)

namespace vantrel {
namespace {

// sum += a * factor + carry over kCount limbs; moves both pointers past them and leaves the limb carried out.
template <size_t kCount>
[[gnu::always_inline]] inline void multiplyAddBlock(Limb*& sum, const Limb*& a, Limb factor, Limb& carry) {
    Limb low;
    Limb high;
    asm volatile(R"(
        xor %k[low], %k[low]
        .set .Loffset, 0
        .rept %c[count]
            mulx .Loffset(%[a]), %[low], %[high]
            adcx %[carry], %[low]
            adox .Loffset(%[sum]), %[low]
            mov %[low], .Loffset(%[sum])
            mov %[high], %[carry]
            .set .Loffset, .Loffset + 8
        .endr
        mov $0, %k[low]
        adcx %[low], %[carry]
        adox %[low], %[carry])"
                 : [carry] "+&r"(carry), [low] "=&r"(low), [high] "=&r"(high)
                 : [sum] "r"(sum), [a] "r"(a), "d"(factor), [count] "i"(kCount)
                 : "cc", "memory");
    sum += kCount;
    a += kCount;
}

[[gnu::always_inline]] inline Limb multiplyAddRow(Limb* sum, const Limb* a, Limb factor, size_t count) {
    Limb carry = 0;
    for (size_t blocks = count / 16; blocks > 0; --blocks) {
        multiplyAddBlock<16>(sum, a, factor, carry);
    }
    if ((count & 8) != 0) {
        multiplyAddBlock<8>(sum, a, factor, carry);
    }
    if ((count & 4) != 0) {
        multiplyAddBlock<4>(sum, a, factor, carry);
    }
    if ((count & 2) != 0) {
        multiplyAddBlock<2>(sum, a, factor, carry);
    }
    if ((count & 1) != 0) {
        multiplyAddBlock<1>(sum, a, factor, carry);
    }
    return carry;
}

}  // namespace

MontgomeryKernel adxMontgomeryKernel(size_t count) {
    switch (count) {
        case 6: return MontgomeryLoops<multiplyAddRow, 6>::kKernel;
        case 9: return MontgomeryLoops<multiplyAddRow, 9>::kKernel;
        case 16: return adxMontgomeryKernel1024();
        case 24: return MontgomeryLoops<multiplyAddRow, 24>::kKernel;  // the primes of a 3072-bit key
        case 32: return MontgomeryLoops<multiplyAddRow, 32>::kKernel;
        default: return MontgomeryLoops<multiplyAddRow, 0>::kKernel;
    }
}

}  // namespace vantrel

#endif
