// Base64 with AVX2: 24 bytes to 32 characters and back in a few shuffles and multiplications, with no table in memory.
// The characters are told apart by their two nibbles: each nibble picks a set of bits from a register, and a
// character is in the alphabet when the two sets meet.
#ifdef __x86_64__

#include <immintrin.h>

#include "core/base64_kernels.h"

#define AVX2_TARGET gnu::target("avx2")

namespace vantrel::base64 {
namespace {

constexpr size_t kBytesPerStep = 24;
constexpr size_t kCharactersPerStep = 32;

[[AVX2_TARGET]] inline __m256i inBothLanes(__m128i value) {
    return _mm256_broadcastsi128_si256(value);
}

// Puts each group of three bytes into a 32-bit word, then each 6 bits into a byte of its own, in writing order.
[[AVX2_TARGET]] inline __m256i splitIntoSixes(const uint8_t* bytes) {
    const __m256i twelve = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12)));
    // The word of bytes a, b, c becomes b a c b, which puts each 6-bit field within one 16-bit half.
    const __m256i spread =
        _mm256_shuffle_epi8(twelve, inBothLanes(_mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10)));
    const __m256i firstAndThird =
        _mm256_mulhi_epu16(spread & _mm256_set1_epi32(0x0FC0FC00), _mm256_set1_epi32(0x04000040));
    const __m256i secondAndFourth =
        _mm256_mullo_epi16(spread & _mm256_set1_epi32(0x003F03F0), _mm256_set1_epi32(0x01000010));
    return firstAndThird | secondAndFourth;
}

// 0-25 'A'-'Z', 26-51 'a'-'z', 52-61 '0'-'9', then the two that differ between the alphabets. The value picks an
// offset: 0-51 by comparison, the rest by how far they are beyond 51.
[[AVX2_TARGET]] inline __m256i toCharacters(__m256i sixes, Alphabet alphabet) {
    const char plus = alphabet == Alphabet::Url ? '-' : '+';
    const char slash = alphabet == Alphabet::Url ? '_' : '/';
    __m256i pick = _mm256_subs_epu8(sixes, _mm256_set1_epi8(51));
    pick |= _mm256_cmpgt_epi8(_mm256_set1_epi8(26), sixes) & _mm256_set1_epi8(13);
    constexpr char kDigit = '0' - 52;
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, kDigit, kDigit, kDigit, kDigit, kDigit, kDigit, kDigit, kDigit, kDigit, kDigit,
                      static_cast<char>(plus - 62), static_cast<char>(slash - 63), 'A', 0, 0);
    return _mm256_add_epi8(sixes, _mm256_shuffle_epi8(inBothLanes(offsets), pick));
}

[[AVX2_TARGET]] size_t encode(ByteView bytes, Alphabet alphabet, char* out) {
    size_t at = 0;
    // Each step reads 28 bytes and uses 24.
    for (; bytes.size() - at >= kBytesPerStep + 4; at += kBytesPerStep, out += kCharactersPerStep) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), toCharacters(splitIntoSixes(&bytes[at]), alphabet));
    }
    return at + encodePortable(bytes.subspan(at), alphabet, out);
}

// Bits for the rows of the character chart: 'A'-'Z' and 'a'-'z' take two rows each, split at 'O'/'P' and 'o'/'p'.
enum Rows : uint8_t {
    kFromOne = 1,      // rows 4 and 6: 1 to F
    kToTen = 2,        // rows 5 and 7: 0 to A
    kDigits = 4,       // row 3: 0 to 9
    kSigns = 8,        // row 2: '+' and '/', and '-' for URLs
    kUnderscore = 16,  // row 5: F, for URLs
};

struct Classes {
    __m128i byHigh;
    __m128i byLow;
};

[[AVX2_TARGET]] inline Classes classesOf(Alphabet alphabet) {
    const bool url = alphabet == Alphabet::Url;
    const char underscore = url ? kUnderscore : 0;
    const char minus = url ? kSigns : 0;
    const __m128i byHigh = _mm_setr_epi8(0, 0, kSigns, kDigits, kFromOne, static_cast<char>(kToTen | underscore),
                                         kFromOne, kToTen, 0, 0, 0, 0, 0, 0, 0, 0);
    constexpr char kLow = kToTen | kDigits;
    constexpr char kMiddle = kFromOne | kToTen | kDigits;
    const __m128i byLow =
        _mm_setr_epi8(kLow, kMiddle, kMiddle, kMiddle, kMiddle, kMiddle, kMiddle, kMiddle, kMiddle, kMiddle,
                      kFromOne | kToTen, kFromOne | kSigns, kFromOne, static_cast<char>(kFromOne | minus), kFromOne,
                      static_cast<char>(kFromOne | kSigns | underscore));
    return {byHigh, byLow};
}

// Zero where every character is in the alphabet; otherwise the values are not used.
[[AVX2_TARGET]] inline uint32_t toSixes(__m256i& characters, const Classes& classes, Alphabet alphabet) {
    const __m256i high = _mm256_srli_epi16(characters, 4) & _mm256_set1_epi8(0x0F);
    const __m256i low = characters & _mm256_set1_epi8(0x0F);
    const __m256i meet =
        _mm256_shuffle_epi8(inBothLanes(classes.byHigh), high) & _mm256_shuffle_epi8(inBothLanes(classes.byLow), low);
    const auto outside = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(meet, _mm256_setzero_si256())));

    // What each row adds; row 2 and '_' need their own.
    const __m128i byRow = _mm_setr_epi8(0, 0, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    __m256i offset = _mm256_shuffle_epi8(inBothLanes(byRow), high);
    offset = _mm256_blendv_epi8(offset, _mm256_set1_epi8(16), _mm256_cmpeq_epi8(characters, _mm256_set1_epi8('/')));
    if (alphabet == Alphabet::Url) {
        offset = _mm256_blendv_epi8(offset, _mm256_set1_epi8(17), _mm256_cmpeq_epi8(characters, _mm256_set1_epi8('-')));
        offset =
            _mm256_blendv_epi8(offset, _mm256_set1_epi8(-32), _mm256_cmpeq_epi8(characters, _mm256_set1_epi8('_')));
    }
    characters = _mm256_add_epi8(characters, offset);
    return outside;
}

// Four 6-bit values to three bytes in each 32-bit word, then the 24 bytes together.
[[AVX2_TARGET]] inline void joinSixes(__m256i sixes, uint8_t* out) {
    const __m256i pairs = _mm256_maddubs_epi16(sixes, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i ordered =
        _mm256_shuffle_epi8(groups, inBothLanes(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)));
    const __m256i packed = _mm256_permutevar8x32_epi32(ordered, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
}

[[AVX2_TARGET]] size_t decode(ByteView text, Alphabet alphabet, uint8_t* out) {
    const Classes classes = classesOf(alphabet);
    size_t at = 0;
    for (; text.size() - at >= kCharactersPerStep; at += kCharactersPerStep, out += kBytesPerStep) {
        __m256i characters = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&text[at]));
        if (toSixes(characters, classes, alphabet) != 0) break;
        joinSixes(characters, out);
    }
    return at + decodePortable(text.subspan(at), alphabet, out);
}

}  // namespace

const Kernel kAvx2Kernel = {encode, decode};

}  // namespace vantrel::base64

#endif
