/*
 * Finds where a piece of text can be cut so that the part before the cut converts on its own.
 * wholeCharactersLength picks a rule by code page: some look only at the last few bytes, while
 * double-byte and ISO 2022 text is scanned from its start, because there the meaning of a byte
 * depends on those before it. The bytes after the cut belong in front of the next piece.
 */
#include "text/charset/whole_characters.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/utf.h"
#include "text/charset/code_page_table.h"
#include "text/charset/code_pages.h"

namespace vantrel {
namespace {

constexpr char kEscape = 0x1B;
constexpr char kShiftOut = 0x0E;
constexpr char kShiftIn = 0x0F;

size_t wholeUtf8(std::string_view text) {
    // A sequence has at most 4 bytes, so a cut one shows at most 3.
    constexpr size_t kLongestPartial = 3;
    for (size_t held = 1; held <= std::min(kLongestPartial, text.size()); ++held) {
        const char byte = text[text.size() - held];
        // In "a" E2 82 the lead byte is found at held 2 and announces 3 bytes, so the result is 1.
        if (!isUtf8Continuation(byte)) return text.size() - (utf8SequenceLength(byte) > held ? held : 0);
    }
    return text.size();
}

size_t wholeUtf16(ByteView text, bool bigEndian) {
    const size_t even = text.size() - text.size() % 2;
    if (even == 0) return 0;
    const uint8_t* last = &text[even - 2];
    return isHighSurrogate(bigEndian ? loadBe16(last) : loadLe16(last)) ? even - 2 : even;
}

size_t wholeDoubleByte(ByteView text, const CodePageTable& table) {
    size_t at = 0;
    while (at < text.size()) {
        // A high byte with a character of its own in the table is not a lead byte and stands
        // alone.
        const bool isLead = text[at] >= 0x80 && table.units()[text[at]] == 0;
        if (isLead && at + 1 == text.size()) break;
        at += isLead ? 2 : 1;
    }
    return at;
}

size_t wholeUtf7(std::string_view text) {
    size_t runStart = text.size();
    while (runStart > 0 && (isAlnum(text[runStart - 1]) || text[runStart - 1] == '+' || text[runStart - 1] == '/')) {
        --runStart;
    }
    // Takes the first '+' of the trailing stretch, because later ones may be digits of the same
    // run. "a b+AOk" gives 3; with a closing '-' the stretch is empty and all the text counts.
    return std::min(text.find('+', runStart), text.size());
}

size_t wholeIso2022(std::string_view text) {
    constexpr std::string_view kKoreanDesignation = "\x1B$)C";
    constexpr size_t kEscapeLength = 3;
    size_t whole = 0;
    bool shifted = false;
    for (size_t at = 0; at < text.size();) {
        const std::string_view rest = text.substr(at);
        size_t length = 1;
        // This designation does not shift by itself and is 4 bytes long. Three bytes are enough to
        // recognize it, so one that is cut off after them is still held back.
        if (rest.starts_with(kKoreanDesignation.substr(0, kEscapeLength))) {
            length = kKoreanDesignation.size();
        } else if (rest.front() == kEscape) {
            length = kEscapeLength;
            shifted = !rest.starts_with("\x1B(B") && !rest.starts_with("\x1B(J");
        } else if (rest.front() == kShiftOut || rest.front() == kShiftIn) {
            shifted = rest.front() == kShiftOut;
        }
        at += length;
        // An escape cut off by the end moves `at` past the size and is not counted. For "ab" ESC $
        // B and two more bytes the result stays 2 until an escape back to single bytes arrives.
        if (!shifted && at <= text.size()) whole = at;
    }
    return whole;
}

}  // namespace

// Code page 0 is treated as UTF-8. A code page without a double-byte table has nothing to hold
// back.
size_t wholeCharactersLength(int codePage, ByteView text) {
    if (codePage == kCodePageUtf8 || codePage == 0) return wholeUtf8(asText(text));
    if (isUtf16(codePage)) return wholeUtf16(text, codePage == kCodePageUtf16Be);
    if (isUtf32(codePage)) return text.size() - text.size() % 4;
    if (codePage == kCodePageUtf7) return wholeUtf7(asText(text));
    if (isIso2022(codePage)) return wholeIso2022(asText(text));
    const CodePageTable* table = CodePageTable::find(codePage);
    return table && table->isDoubleByte() ? wholeDoubleByte(text, *table) : text.size();
}

}  // namespace vantrel
