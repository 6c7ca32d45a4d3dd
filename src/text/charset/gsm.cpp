/*
 * Looks characters up by position in parallel tables, giving one byte for each, or an escape and a
 * second byte for the extension characters. Both directions share those two tables, so a change to
 * one affects both. A character that cannot be carried does not stop the work; it only makes the
 * final result false.
 */
#include "text/charset/gsm.h"

#include "core/utf.h"

namespace vantrel {
namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr size_t kNotFound = std::string_view::npos;

// Indexed by septet.
constexpr std::u32string_view kAlphabet =
    U"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1BÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
    U"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà";
static_assert(kAlphabet.size() == 0x80);

// The characters of the extension table, and the septet that follows the escape for each.
constexpr std::u32string_view kExtended = U"\f^{}\\[~]|€";
// Paired with kExtended by index: the euro sign, the last one, goes out as 0x1B 0x65.
constexpr std::string_view kExtendedSeptets = "\x0A\x14\x28\x29\x2F\x3C\x3D\x3E\x40\x65";

constexpr std::u32string_view kAccented = U"ÀÁÂÃÈÊËÌÍÎÏÒÓÔÕÙÚÛÝáâãêëíîïðóôõúûýÿç";
constexpr std::string_view kUnaccented = "AAAAEEEIIIIOOOOUUUYaaaeeiiioooouuyyc";
static_assert(kAccented.size() == kUnaccented.size());

bool appendSeptets(char32_t character, DataBuffer& out) {
    // The alphabet holds the escape only to keep the later positions right, so U+001B in the text
    // must not match it and is dropped.
    if (const size_t septet = kAlphabet.find(character); septet != kNotFound && septet != kEscape) {
        out.appendChar(static_cast<uint8_t>(septet));
        return true;
    }
    if (const size_t index = kExtended.find(character); index != kNotFound) {
        out.appendChar(kEscape);
        out.appendChar(kExtendedSeptets[index]);
        return true;
    }
    // "ê" goes out as "e", and the result is still false because the text was changed.
    if (const size_t index = kAccented.find(character); index != kNotFound) out.appendChar(kUnaccented[index]);
    return false;
}

}  // namespace

bool utf8ToGsm(ByteView utf8, DataBuffer& out) {
    bool exact = true;
    for (const char32_t character : utf8ToUtf32(asText(utf8))) exact &= appendSeptets(character, out);
    return exact;
}

bool gsmToUtf8(ByteView gsm, DataBuffer& out) {
    std::u32string text;
    bool exact = true;
    for (size_t at = 0; at < gsm.size(); ++at) {
        if (gsm[at] == kEscape) {
            // The byte after an escape is consumed even when the table lacks it, so both are
            // dropped.
            const size_t index = ++at < gsm.size() ? kExtendedSeptets.find(static_cast<char>(gsm[at])) : kNotFound;
            if (index != kNotFound) text += kExtended[index];
            exact &= index != kNotFound;
        } else if (gsm[at] < kAlphabet.size()) {
            text += kAlphabet[gsm[at]];
        } else {
            exact = false;
        }
    }
    out.append(utf32ToUtf8(text));
    return exact;
}

}  // namespace vantrel
