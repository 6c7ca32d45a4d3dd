// Every implementation that this CPU can run must agree with the portable one, at all the lengths where loops hand
// over.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/base64_kernels.h"
#include "core/checksum_kernels.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/chacha20.h"
#include "crypto/cipher/chacha20_poly1305_kernels.h"
#include "crypto/cipher/ghash.h"
#include "crypto/hash/poly1305.h"
#include "crypto/hash/sha_kernels.h"
#include "crypto/sample_data.h"

namespace vantrel {
namespace {

// Runs every entry of a kernel list on the same bytes and compares each result with that of the
// first entry, which therefore has to be the portable one. A list of one entry passes without
// comparing anything. The ASSERT leaves only this helper, so the calling test goes on with its
// next list.
template <class Kernels, class Compute>
void expectAllAgree(const Kernels& kernels, Compute compute) {
    DataBuffer allOnes;
    allOnes.appendCharN(0xFF, 12001);
    for (const DataBuffer& data : {sample(12001), allOnes}) {
        // Steps of 7 shift the remainder against power-of-two block sizes and reach 1204; from
        // there the sizes are 3005, 4806 and so on up to 10209.
        for (size_t size = 0; size < data.size(); size += size < 1200 ? 7 : 1801) {
            // Starting at byte 1 keeps kernels from relying on aligned input. Size stays below
            // 12001, so the offset still fits the buffer.
            const ByteView unaligned = data.view().subspan(1, size);
            const auto expected = compute(kernels.front(), unaligned);
            for (size_t i = 1; i < kernels.size(); ++i) {
                ASSERT_TRUE(compute(kernels[i], unaligned) == expected) << "kernel " << i << ", size " << size;
            }
        }
    }
}

TEST(CpuPaths, Checksums) {
    // Both 16-bit halves of the start value are 65520, the largest remainder modulo Adler-32's
    // 65521, so with 0xFF bytes the sums grow as fast as they can.
    const auto compute = [](checksums::Kernel kernel, ByteView data) { return kernel(0xFFF0FFF0, data); };
    expectAllAgree(checksums::crc32Kernels(), compute);
    expectAllAgree(checksums::adler32Kernels(), compute);
}

struct Base64Result {
    std::string text;
    std::vector<uint8_t> bytes;
    size_t taken = 0;
    bool operator==(const Base64Result&) const = default;
};

// Makes room for all whole groups, then cuts the bytes down to the groups the kernel reports as
// taken. If it stops after 40 of 128 characters, 30 bytes are compared and what lies behind them
// is not.
Base64Result decodeWith(const base64::Kernel* kernel, std::string_view text, base64::Alphabet alphabet) {
    Base64Result result;
    result.bytes.resize(text.size() / 4 * 3);
    result.taken = kernel->decode(asBytes(text), alphabet, result.bytes.data());
    result.bytes.resize(result.taken / 4 * 3);
    return result;
}

// Decoding must stop before the same group whichever byte stands where, so every byte value goes at every place of a
// register.
TEST(CpuPaths, Base64) {
    for (const auto alphabet : {base64::Alphabet::Standard, base64::Alphabet::Url}) {
        expectAllAgree(base64::kernels(), [alphabet](const base64::Kernel* kernel, ByteView data) {
            Base64Result result;
            // Room for whole groups only: 7 bytes give 8 characters, and the seventh byte is left
            // over.
            result.text.resize(data.size() / 3 * 4);
            result.taken = kernel->encode(data, alphabet, result.text.data());
            result.bytes = decodeWith(kernel, result.text, alphabet).bytes;
            return result;
        });
        const std::string clean = toBase64(sample(96));
        for (int value = 0; value < 256; ++value) {
            std::string text = clean;
            // 96 bytes encode to 128 characters, and 7 shares no factor with 128, so the values
            // walk over all places, each place twice: 1 and 129 both land on place 7.
            text[static_cast<size_t>(value) * 7 % text.size()] = static_cast<char>(value);
            const std::vector<const base64::Kernel*> kernels = base64::kernels();
            const Base64Result expected = decodeWith(kernels.front(), text, alphabet);
            for (size_t i = 1; i < kernels.size(); ++i) {
                ASSERT_TRUE(decodeWith(kernels[i], text, alphabet) == expected) << "kernel " << i << ", byte " << value;
            }
        }
    }
}

TEST(CpuPaths, Sha) {
    // Word is deduced from the kernel's signature and sets the block size of 16 words: 1204 bytes
    // are 18 blocks of 64 bytes or 9 of 128. SHA-1 needs five of the eight state words; the others
    // show whether a kernel writes too far.
    const auto compress = []<class Word>(void (*kernel)(Word*, const uint8_t*, size_t), ByteView data) {
        std::array<Word, 8> state = {1, 2, 3, 4, 5, 6, 7, 8};
        kernel(state.data(), data.data(), data.size() / (16 * sizeof(Word)));
        return state;
    };
    expectAllAgree(sha::sha1Kernels(), compress);
    expectAllAgree(sha::sha256Kernels(), compress);
    expectAllAgree(sha::sha512Kernels(), compress);
    expectAllAgree(sha::keccakKernels(), [](sha::KeccakKernel kernel, ByteView data) {
        // The permutation takes no message, so the size goes into the first lane to vary the
        // state; the other 24 lanes start at zero.
        std::array<uint64_t, 25> lanes = {data.size()};
        kernel(lanes.data());
        return lanes;
    });
}

TEST(CpuPaths, Aes) {
    expectAllAgree(aes::kernels(), [](const aes::Kernel* kernel, ByteView data) {
        // Key lengths run from 0 to 32 bytes, not just the standard ones: size 49 gives 16 bytes,
        // size 7 gives 7.
        const Aes aes(sample(data.size() % 33), *kernel);
        DataBuffer blocks(data.first(data.size() / 16 * 16));
        // Read as a big-endian counter, the last four bytes are 19 short of wrapping, so inputs of
        // 20 blocks or more cross zero.
        DataBuffer chain = fromHex("000102030405060708090a0bffffffed");
        // Each step works in place on the output of the one before, so the final buffer reflects
        // all four.
        aes.ctr32Process(chain.data(), blocks, blocks.data());
        aes.ecbEncrypt(blocks, blocks.data());
        aes.cbcEncrypt(chain.data(), blocks, blocks.data());
        aes.cbcDecrypt(chain.data(), blocks, blocks.data());
        return blocks;
    });
}

TEST(CpuPaths, Ghash) {
    expectAllAgree(ghash::kernels(), [](ghash::Kernel kernel, ByteView data) {
        ghash::Element sum = {1, 2};
        // The size seeds the hash key, so each length is tried with another key, and the sum
        // starts from a value other than zero.
        ghash::Key(sample(16, data.size()).data(), kernel).absorb(sum, data.data(), data.size() / 16);
        return std::pair(sum.low, sum.high);
    });
}

TEST(CpuPaths, ChaCha20AcrossTheCounterWrap) {
    expectAllAgree(ChaCha20::kernels(), [](ChaCha20::Kernel kernel, ByteView data) {
        DataBuffer out(data);
        // The counter starts 5 below the wrap, so the sixth block, after 320 bytes, uses counter
        // 0. The second process call starts from the state the first one left.
        ChaCha20 cipher(sample(32), sample(12), 0xFFFFFFFB, kernel);
        cipher.process(out, out.data());
        cipher.process(out, out.data());
        return out;
    });
}

// The value of a Poly1305 accumulator, which kernels may leave in different forms: fully reduced modulo 2^130 - 5.
poly1305::Limbs reduced(poly1305::Limbs value) {
    using poly1305::kLow42, poly1305::kLow44;
    // The limbs hold 44, 44 and 42 bits. The first pass may leave a small excess in the lowest
    // limb; the second carries it on.
    for (int pass = 0; pass < 2; ++pass) {
        value[1] += value[0] >> 44;
        value[0] &= kLow44;
        value[2] += value[1] >> 44;
        value[1] &= kLow44;
        // Bits from 2^130 upwards return to the bottom times 5, because 2^130 equals 5 modulo the
        // prime.
        value[0] += 5 * (value[2] >> 42);
        value[2] &= kLow42;
    }
    value[1] += value[0] >> 44;
    value[0] &= kLow44;
    value[2] += value[1] >> 44;
    value[1] &= kLow44;
    // Adding 5 reaches bit 130 exactly when the value is at least the prime, and dropping that bit
    // then completes the subtraction. For 2^130 - 4 the sum is 2^130 + 1, so the result is 1.
    poly1305::Limbs plusFive = {value[0] + 5, value[1], value[2]};
    plusFive[1] += plusFive[0] >> 44;
    plusFive[0] &= kLow44;
    plusFive[2] += plusFive[1] >> 44;
    plusFive[1] &= kLow44;
    if (plusFive[2] >> 42 != 0) return {plusFive[0], plusFive[1], plusFive[2] & kLow42};
    return value;
}

TEST(CpuPaths, ChaCha20WithPoly1305) {
    expectAllAgree(chacha_poly::kernels(), [](chacha_poly::Kernel kernel, ByteView data) {
        ChaCha20 cipher(sample(32), sample(12), 0xFFFFFFF0);
        const poly1305::Limbs r = poly1305::toLimbs(0x0FFFFFFC0FFFFFFF, 0x0FFFFFFC0FFFFFFC);  // the largest
        // All limbs full make 2^130 - 1, which is above the prime, so kernels have to cope with an
        // accumulator that is not reduced.
        poly1305::Limbs accumulator = {poly1305::kLow44, poly1305::kLow44, poly1305::kLow42};
        DataBuffer out(data);
        size_t done = kernel(cipher.state(), accumulator, r, data, out.data(), true);
        done += kernel(cipher.state(), accumulator, r, out, out.data(), false);  // in place
        // The accumulator is compared by value, since equal values may have different limbs. State
        // word 12 is the block counter, which starts 16 below its wrap; word 13 shows whether a
        // carry leaks into the nonce.
        return std::tuple(out, reduced(accumulator), done, cipher.state()[12], cipher.state()[13]);
    });
}

TEST(CpuPaths, Poly1305) {
    expectAllAgree(poly1305::kernels(), [](poly1305::Kernel kernel, ByteView data) {
        // The key comes from the tested bytes, so the 0xFF buffer also supplies a key of 0xFF
        // bytes.
        _vnPoly1305 mac(SecretBytes<32>{data}, kernel);
        mac.update(data);
        // The second update usually starts inside a block: with 21 bytes, 5 are pending, 11
        // complete that block and 10 remain.
        mac.update(data);
        return toHex(mac.finalize());
    });
}

}  // namespace
}  // namespace vantrel
