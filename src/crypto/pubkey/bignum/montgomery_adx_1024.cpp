// Montgomery multiplication and squaring modulo a number of sixteen limbs (the primes of a 2048-bit RSA key), with
// the sums in registers.
//
// The row kernels keep their sums in memory, which costs a load and a store for every product. Here a row adds eight
// products into a window of registers that moves up one limb per row; the limb that leaves it at the bottom is final.
// Sixteen limbs do not fit in the registers, so the numbers are taken in halves of eight:
// - a product is two bands: the low half of `a` times `b`, then the high half of `a` times `b`, whose window takes in
//   the first band's limbs at its bottom;
// - a square is the cross products within each half and the product of the two halves, doubled, plus the squares of
//   the limbs, so that each cross product is formed once;
// - the reduction keeps limbs i to i + 9 in ten registers at its step i. The high half of the modulus times the
//   factor of row i - 8 lands on the same limbs as the low half times the factor of row i, so a step adds the first,
//   takes in limb i of the product, takes the factor of row i from limb i, and adds the second, after which limb i is
//   zero. Only the low half of the product is reduced; its high half is added at the end, as in the row kernels.
// In every row one carry chain (ADCX) takes the high halves of the products and the other (ADOX) the low halves.
// Nothing branches or picks an address by value.
#include "crypto/pubkey/bignum/montgomery_kernel.h"

#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantrel {
namespace {

// The places below follow from this number, but the assembler blocks do not: their row counts,
// register lists and offsets such as 64 (half a number) and 128 (a whole one) are written out for
// sixteen limbs. Another value here would need other blocks.
constexpr size_t kCount = 16;

// Everything the code reads and writes lies at fixed places from one register, so that fourteen are left for the
// numbers: the places below, counted in limbs, in the workspace's room (which is wiped when it is freed, so no
// secret is left behind on the stack).
constexpr size_t kProduct = 0;
// Limbs 32 to 47 serve twice. squareHalves forms its middle product here and adds it into the
// product before it ends, so reduce is free to overwrite the place with the sum less the modulus.
constexpr size_t kHalves = kProduct + 2 * kCount;  // the product of the two halves of a square
// Limbs 48 to 63, the first operand. The blocks address its low half at %c[a] and its high half 64
// bytes further on, which is limb 56.
constexpr size_t kA = kHalves + kCount;
// Limbs 64 to 79, the second operand. Only multiply fills this place and only multiplyHalves reads
// it; in a square it keeps whatever was there.
constexpr size_t kB = kA + kCount;
// Limbs 80 to 95. The reduction multiplies by its two halves separately, and at the end subtracts
// the whole of it from the sum.
constexpr size_t kModulus = kB + kCount;
// Limb 96, the negated inverse of the lowest limb of the modulus. It stays in memory because the
// reduction window takes ten registers and the multiplications need rax, rbx and rdx.
constexpr size_t kRho = kModulus + kCount;
// Limb 97, read only when the result is ready to be written, so that no register is tied up by the
// address during the rows.
constexpr size_t kOut = kRho + 1;  // the address of the result
// 98 limbs in all. This is more than the 2 * 16 = 32 that MontgomeryModulus::workspace would
// otherwise provide, so the kernel has to report it as its scratch size.
constexpr size_t kFrameLimbs = kOut + 1;

// The blocks take the frame in rdi and never change it, as an input operand requires. The places
// go in as constants in bytes: the modulus is at limb 80, so %c[modulus] prints 640, without the
// dollar sign of an immediate, and serves as a displacement from rdi. An assembler argument such
// as %c[a]+64 is then simply a sum of two constants. A place that moves needs no change in the
// blocks.
#define VANTREL_FRAME_OPERANDS                                                                                      \
    "D"(frame), [product] "i"(kProduct * kLimbBytes), [halves] "i"(kHalves * kLimbBytes), [a] "i"(kA * kLimbBytes), \
        [b] "i"(kB * kLimbBytes), [modulus] "i"(kModulus * kLimbBytes), [rho] "i"(kRho * kLimbBytes),               \
        [out] "i"(kOut * kLimbBytes)
// MULX takes one factor from rdx, and its halves mostly pass through rax and rbx; the others hold
// the moving windows. rsp and rbp are not listed, so the blocks must leave them alone. "memory" is
// needed because no operand describes the limbs read and written through rdi or the result
// address: without it the compiler could delay the copies into the frame past the block, or keep
// using old values of the result.
#define VANTREL_CLOBBERS \
    "rax", "rbx", "rcx", "rdx", "rsi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory"

// w0..w7 += rdx times the eight limbs at `source`. The high limb of the last product goes to w8, which is free. The
// flags must be clear, and are left clear.
#define VANTREL_ROW8_MACRO                                                        \
    ".macro vantrelRow8 source, w0, w1, w2, w3, w4, w5, w6, w7, w8\n"             \
    "mulx \\source(%%rdi), %%rax, %%rbx; adox %%rax, \\w0; adcx %%rbx, \\w1\n"    \
    "mulx \\source+8(%%rdi), %%rax, %%rbx; adox %%rax, \\w1; adcx %%rbx, \\w2\n"  \
    "mulx \\source+16(%%rdi), %%rax, %%rbx; adox %%rax, \\w2; adcx %%rbx, \\w3\n" \
    "mulx \\source+24(%%rdi), %%rax, %%rbx; adox %%rax, \\w3; adcx %%rbx, \\w4\n" \
    "mulx \\source+32(%%rdi), %%rax, %%rbx; adox %%rax, \\w4; adcx %%rbx, \\w5\n" \
    "mulx \\source+40(%%rdi), %%rax, %%rbx; adox %%rax, \\w5; adcx %%rbx, \\w6\n" \
    "mulx \\source+48(%%rdi), %%rax, %%rbx; adox %%rax, \\w6; adcx %%rbx, \\w7\n" \
    "mulx \\source+56(%%rdi), %%rax, \\w8; adox %%rax, \\w7\n"                    \
    "mov $0, %%eax; adcx %%rax, \\w8; adox %%rax, \\w8\n"                         \
    ".endm\n"

// Writes eight registers to consecutive limbs, lowest first. It empties a window after the last
// row of a band, when all that is left in it is final: with product+128 as the place, w0 goes to
// limb 16 and w7 to limb 23. MOV leaves the flags as they are.
#define VANTREL_STORE8_MACRO                                                                                       \
    ".macro vantrelStore8 out, w0, w1, w2, w3, w4, w5, w6, w7\n"                                                   \
    "mov \\w0, \\out(%%rdi); mov \\w1, \\out+8(%%rdi); mov \\w2, \\out+16(%%rdi); mov \\w3, \\out+24(%%rdi)\n"     \
    "mov \\w4, \\out+32(%%rdi); mov \\w5, \\out+40(%%rdi); mov \\w6, \\out+48(%%rdi); mov \\w7, \\out+56(%%rdi)\n" \
    ".endm\n"

// The first eight registers of the windows, cleared.
#define VANTREL_CLEAR8                                                         \
    "xor %%ecx, %%ecx; xor %%esi, %%esi; xor %%r8d, %%r8d; xor %%r9d, %%r9d\n" \
    "xor %%r10d, %%r10d; xor %%r11d, %%r11d; xor %%r12d, %%r12d; xor %%r13d, %%r13d\n"

// product = a * b.
void multiplyHalves(Limb* frame) {
    // The rows step through b while their registers rotate by one place: the register just stored
    // becomes w8 of the next row, where the last MULX overwrites it. The low band leaves limbs 0
    // to 23. The high band starts at limb 8, adds limbs 8 to 23 in as it goes, and ends with limbs
    // 24 to 31. Nine limbs always hold a row: (2^512 - 1) + (2^512 - 1)(2^64 - 1) + (2^64 - 1) =
    // 2^576 - 1. XOR clears both carry flags before each row. The macros are purged because
    // squareHalves defines some of the same names.
    asm volatile(VANTREL_ROW8_MACRO VANTREL_STORE8_MACRO R"(
        .macro vantrelBandRow row, source, out, w0, w1, w2, w3, w4, w5, w6, w7, w8
            mov %c[b]+\row(%%rdi), %%rdx; xor %%eax, %%eax
            vantrelRow8 \source, \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8
            mov \w0, %c[product]+\out(%%rdi)
        .endm
        # The same, with the limb of the first band at the bottom of the window added in.
        .macro vantrelAddedRow row, source, out, w0, w1, w2, w3, w4, w5, w6, w7, w8
            mov %c[b]+\row(%%rdi), %%rdx; xor %%eax, %%eax; adcx %c[product]+\out(%%rdi), \w0
            vantrelRow8 \source, \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8
            mov \w0, %c[product]+\out(%%rdi)
        .endm
)" VANTREL_CLEAR8 R"(
        vantrelBandRow 0, %c[a], 0, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14
        vantrelBandRow 8, %c[a], 8, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx
        vantrelBandRow 16, %c[a], 16, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi
        vantrelBandRow 24, %c[a], 24, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8
        vantrelBandRow 32, %c[a], 32, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9
        vantrelBandRow 40, %c[a], 40, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10
        vantrelBandRow 48, %c[a], 48, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        vantrelBandRow 56, %c[a], 56, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12
        vantrelBandRow 64, %c[a], 64, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13
        vantrelBandRow 72, %c[a], 72, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14
        vantrelBandRow 80, %c[a], 80, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx
        vantrelBandRow 88, %c[a], 88, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi
        vantrelBandRow 96, %c[a], 96, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8
        vantrelBandRow 104, %c[a], 104, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9
        vantrelBandRow 112, %c[a], 112, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10
        vantrelBandRow 120, %c[a], 120, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        vantrelStore8 %c[product]+128, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
)" VANTREL_CLEAR8 R"(
        vantrelAddedRow 0, %c[a]+64, 64, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14
        vantrelAddedRow 8, %c[a]+64, 72, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx
        vantrelAddedRow 16, %c[a]+64, 80, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi
        vantrelAddedRow 24, %c[a]+64, 88, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8
        vantrelAddedRow 32, %c[a]+64, 96, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9
        vantrelAddedRow 40, %c[a]+64, 104, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10
        vantrelAddedRow 48, %c[a]+64, 112, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        vantrelAddedRow 56, %c[a]+64, 120, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12
        vantrelAddedRow 64, %c[a]+64, 128, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13
        vantrelAddedRow 72, %c[a]+64, 136, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14
        vantrelAddedRow 80, %c[a]+64, 144, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx
        vantrelAddedRow 88, %c[a]+64, 152, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi
        vantrelAddedRow 96, %c[a]+64, 160, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8
        vantrelAddedRow 104, %c[a]+64, 168, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9
        vantrelAddedRow 112, %c[a]+64, 176, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10
        vantrelAddedRow 120, %c[a]+64, 184, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        vantrelStore8 %c[product]+192, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        .purgem vantrelBandRow
        .purgem vantrelAddedRow
        .purgem vantrelRow8
        .purgem vantrelStore8
)"
                 :
                 : VANTREL_FRAME_OPERANDS
                 : VANTREL_CLOBBERS);
}

// product = a * a.
void squareHalves(Limb* frame) {
    // The cross products of the halves fill limbs 1 to 14 and 17 to 30, so limbs 0, 15, 16 and 31
    // must be zeroed before anything is added. The product of the halves goes into limbs 8 to 23,
    // and its carry runs on to limb 31. Doubling has to wait until then, as all of these count
    // twice, while the squares count once. In decimal, 32 * 32 has the cross product 6 in the
    // tens: doubled it is 120, and with 4 and 900 gives 1024. This takes 28 + 28 + 64 + 16 = 136
    // multiplications against 256 in multiplyHalves.
    asm volatile(VANTREL_ROW8_MACRO VANTREL_STORE8_MACRO R"(
        # The cross products of the eight limbs at `source`, to limbs 1 to 14 at `out`. A product of limbs i and j
        # lands on limb i + j, kept in register (i + j) mod 10 of rcx, rsi, r8 ... r15 until it is final.
        .macro vantrelCross8 source, out
            xor %%esi, %%esi; xor %%r8d, %%r8d; xor %%r9d, %%r9d; xor %%r10d, %%r10d
            xor %%r11d, %%r11d; xor %%r12d, %%r12d; xor %%r13d, %%r13d
            mov \source+0(%%rdi), %%rdx; xor %%eax, %%eax
            mulx \source+8(%%rdi), %%rax, %%rbx; adox %%rax, %%rsi; adcx %%rbx, %%r8
            mulx \source+16(%%rdi), %%rax, %%rbx; adox %%rax, %%r8; adcx %%rbx, %%r9
            mulx \source+24(%%rdi), %%rax, %%rbx; adox %%rax, %%r9; adcx %%rbx, %%r10
            mulx \source+32(%%rdi), %%rax, %%rbx; adox %%rax, %%r10; adcx %%rbx, %%r11
            mulx \source+40(%%rdi), %%rax, %%rbx; adox %%rax, %%r11; adcx %%rbx, %%r12
            mulx \source+48(%%rdi), %%rax, %%rbx; adox %%rax, %%r12; adcx %%rbx, %%r13
            mulx \source+56(%%rdi), %%rax, %%r14; adox %%rax, %%r13
            mov $0, %%eax; adcx %%rax, %%r14; adox %%rax, %%r14
            mov %%rsi, \out+8(%%rdi); mov %%r8, \out+16(%%rdi)
            mov \source+8(%%rdi), %%rdx; xor %%eax, %%eax
            mulx \source+16(%%rdi), %%rax, %%rbx; adox %%rax, %%r9; adcx %%rbx, %%r10
            mulx \source+24(%%rdi), %%rax, %%rbx; adox %%rax, %%r10; adcx %%rbx, %%r11
            mulx \source+32(%%rdi), %%rax, %%rbx; adox %%rax, %%r11; adcx %%rbx, %%r12
            mulx \source+40(%%rdi), %%rax, %%rbx; adox %%rax, %%r12; adcx %%rbx, %%r13
            mulx \source+48(%%rdi), %%rax, %%rbx; adox %%rax, %%r13; adcx %%rbx, %%r14
            mulx \source+56(%%rdi), %%rax, %%r15; adox %%rax, %%r14
            mov $0, %%eax; adcx %%rax, %%r15; adox %%rax, %%r15
            mov %%r9, \out+24(%%rdi); mov %%r10, \out+32(%%rdi)
            mov \source+16(%%rdi), %%rdx; xor %%eax, %%eax
            mulx \source+24(%%rdi), %%rax, %%rbx; adox %%rax, %%r11; adcx %%rbx, %%r12
            mulx \source+32(%%rdi), %%rax, %%rbx; adox %%rax, %%r12; adcx %%rbx, %%r13
            mulx \source+40(%%rdi), %%rax, %%rbx; adox %%rax, %%r13; adcx %%rbx, %%r14
            mulx \source+48(%%rdi), %%rax, %%rbx; adox %%rax, %%r14; adcx %%rbx, %%r15
            mulx \source+56(%%rdi), %%rax, %%rcx; adox %%rax, %%r15
            mov $0, %%eax; adcx %%rax, %%rcx; adox %%rax, %%rcx
            mov %%r11, \out+40(%%rdi); mov %%r12, \out+48(%%rdi)
            mov \source+24(%%rdi), %%rdx; xor %%eax, %%eax
            mulx \source+32(%%rdi), %%rax, %%rbx; adox %%rax, %%r13; adcx %%rbx, %%r14
            mulx \source+40(%%rdi), %%rax, %%rbx; adox %%rax, %%r14; adcx %%rbx, %%r15
            mulx \source+48(%%rdi), %%rax, %%rbx; adox %%rax, %%r15; adcx %%rbx, %%rcx
            mulx \source+56(%%rdi), %%rax, %%rsi; adox %%rax, %%rcx
            mov $0, %%eax; adcx %%rax, %%rsi; adox %%rax, %%rsi
            mov %%r13, \out+56(%%rdi); mov %%r14, \out+64(%%rdi)
            mov \source+32(%%rdi), %%rdx; xor %%eax, %%eax
            mulx \source+40(%%rdi), %%rax, %%rbx; adox %%rax, %%r15; adcx %%rbx, %%rcx
            mulx \source+48(%%rdi), %%rax, %%rbx; adox %%rax, %%rcx; adcx %%rbx, %%rsi
            mulx \source+56(%%rdi), %%rax, %%r8; adox %%rax, %%rsi
            mov $0, %%eax; adcx %%rax, %%r8; adox %%rax, %%r8
            mov %%r15, \out+72(%%rdi); mov %%rcx, \out+80(%%rdi)
            mov \source+40(%%rdi), %%rdx; xor %%eax, %%eax
            mulx \source+48(%%rdi), %%rax, %%rbx; adox %%rax, %%rsi; adcx %%rbx, %%r8
            mulx \source+56(%%rdi), %%rax, %%r9; adox %%rax, %%r8
            mov $0, %%eax; adcx %%rax, %%r9; adox %%rax, %%r9
            mov %%rsi, \out+88(%%rdi); mov %%r8, \out+96(%%rdi)
            mov \source+48(%%rdi), %%rdx; xor %%eax, %%eax
            mulx \source+56(%%rdi), %%rax, %%r10; adox %%rax, %%r9
            mov $0, %%eax; adcx %%rax, %%r10; adox %%rax, %%r10
            mov %%r9, \out+104(%%rdi); mov %%r10, \out+112(%%rdi)
        .endm
        # Limb `row` of the high half times the low half.
        .macro vantrelHalvesRow row, w0, w1, w2, w3, w4, w5, w6, w7, w8
            mov %c[a]+64+\row(%%rdi), %%rdx; xor %%eax, %%eax
            vantrelRow8 %c[a], \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8
            mov \w0, %c[halves]+\row(%%rdi)
        .endm

        vantrelCross8 %c[a], %c[product]
        vantrelCross8 %c[a]+64, %c[product]+128
        xor %%eax, %%eax
        mov %%rax, %c[product](%%rdi); mov %%rax, %c[product]+120(%%rdi)
        mov %%rax, %c[product]+128(%%rdi); mov %%rax, %c[product]+248(%%rdi)
)" VANTREL_CLEAR8 R"(
        vantrelHalvesRow 0, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14
        vantrelHalvesRow 8, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx
        vantrelHalvesRow 16, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi
        vantrelHalvesRow 24, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8
        vantrelHalvesRow 32, %%r10, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9
        vantrelHalvesRow 40, %%r11, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10
        vantrelHalvesRow 48, %%r12, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        vantrelHalvesRow 56, %%r13, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12
        vantrelStore8 %c[halves]+64, %%r14, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12

        # The product of the halves goes in at limb 8.
        xor %%eax, %%eax
        .set vantrelAt, 0
        .rept 16
            mov %c[halves]+vantrelAt(%%rdi), %%rax
            adc %%rax, %c[product]+64+vantrelAt(%%rdi)
            .set vantrelAt, vantrelAt + 8
        .endr
        .rept 8
            adcq $0, %c[product]+64+vantrelAt(%%rdi)
            .set vantrelAt, vantrelAt + 8
        .endr

        # Doubled (ADCX), with the squares of the limbs (ADOX).
        xor %%eax, %%eax
        .set vantrelAt, 0
        .rept 16
            mov %c[a]+vantrelAt(%%rdi), %%rdx
            mulx %%rdx, %%rax, %%rbx
            mov %c[product]+2*vantrelAt(%%rdi), %%rcx
            mov %c[product]+2*vantrelAt+8(%%rdi), %%rsi
            adcx %%rcx, %%rcx; adox %%rax, %%rcx
            adcx %%rsi, %%rsi; adox %%rbx, %%rsi
            mov %%rcx, %c[product]+2*vantrelAt(%%rdi)
            mov %%rsi, %c[product]+2*vantrelAt+8(%%rdi)
            .set vantrelAt, vantrelAt + 8
        .endr
        .purgem vantrelCross8
        .purgem vantrelHalvesRow
        .purgem vantrelRow8
        .purgem vantrelStore8
)"
                 :
                 : VANTREL_FRAME_OPERANDS
                 : VANTREL_CLOBBERS);
}

// out = product / R mod modulus. The low half of the product is reduced to a number no greater than the modulus,
// the high half added, and the modulus taken away once where the sum is not below it.
void reduce(Limb* frame) {
    // The factor is the lowest limb times rho, which makes that limb zero. With digits and modulus
    // 7, rho is 7: limb 4 gives 28, factor 8, and 4 + 8 * 7 = 60. The zeroed register can
    // therefore return as the empty top of the next window. The final sum stays below twice the
    // modulus but may carry into rbx, which is cleared by MOV since XOR would lose the carry. In
    // digits again, 12 less 7 borrows from the 2, the carry absorbs it, and 5 is taken. MOV and
    // CMOVC keep that last borrow for all sixteen limbs.
    asm volatile(VANTREL_STORE8_MACRO R"(
        # w0..w8 += rdx times the eight limbs at `source`; the carry out of w8 goes to w9.
        .macro vantrelRow10 source, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9
            mulx \source(%%rdi), %%rax, %%rbx; adox %%rax, \w0; adcx %%rbx, \w1
            mulx \source+8(%%rdi), %%rax, %%rbx; adox %%rax, \w1; adcx %%rbx, \w2
            mulx \source+16(%%rdi), %%rax, %%rbx; adox %%rax, \w2; adcx %%rbx, \w3
            mulx \source+24(%%rdi), %%rax, %%rbx; adox %%rax, \w3; adcx %%rbx, \w4
            mulx \source+32(%%rdi), %%rax, %%rbx; adox %%rax, \w4; adcx %%rbx, \w5
            mulx \source+40(%%rdi), %%rax, %%rbx; adox %%rax, \w5; adcx %%rbx, \w6
            mulx \source+48(%%rdi), %%rax, %%rbx; adox %%rax, \w6; adcx %%rbx, \w7
            mulx \source+56(%%rdi), %%rax, %%rbx; adox %%rax, \w7; adcx %%rbx, \w8
            mov $0, %%eax; adox %%rax, \w8; adcx %%rax, \w9; adox %%rax, \w9
        .endm
        # The high half of the modulus times the factor of row i - 8, kept where limb i - 8 of the product was.
        .macro vantrelReduceHighHalf at, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9
            mov %c[product]+\at-64(%%rdi), %%rdx; xor %%eax, %%eax
            vantrelRow10 %c[modulus]+64, \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8, \w9
        .endm
        # Limb i of the product in, then the factor of row i (kept in that limb's place) times the low half.
        .macro vantrelReduceLow at, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9
            xor %%eax, %%eax; adcx %c[product]+\at(%%rdi), \w0
            mov \w0, %%rdx; mulx %c[rho](%%rdi), %%rdx, %%rbx; mov %%rdx, %c[product]+\at(%%rdi)
            vantrelRow10 %c[modulus], \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8, \w9
        .endm
        .macro vantrelReduceBoth at, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9
            vantrelReduceHighHalf \at, \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8, \w9
            vantrelReduceLow \at, \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8, \w9
        .endm
        # From step 16 on, the limb leaving the window is one of the result.
        .macro vantrelReduceHigh at, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9
            vantrelReduceHighHalf \at, \w0, \w1, \w2, \w3, \w4, \w5, \w6, \w7, \w8, \w9
            mov \w0, %c[product]+\at-128(%%rdi); xor \w0, \w0
        .endm
)" VANTREL_CLEAR8 R"(
        xor %%r14d, %%r14d; xor %%r15d, %%r15d
        vantrelReduceLow 0, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15
        vantrelReduceLow 8, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx
        vantrelReduceLow 16, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi
        vantrelReduceLow 24, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8
        vantrelReduceLow 32, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9
        vantrelReduceLow 40, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10
        vantrelReduceLow 48, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        vantrelReduceLow 56, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12
        vantrelReduceBoth 64, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13
        vantrelReduceBoth 72, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14
        vantrelReduceBoth 80, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15
        vantrelReduceBoth 88, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx
        vantrelReduceBoth 96, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi
        vantrelReduceBoth 104, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8
        vantrelReduceBoth 112, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9
        vantrelReduceBoth 120, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10
        vantrelReduceHigh 128, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11
        vantrelReduceHigh 136, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12
        vantrelReduceHigh 144, %%r14, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13
        vantrelReduceHigh 152, %%r15, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14
        vantrelReduceHigh 160, %%rcx, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15
        vantrelReduceHigh 168, %%rsi, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx
        vantrelReduceHigh 176, %%r8, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi
        vantrelReduceHigh 184, %%r9, %%r10, %%r11, %%r12, %%r13, %%r14, %%r15, %%rcx, %%rsi, %%r8
# The result so far is limbs 0 to 7 in memory and 8 to 15 in registers; the high half goes in.
        mov %c[product](%%rdi), %%rax; add %c[product]+128(%%rdi), %%rax; mov %%rax, %c[product](%%rdi)
        mov %c[product]+8(%%rdi), %%rax; adc %c[product]+136(%%rdi), %%rax; mov %%rax, %c[product]+8(%%rdi)
        mov %c[product]+16(%%rdi), %%rax; adc %c[product]+144(%%rdi), %%rax; mov %%rax, %c[product]+16(%%rdi)
        mov %c[product]+24(%%rdi), %%rax; adc %c[product]+152(%%rdi), %%rax; mov %%rax, %c[product]+24(%%rdi)
        mov %c[product]+32(%%rdi), %%rax; adc %c[product]+160(%%rdi), %%rax; mov %%rax, %c[product]+32(%%rdi)
        mov %c[product]+40(%%rdi), %%rax; adc %c[product]+168(%%rdi), %%rax; mov %%rax, %c[product]+40(%%rdi)
        mov %c[product]+48(%%rdi), %%rax; adc %c[product]+176(%%rdi), %%rax; mov %%rax, %c[product]+48(%%rdi)
        mov %c[product]+56(%%rdi), %%rax; adc %c[product]+184(%%rdi), %%rax; mov %%rax, %c[product]+56(%%rdi)
        adc %c[product]+192(%%rdi), %%r10; adc %c[product]+200(%%rdi), %%r11; adc %c[product]+208(%%rdi), %%r12; adc %c[product]+216(%%rdi), %%r13
        adc %c[product]+224(%%rdi), %%r14; adc %c[product]+232(%%rdi), %%r15; adc %c[product]+240(%%rdi), %%rcx; adc %c[product]+248(%%rdi), %%rsi
        mov $0, %%ebx; adc %%rbx, %%rbx

        # Less the modulus, to the place of the halves; the borrow out of the top tells which one is the result.
        mov %c[product](%%rdi), %%rax; sub %c[modulus](%%rdi), %%rax; mov %%rax, %c[halves](%%rdi)
        mov %c[product]+8(%%rdi), %%rax; sbb %c[modulus]+8(%%rdi), %%rax; mov %%rax, %c[halves]+8(%%rdi)
        mov %c[product]+16(%%rdi), %%rax; sbb %c[modulus]+16(%%rdi), %%rax; mov %%rax, %c[halves]+16(%%rdi)
        mov %c[product]+24(%%rdi), %%rax; sbb %c[modulus]+24(%%rdi), %%rax; mov %%rax, %c[halves]+24(%%rdi)
        mov %c[product]+32(%%rdi), %%rax; sbb %c[modulus]+32(%%rdi), %%rax; mov %%rax, %c[halves]+32(%%rdi)
        mov %c[product]+40(%%rdi), %%rax; sbb %c[modulus]+40(%%rdi), %%rax; mov %%rax, %c[halves]+40(%%rdi)
        mov %c[product]+48(%%rdi), %%rax; sbb %c[modulus]+48(%%rdi), %%rax; mov %%rax, %c[halves]+48(%%rdi)
        mov %c[product]+56(%%rdi), %%rax; sbb %c[modulus]+56(%%rdi), %%rax; mov %%rax, %c[halves]+56(%%rdi)
        mov %%r10, %%rax; sbb %c[modulus]+64(%%rdi), %%rax; mov %%rax, %c[halves]+64(%%rdi)
        mov %%r11, %%rax; sbb %c[modulus]+72(%%rdi), %%rax; mov %%rax, %c[halves]+72(%%rdi)
        mov %%r12, %%rax; sbb %c[modulus]+80(%%rdi), %%rax; mov %%rax, %c[halves]+80(%%rdi)
        mov %%r13, %%rax; sbb %c[modulus]+88(%%rdi), %%rax; mov %%rax, %c[halves]+88(%%rdi)
        mov %%r14, %%rax; sbb %c[modulus]+96(%%rdi), %%rax; mov %%rax, %c[halves]+96(%%rdi)
        mov %%r15, %%rax; sbb %c[modulus]+104(%%rdi), %%rax; mov %%rax, %c[halves]+104(%%rdi)
        mov %%rcx, %%rax; sbb %c[modulus]+112(%%rdi), %%rax; mov %%rax, %c[halves]+112(%%rdi)
        mov %%rsi, %%rax; sbb %c[modulus]+120(%%rdi), %%rax; mov %%rax, %c[halves]+120(%%rdi)
        sbb $0, %%rbx
        mov %c[out](%%rdi), %%rdx
        mov %c[halves]+0(%%rdi), %%rax; cmovc %c[product]+0(%%rdi), %%rax; mov %%rax, 0(%%rdx)
        mov %c[halves]+8(%%rdi), %%rax; cmovc %c[product]+8(%%rdi), %%rax; mov %%rax, 8(%%rdx)
        mov %c[halves]+16(%%rdi), %%rax; cmovc %c[product]+16(%%rdi), %%rax; mov %%rax, 16(%%rdx)
        mov %c[halves]+24(%%rdi), %%rax; cmovc %c[product]+24(%%rdi), %%rax; mov %%rax, 24(%%rdx)
        mov %c[halves]+32(%%rdi), %%rax; cmovc %c[product]+32(%%rdi), %%rax; mov %%rax, 32(%%rdx)
        mov %c[halves]+40(%%rdi), %%rax; cmovc %c[product]+40(%%rdi), %%rax; mov %%rax, 40(%%rdx)
        mov %c[halves]+48(%%rdi), %%rax; cmovc %c[product]+48(%%rdi), %%rax; mov %%rax, 48(%%rdx)
        mov %c[halves]+56(%%rdi), %%rax; cmovc %c[product]+56(%%rdi), %%rax; mov %%rax, 56(%%rdx)
        mov %c[halves]+64(%%rdi), %%rax; cmovc %%r10, %%rax; mov %%rax, 64(%%rdx)
        mov %c[halves]+72(%%rdi), %%rax; cmovc %%r11, %%rax; mov %%rax, 72(%%rdx)
        mov %c[halves]+80(%%rdi), %%rax; cmovc %%r12, %%rax; mov %%rax, 80(%%rdx)
        mov %c[halves]+88(%%rdi), %%rax; cmovc %%r13, %%rax; mov %%rax, 88(%%rdx)
        mov %c[halves]+96(%%rdi), %%rax; cmovc %%r14, %%rax; mov %%rax, 96(%%rdx)
        mov %c[halves]+104(%%rdi), %%rax; cmovc %%r15, %%rax; mov %%rax, 104(%%rdx)
        mov %c[halves]+112(%%rdi), %%rax; cmovc %%rcx, %%rax; mov %%rax, 112(%%rdx)
        mov %c[halves]+120(%%rdi), %%rax; cmovc %%rsi, %%rax; mov %%rax, 120(%%rdx)
        .purgem vantrelRow10
        .purgem vantrelReduceHighHalf
        .purgem vantrelReduceLow
        .purgem vantrelReduceBoth
        .purgem vantrelReduceHigh
        .purgem vantrelStore8
)"
                 :
                 : VANTREL_FRAME_OPERANDS
                 : VANTREL_CLOBBERS);
}

#undef VANTREL_FRAME_OPERANDS
#undef VANTREL_CLOBBERS
#undef VANTREL_ROW8_MACRO
#undef VANTREL_STORE8_MACRO
#undef VANTREL_CLEAR8

// Fills the part of the frame that products and squares have in common. The operands are left to
// the callers, which must copy them in before a block runs. It is done on every call, so nothing
// depends on what an earlier call left in the room.
Limb* prepare(Limb* out, const MontgomeryWorkspace& work) {
    // The frame is the workspace's own room, which must have kFrameLimbs limbs.
    // MontgomeryModulus::workspace sees to that by sizing it from the kernel's scratchLimbs.
    Limb* const frame = work.product;
    // Always copies sixteen limbs, whatever the length of the modulus, so the kernel fits no other
    // length. The copy puts the modulus within reach of rdi, where a pointer of its own would cost
    // a register.
    std::memcpy(frame + kModulus, work.modulus, kCount * kLimbBytes);
    // One limb of inverse is enough, because each step of the reduction clears a single limb and
    // derives its factor from that limb alone.
    frame[kRho] = work.rho;
    // The address travels as a number in a limb. The reduction loads it into rdx after its last
    // multiplication, when rdx is no longer needed for a factor.
    frame[kOut] = reinterpret_cast<uintptr_t>(out);
    return frame;
}

// out = a * b / R mod modulus. The result is fully reduced if a * b is below the modulus times R,
// so it is enough that one operand is below the modulus and the other has sixteen limbs.
// MontgomeryModulus::enter relies on this for its pieces. `out` may be `a` or `b`, as
// MontgomeryModulus::power needs.
void multiply(Limb* out, const Limb* a, const Limb* b, const MontgomeryWorkspace& work) {
    Limb* const frame = prepare(out, work);
    // Both operands are copied before anything is written to `out`, which is what lets the result
    // replace one of them.
    std::memcpy(frame + kA, a, kCount * kLimbBytes);
    std::memcpy(frame + kB, b, kCount * kLimbBytes);
    // Leaves all 32 limbs of the product at the start of the frame, where reduce expects them. The
    // place of the halves is not touched.
    multiplyHalves(frame);
    // Uses up the product: its low limbs are replaced by the row factors and then by parts of the
    // result. The product has to be formed anew for each call, and `out` is written only at the
    // very end.
    reduce(frame);
}

// out = a * a / R mod modulus, the same value as multiply(out, a, a, work) with fewer
// multiplications. `out` may be `a`, so the runs of squarings in MontgomeryModulus::power work in
// place.
void square(Limb* out, const Limb* a, const MontgomeryWorkspace& work) {
    Limb* const frame = prepare(out, work);
    std::memcpy(frame + kA, a, kCount * kLimbBytes);
    // Needs only the first operand's place, and ends with the product laid out just as
    // multiplyHalves leaves it, so one reduction serves both.
    squareHalves(frame);
    reduce(frame);
}

}  // namespace

// Meant only for a modulus of sixteen limbs and a CPU with MULX, ADCX and ADOX. Neither is checked
// here: adxMontgomeryKernel picks it by the count, and bestMontgomeryKernel asks cpuHasAdx first.
MontgomeryKernel adxMontgomeryKernel1024() {
    // The third value is the room in limbs that both functions expect behind work.product. If the
    // frame grows, kFrameLimbs has to grow with it, or the blocks would write past the end of the
    // scratch.
    return {multiply, square, kFrameLimbs};
}

}  // namespace vantrel

#endif
