/*
 * Converts between UTF-16LE and both forms of UTF-7. Each direction has an outer loop that handles
 * directly written characters and hands base64 runs to encodeRun or decodeRun, which advance the
 * caller's view past what they used. The variant selects the shift character, the base64 alphabet
 * and the set of characters that stand for themselves.
 */
#include "text/charset/utf7.h"

#include "core/ascii.h"

namespace vantrel {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kMailboxAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
constexpr std::string_view kDirectPunctuation = "'(),-./:? \t\r\n";
constexpr char16_t kByteOrderMark = 0xFEFF;
constexpr uint8_t kEndOfRun = '-';

std::string_view alphabetOf(Utf7Variant variant) {
    return variant == Utf7Variant::mailbox ? kMailboxAlphabet : kAlphabet;
}

uint8_t shiftOf(Utf7Variant variant) {
    return variant == Utf7Variant::mailbox ? '&' : '+';
}

bool isWrittenDirectly(char16_t unit, Utf7Variant variant) {
    // Has to come before the cast to char, which would cut U+0141 down to 0x41 and let it pass as
    // the letter A.
    if (unit >= 0x7F) return false;
    if (variant == Utf7Variant::mailbox) return unit >= ' ';
    const auto character = static_cast<char>(unit);
    return isAlnum(character) || kDirectPunctuation.find(character) != std::string_view::npos;
}

// Takes the units that form one run off the input and writes them in base64.
void encodeRun(ByteView& utf16, DataBuffer& out, Utf7Variant variant) {
    const std::string_view alphabet = alphabetOf(variant);
    uint32_t bits = 0;
    int pending = 0;
    out.appendChar(shiftOf(variant));
    // The first unit must be one that is not written directly. Otherwise nothing would be consumed
    // here and the loop in encodeUtf7 would not advance.
    for (; utf16.size() >= 2 && !isWrittenDirectly(loadLe16(utf16.data()), variant); utf16 = utf16.subspan(2)) {
        // At most 4 bits are left over from the unit before, so 20 bits are in use; digits already
        // written may fall off the top.
        bits = bits << 16 | loadLe16(utf16.data());
        for (pending += 16; pending >= 6; pending -= 6) out.appendChar(alphabet[bits >> (pending - 6) & 0x3F]);
    }
    // Pads the last digit with zero bits. U+00E9 gives the digits 0 and 14 and leaves 1001, which
    // becomes 100100 or 36: "+AOk-" in the standard variant.
    if (pending > 0) out.appendChar(alphabet[bits << (6 - pending) & 0x3F]);
    out.appendChar(kEndOfRun);
}

// Takes what follows a shift character off the input.
bool decodeRun(ByteView& utf7, DataBuffer& out, Utf7Variant variant) {
    // A shift character followed at once by '-' stands for the shift character itself.
    if (!utf7.empty() && utf7[0] == kEndOfRun) {
        out.appendUint16_le(shiftOf(variant));
        utf7 = utf7.subspan(1);
        return true;
    }
    const size_t sizeBefore = out.size();
    uint32_t bits = 0;
    int pending = 0;
    for (; !utf7.empty(); utf7 = utf7.subspan(1)) {
        const size_t value = alphabetOf(variant).find(static_cast<char>(utf7[0]));
        if (value == std::string_view::npos) break;
        bits = bits << 6 | static_cast<uint32_t>(value);
        pending += 6;
        if (pending < 16) continue;
        pending -= 16;
        out.appendUint16_le(static_cast<uint16_t>(bits >> pending));
        // Keeping only the unread bits lets the return statement see whether the padding is zero.
        // "AOk" holds 18 bits: 16 make U+00E9 and the remaining 2 are 0.
        bits &= (1U << pending) - 1;
    }
    if (!utf7.empty() && (utf7[0] == kEndOfRun || utf7[0] == shiftOf(variant))) utf7 = utf7.subspan(1);
    return out.size() > sizeBefore && bits == 0;
}

}  // namespace

void encodeUtf7(ByteView utf16, DataBuffer& out, Utf7Variant variant) {
    if (variant == Utf7Variant::standard && utf16.size() >= 2 && loadLe16(utf16.data()) == kByteOrderMark) {
        utf16 = utf16.subspan(2);
    }
    while (utf16.size() >= 2) {
        const char16_t unit = loadLe16(utf16.data());
        // The shift character is tested first because '+' is not a direct character in the
        // standard variant and would otherwise open a run. Inside a run it is encoded like any
        // other unit there.
        const bool isShift = unit == shiftOf(variant);
        if (!isShift && !isWrittenDirectly(unit, variant)) {
            encodeRun(utf16, out, variant);
            continue;
        }
        out.appendChar(static_cast<uint8_t>(unit));
        if (isShift) out.appendChar(kEndOfRun);
        utf16 = utf16.subspan(2);
    }
}

bool decodeUtf7(ByteView utf7, DataBuffer& out, Utf7Variant variant) {
    bool wellFormed = true;
    while (!utf7.empty()) {
        const uint8_t byte = utf7[0];
        utf7 = utf7.subspan(1);
        if (byte == shiftOf(variant)) {
            // Decoding goes on after a malformed run, so one fault spoils the result but not the
            // text that follows.
            wellFormed &= decodeRun(utf7, out, variant);
        } else {
            out.appendUint16_le(byte);
            wellFormed &= byte < 0x80;
        }
    }
    return wellFormed;
}

}  // namespace vantrel
