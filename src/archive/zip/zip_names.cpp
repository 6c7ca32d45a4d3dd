/*
 * Converts entry names and comments between UTF-8 and the code pages found in archives.
 * guessCodePage judges by the bytes alone and yields a page number of the kind that decodeText
 * takes; encodeName goes the other way. Both conversions run through convert, which discards the
 * converter's messages and returns whatever text came out.
 */
#include "archive/zip/zip_names.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "text/charset/encoding_convert.h"

namespace vantrel::zip {
namespace {

constexpr int kCodePageOemWestern = 850;
constexpr int kCodePageOemEuro = 858;

constexpr bool within(uint8_t byte, uint8_t low, uint8_t high) {
    return byte >= low && byte <= high;
}

/// What the OEM pages use for lines, boxes and signs.
constexpr bool isOemGraphic(uint8_t byte) {
    return byte >= 0xEF || within(byte, 0xA6, 0xB4) || within(byte, 0xB9, 0xBC) || within(byte, 0xBF, 0xC5) ||
           within(byte, 0xC8, 0xCF);
}

/// OEM letters whose bytes a name in Windows-1252 would hardly hold.
constexpr bool isSureOemLetter(uint8_t byte) {
    return byte == 0xA1 || byte == 0xA4 || byte == 0xA5 || byte == 0x81 || byte == 0x83 || within(byte, 0x85, 0x90) ||
           within(byte, 0x95, 0x9F);
}

constexpr bool isLikelyOemLetter(uint8_t byte) {
    return byte == 0xA0 || byte == 0xA2 || byte == 0xA3;
}

std::string convert(std::string_view text, int from, int to) {
    const auto holdsAscii = [](int codePage) { return codePage == kCodePageOem || codePage == kCodePageUtf8; };
    // The shortcut for plain ASCII covers just these two pages; any other pair of different pages
    // goes through the converter.
    if (from == to || (holdsAscii(from) && holdsAscii(to) && is7bit(text))) return std::string(text);
    DataBuffer converted;
    LogNull quiet;
    EncodingConvert().convertPiece(from, to, asBytes(text), converted, quiet);
    return std::string(converted.text());
}

}  // namespace

int guessCodePage(std::string_view bytes, int oemCodePage) {
    if (oemCodePage != kCodePageOem && oemCodePage != kCodePageOemWestern) return oemCodePage;
    size_t graphics = 0;
    size_t letters = 0;
    for (const uint8_t byte : asBytes(bytes)) {
        // One such byte settles the matter, so the order of the bytes counts. A UTF-8 "Á" is C3
        // 81: C3 is met first and leads to the UTF-8 test, before 81 could pass for an OEM letter.
        if (isSureOemLetter(byte)) return kCodePageOemEuro;
        if (isLikelyOemLetter(byte)) ++letters;
        // The whole name is tested for UTF-8 once, at its first graphic byte.
        if (isOemGraphic(byte) && graphics++ == 0 && vnIsValidUtf8(bytes)) return kCodePageUtf8;
    }
    // A lone A0 gives 1 > 0 and so an OEM page. A0 with F6 gives 1 > 1, which fails, and the name
    // is read as ANSI.
    if (letters > graphics) return kCodePageOemEuro;
    return graphics > 0 ? kCodePageAnsi : oemCodePage;
}

std::string decodeText(std::string_view bytes, int codePage) {
    std::string text = convert(bytes, codePage, kCodePageUtf8);
    return text.empty() ? convert(bytes, kCodePageOem, kCodePageUtf8) : text;
}

std::string encodeName(std::string_view name, int codePage) {
    return convert(name, kCodePageUtf8, codePage);
}

std::string asDirectoryName(std::string name) {
    if (!name.ends_with('/')) name += '/';
    return name;
}

}  // namespace vantrel::zip
