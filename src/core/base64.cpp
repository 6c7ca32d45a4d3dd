/*
 * Encoding and decoding share one plan: a kernel chosen once per process takes the whole groups in
 * bulk, and the code here deals with what the kernel leaves. For encoding, that is a last group of
 * one or two bytes, which is filled up with zeros and padded. For decoding, it is whatever made
 * the kernel stop: a loop then gathers bits one character at a time and returns to the kernel at
 * the next byte boundary. The public functions choose the alphabet and the kind of output, while
 * the two validity checks work on the text alone and decode nothing.
 */
#include "core/base64.h"

#include <array>
#include <cstring>

#include "core/ascii.h"
#include "core/base64_kernels.h"
#include "core/byte_set.h"
#include "core/data_buffer.h"
#include "platform/cpu_features.h"

namespace vantrel {
namespace {

constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The two characters for every 12 bits, so that a group takes two look-ups.
using EncodeTable = std::array<std::array<char, 2>, 4096>;

// The upper six bits of the index choose the first character and the lower six the second: 0x4D6
// splits into 19 and 22, which gives "TW".
constexpr EncodeTable makeEncodeTable(std::string_view alphabet) {
    EncodeTable table{};
    for (size_t bits = 0; bits < table.size(); ++bits) table[bits] = {alphabet[bits >> 6], alphabet[bits & 0x3F]};
    return table;
}

// The six bits of each character. Anything else is negative, and makes any group that it is shifted into negative.
using DecodeTable = std::array<int8_t, 256>;
// Both are negative, so decodePortable needs only a sign test, while decode tells them apart to
// skip the byte or end the input.
constexpr int8_t kSkip = -1;
constexpr int8_t kStop = -2;

// With both alphabets given, the 62 shared characters are written twice with the same value, '+'
// and '-' both become 62, and '/' and '_' both become 63.
constexpr DecodeTable makeDecodeTable(std::initializer_list<std::string_view> alphabets) {
    DecodeTable table{};
    table.fill(kSkip);
    table['='] = table['\0'] = kStop;
    for (const std::string_view alphabet : alphabets) {
        for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<uint8_t>(alphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr EncodeTable kStandardPairs = makeEncodeTable(kStandardAlphabet);
constexpr EncodeTable kUrlPairs = makeEncodeTable(kUrlAlphabet);
constexpr DecodeTable kStandardValues = makeDecodeTable({kStandardAlphabet});
constexpr DecodeTable kEitherValues = makeDecodeTable({kStandardAlphabet, kUrlAlphabet});

// "Man" is 0x4D616E; its halves 0x4D6 and 0x16E look up "TW" and "Fu".
void encodeGroup(const uint8_t* bytes, const EncodeTable& pairs, char* out) {
    const auto group = static_cast<uint32_t>(bytes[0] << 16 | bytes[1] << 8 | bytes[2]);
    std::memcpy(out, pairs[group >> 12].data(), 2);
    std::memcpy(out + 2, pairs[group & 0xFFF].data(), 2);
}

}  // namespace

size_t base64::encodePortable(ByteView bytes, Alphabet alphabet, char* out) {
    const EncodeTable& pairs = alphabet == base64::Alphabet::Url ? kUrlPairs : kStandardPairs;
    size_t at = 0;
    // Stops before an incomplete group: of 7 bytes it takes 6, and the caller must handle the last
    // one.
    for (; at + 3 <= bytes.size(); at += 3, out += 4) encodeGroup(bytes.data() + at, pairs, out);
    return at;
}

size_t base64::decodePortable(ByteView text, Alphabet alphabet, uint8_t* out) {
    const DecodeTable& values = alphabet == base64::Alphabet::Url ? kEitherValues : kStandardValues;
    size_t at = 0;
    for (; at + 4 <= text.size(); at += 4, out += 3) {
        const uint8_t* in = &text[at];
        // The values are promoted to int with their sign, so a single negative one keeps the top
        // bit set through the shifts and ORs. Four valid values give at most 0xFFFFFF, which is
        // positive.
        const int32_t group = values[in[0]] << 18 | values[in[1]] << 12 | values[in[2]] << 6 | values[in[3]];
        // Leaving before the writes and before `at` moves on lets the caller resume at the start
        // of the bad group.
        if (group < 0) break;
        out[0] = static_cast<uint8_t>(group >> 16);
        out[1] = static_cast<uint8_t>(group >> 8);
        out[2] = static_cast<uint8_t>(group);
    }
    return at;
}

namespace {

constexpr base64::Kernel kPortableKernel = {base64::encodePortable, base64::decodePortable};

void encode(ByteView bytes, base64::Alphabet alphabet, std::string& out) {
    const size_t start = out.size();
    // Rounds up to whole groups, so 4 bytes get 8 characters. Existing content of `out` stays in
    // front.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* next = out.data() + start;
    const size_t at = base64::fastestKernel().encode(bytes, alphabet, next);
    next += at / 3 * 4;

    const size_t left = bytes.size() - at;
    if (left == 0) return;
    // The zeros supply the missing low bits of the last character that carries data.
    uint8_t last[3] = {};
    std::memcpy(last, bytes.data() + at, left);
    base64::encodePortable({last, 3}, alphabet, next);
    // The group was written as four characters, and those made from zeros alone are now
    // overwritten. One byte keeps two characters and gets "==", so "M" becomes "TQ=="; two bytes
    // keep three and get "=".
    std::memset(next + left + 1, '=', 3 - left);
}

// Decodes for as long as the input is groups of four alphabet characters, and advances both pointers.
void decodeCleanGroups(const uint8_t*& in, const uint8_t* end, base64::Alphabet alphabet, uint8_t*& out) {
    const size_t taken = base64::fastestKernel().decode({in, static_cast<size_t>(end - in)}, alphabet, out);
    in += taken;
    out += taken / 4 * 3;
}

void decode(std::string_view text, base64::Alphabet alphabet, DataBuffer& out) {
    if (text.empty()) return;
    const DecodeTable& values = alphabet == base64::Alphabet::Url ? kEitherValues : kStandardValues;
    // An upper bound, as skipped characters give nothing. Seven characters hold 42 bits, which is
    // 5 bytes, and 7 / 4 * 3 + 2 is 5.
    const MutableByteView room = out.extend(text.size() / 4 * 3 + 2);
    uint8_t* next = room.data();
    const uint8_t* in = asBytes(text).data();
    const uint8_t* const end = in + text.size();
    uint32_t bits = 0;
    unsigned bitCount = 0;
    while (true) {
        // The kernel assumes that a group starts here, so it may only run with no bits pending.
        // After a line break between groups is skipped, the next pass brings the kernel back in.
        if (bitCount == 0) decodeCleanGroups(in, end, alphabet, next);
        // The end of the text counts as a stop, so both ways out of the loop share the clean-up
        // below.
        const int8_t value = in == end ? kStop : values[*in++];
        if (value == kStop) break;
        if (value == kSkip) continue;
        // Bits already written out are not cleared; they move up and are dropped by the cast to a
        // byte.
        bits = bits << 6 | static_cast<uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            *next++ = static_cast<uint8_t>(bits >> bitCount);
        }
    }
    // Gives back the unused room. Fewer than 8 pending bits are discarded: "TQ==" yields one byte
    // and drops 4 bits.
    out.shorten(room.size() - static_cast<size_t>(next - room.data()));
}

}  // namespace

namespace base64 {

std::vector<const Kernel*> kernels() {
    std::vector<const Kernel*> available{&kPortableKernel};
#ifdef __x86_64__
    // Running AVX2 instructions on a CPU without them would end the process, so this kernel is
    // listed only after the check.
    if (cpuFeatures().avx2) available.push_back(&kAvx2Kernel);
#endif
    return available;
}

const Kernel& fastestKernel() {
    // The vector is temporary, but its pointers refer to kernels with static storage, so the
    // reference stays valid. The choice is made on the first call, and relies on the fastest being
    // last.
    static const Kernel& kernel = *kernels().back();
    return kernel;
}

}  // namespace base64

void encodeBase64(ByteView bytes, std::string& out) {
    encode(bytes, base64::Alphabet::Standard, out);
}

void encodeBase64Url(ByteView bytes, std::string& out) {
    encode(bytes, base64::Alphabet::Url, out);
}

std::string toBase64(ByteView bytes) {
    std::string text;
    encodeBase64(bytes, text);
    return text;
}

std::string toBase64Url(ByteView bytes) {
    std::string text;
    encodeBase64Url(bytes, text);
    while (text.ends_with('=')) text.pop_back();
    return text;
}

void appendBase64Decoded(std::string_view text, DataBuffer& out) {
    decode(text, base64::Alphabet::Standard, out);
}

void appendBase64UrlDecoded(std::string_view text, DataBuffer& out) {
    decode(text, base64::Alphabet::Url, out);
}

DataBuffer decodeBase64(std::string_view text) {
    DataBuffer bytes;
    appendBase64Decoded(text, bytes);
    return bytes;
}

DataBuffer decodeBase64Url(std::string_view text) {
    DataBuffer bytes;
    appendBase64UrlDecoded(text, bytes);
    return bytes;
}

// The length is not checked, so "abc" passes, as does an empty text. Data after padding fails: in
// "TQ==TQ==" the second 'T' is in neither set that applies there.
bool isBase64(std::string_view text) {
    static constexpr ByteSet kBody = ByteSet(kStandardAlphabet).with(kWhitespace);
    static constexpr ByteSet kTail = ByteSet("=").with(kWhitespace);
    return kTail.skipIn(text, kBody.skipIn(text)) == text.size();
}

bool isBase64Url(std::string_view text) {
    static constexpr ByteSet kBody = ByteSet(kUrlAlphabet);
    const size_t body = kBody.skipIn(text);
    const std::string_view padding = text.substr(body);
    // One character beyond whole groups carries 6 bits, too few for a byte.
    if (body % 4 == 1 || padding.size() > 2 || padding.find_first_not_of('=') != std::string_view::npos) return false;
    // Padding, where there is any, fills the last group and no more.
    if (!padding.empty() && (body % 4 == 0 || (body + padding.size()) % 4 != 0)) return false;
    // Whole groups leave no spare bits. This also covers the empty text, for which text[body - 1]
    // below would be out of range.
    if (body % 4 == 0) return true;
    // The last character carries 4 or 2 bits that no byte takes.
    const size_t value = kUrlAlphabet.find(text[body - 1]);
    // "TQ" passes because 'Q' is 16, with its low four bits clear. "TR" would decode to the same
    // byte, but 'R' is 17 and fails.
    return (value & (body % 4 == 2 ? 0x0F : 0x03)) == 0;
}

}  // namespace vantrel
