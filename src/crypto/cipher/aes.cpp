/*
 * Computes AES in portable code from tables built at compile time, and chooses among the kernels
 * that can run on this CPU. Each round table joins the byte substitution with the column mixing,
 * so a round is sixteen lookups. The constructor expands the key with the chosen kernel, then
 * derives the decryption keys from the encryption keys, so expandKey has to run before invertKeys.
 * Chained modes go to the kernel where it has a function for them, otherwise to BlockCipher.
 */
#include "crypto/cipher/aes.h"

#include "crypto/cipher/gf256.h"
#include "platform/cpu_features.h"

namespace vantrel {
namespace aes {
namespace {

using ByteTable = std::array<uint8_t, 256>;
using WordTable = std::array<uint32_t, 256>;

constexpr unsigned kPolynomial = 0x11B;

// The inverse in the field, then the affine map of FIPS 197 section 5.1.1. The powers of 3 are all non-zero bytes.
constexpr ByteTable kSbox = [] {
    ByteTable powers{1};
    // powers[i] is 3 to the i, and 3 to the 255 is 1, so powers[255 - i] is the inverse of
    // powers[i].
    for (size_t i = 1; i < powers.size(); ++i) powers[i] = gf256Multiply(powers[i - 1], 3, kPolynomial);
    // Zero has no inverse and is not among the powers, so its entry is set here.
    ByteTable box{0x63};
    for (size_t i = 0; i < 255; ++i) {
        box[powers[i]] = 0x63;
        // Byte 1 is its own inverse: its five rotations xor to 0x1F, and 0x63 ^ 0x1F gives 0x7C.
        for (int shift = 0; shift < 5; ++shift) box[powers[i]] ^= std::rotl(powers[255 - i], shift);
    }
    return box;
}();

constexpr ByteTable kInverseSbox = [] {
    ByteTable box{};
    for (size_t i = 0; i < box.size(); ++i) box[kSbox[i]] = static_cast<uint8_t>(i);
    return box;
}();

// Doubles the four bytes of a word in the field.
constexpr uint32_t doubleBytes(uint32_t word) {
    // Masking the top bits first keeps the shift from spilling into the next byte. Each top bit
    // then selects 0x1B for its own byte, so 0x80 becomes 0x1B.
    return ((word & 0x7F7F7F7F) << 1) ^ ((word >> 7 & 0x01010101) * (kPolynomial & 0xFF));
}

// Row r becomes 2a[r] ^ 3a[r+1] ^ a[r+2] ^ a[r+3]: column 0x00000001 gives 0x03010102.
constexpr uint32_t mixColumn(uint32_t column) {
    const uint32_t next = std::rotr(column, 8);
    return doubleBytes(column ^ next) ^ next ^ std::rotr(column ^ next, 16);
}

// Multiplies by 5 and 4 first, which turns the forward mixing into its inverse: 0x00000001 gives
// 0x0B0D090E.
constexpr uint32_t unmixColumn(uint32_t column) {
    return mixColumn(column ^ doubleBytes(doubleBytes(column ^ std::rotr(column, 16))));
}

// What a byte in a column's first row adds to the column in one round; the other rows are rotations of it.
constexpr WordTable roundTable(const ByteTable& box, uint32_t (*mix)(uint32_t)) {
    WordTable table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = mix(box[i]);
    return table;
}

constexpr WordTable kEncryptionTable = roundTable(kSbox, mixColumn);
constexpr WordTable kDecryptionTable = roundTable(kInverseSbox, unmixColumn);

// Row r of a column comes from the column kRowShift * r further on.
template <int kRowShift, class Table>
void applyRound(std::array<uint32_t, 4>& state, const Table& table, const uint32_t* key) {
    // Every new column reads bytes from all four old ones, so the old state must be kept.
    const std::array<uint32_t, 4> before = state;
#pragma GCC unroll 4
    for (int column = 0; column < 4; ++column) {
        state[column] = key[column];
#pragma GCC unroll 4
        for (int row = 0; row < 4; ++row) {
            // A shift of 3 is a shift of -1 modulo 4, which is how decryption undoes the row
            // shift.
            const uint32_t byte = before[(column + kRowShift * row) % 4] >> (8 * row) & 0xFF;
            state[column] ^= std::rotl(uint32_t{table[byte]}, 8 * row);
        }
    }
}

template <int kRowShift, const WordTable& kTable, const ByteTable& kLastBox>
void processPortable(const RoundKeys& keys, ByteView in, uint8_t* out) {
    for (size_t offset = 0; offset < in.size(); offset += Aes::kBlockSize) {
        std::array<uint32_t, 4> state;
        for (size_t i = 0; i < 4; ++i) state[i] = loadLe32(&in[offset + 4 * i]) ^ keys.words[i];
        for (int round = 1; round < keys.rounds; ++round) applyRound<kRowShift>(state, kTable, &keys.words[4 * round]);
        // The last round has no column mixing, so it looks up plain bytes, which the rotation only
        // moves to their row.
        applyRound<kRowShift>(state, kLastBox, &keys.words[4 * keys.rounds]);
        for (size_t i = 0; i < 4; ++i) storeLe32(out + offset + 4 * i, state[i]);
    }
}

uint32_t subWordPortable(uint32_t word) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) result |= uint32_t{kSbox[word >> shift & 0xFF]} << shift;
    return result;
}

constexpr Kernel kPortableKernel = {subWordPortable, processPortable<1, kEncryptionTable, kSbox>,
                                    processPortable<3, kDecryptionTable, kInverseSbox>, nullptr, nullptr};

}  // namespace

std::vector<const Kernel*> kernels() {
    std::vector<const Kernel*> available{&kPortableKernel};
#ifdef __x86_64__
    const CpuFeatures& cpu = cpuFeatures();
    // The VAES kernels pass their remainders to the AES-NI one, so they need its features too.
    if (cpu.aesNi && cpu.sse41) available.push_back(&kAesNiKernel);
    if (cpu.aesNi && cpu.sse41 && cpu.vaes) available.push_back(&kVaes256Kernel);
    if (cpu.aesNi && cpu.vaes && cpu.avx512) available.push_back(&kVaesKernel);
#endif
    return available;
}

const Kernel& fastestKernel() {
    static const Kernel& kernel = *kernels().back();
    return kernel;
}

}  // namespace aes

Aes::Aes(ByteView key, const aes::Kernel& kernel) : BlockCipher(kBlockSize), kernel_(&kernel) {
    // 5 bytes give 16, 17 give 24 and 40 give 32.
    const size_t keySize = std::clamp<size_t>((key.size() + 7) / 8 * 8, 16, 32);
    expandKey(SecretBytes<32>(key).first(keySize));
    invertKeys();
}

// FIPS 197 section 5.2.
void Aes::expandKey(ByteView key) {
    const size_t keyWords = key.size() / 4;
    auto& words = encryptionKeys_.words;
    encryptionKeys_.rounds = static_cast<int>(keyWords) + 6;
    for (size_t i = 0; i < keyWords; ++i) words[i] = loadLe32(&key[4 * i]);
    uint32_t roundConstant = 1;
    // This makes 44, 52 or 60 words, four for each round and four for the start; 60 fills the
    // array.
    for (size_t i = keyWords, place = 0; i < 4 * (keyWords + 7); ++i) {
        uint32_t word = words[i - 1];
        if (place == 0) {
            word = kernel_->subWord(std::rotr(word, 8)) ^ roundConstant;
            roundConstant = aes::doubleBytes(roundConstant);
        } else if (keyWords == 8 && place == 4) {
            word = kernel_->subWord(word);
        }
        words[i] = words[i - keyWords] ^ word;
        if (++place == keyWords) place = 0;
    }
}

// The keys of the equivalent inverse cipher, FIPS 197 section 5.3.5.
void Aes::invertKeys() {
    const int rounds = decryptionKeys_.rounds = encryptionKeys_.rounds;
    for (int round = 0; round <= rounds; ++round) {
        for (int column = 0; column < 4; ++column) {
            const uint32_t word = encryptionKeys_.words[4 * (rounds - round) + column];
            // The decryption rounds mix the columns before adding the key, so the inner keys must
            // be mixed as well.
            decryptionKeys_.words[4 * round + column] = round == 0 || round == rounds ? word : aes::unmixColumn(word);
        }
    }
}

void Aes::cbcEncrypt(uint8_t* chain, ByteView in, uint8_t* out) const {
    if (!kernel_->cbcEncrypt) return BlockCipher::cbcEncrypt(chain, in, out);
    kernel_->cbcEncrypt(encryptionKeys_, chain, in, out);
}

void Aes::ctr32Process(const uint8_t* counter, ByteView in, uint8_t* out) const {
    if (!kernel_->ctr32) return BlockCipher::ctr32Process(counter, in, out);
    kernel_->ctr32(encryptionKeys_, counter, in, out);
}

}  // namespace vantrel
