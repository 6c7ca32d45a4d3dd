#include <gtest/gtest.h>
#include <iconv.h>

#include "core/case_mapping.h"
#include "core/charset_sniff.h"
#include "core/cp1252.h"
#include "core/data_buffer.h"
#include "core/text_edits.h"
#include "core/unicode_text.h"
#include "core/utf.h"
#include "core/xstring.h"

namespace vantrel {
namespace {

using namespace std::string_view_literals;

// The C library's converter is the judge. It leaves out what it cannot convert.
std::string viaIconv(std::string input, const char* from, const std::string& to) {
    std::string output(4 * input.size(), '\0');
    char* in = input.data();
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = output.size();
    const iconv_t converter = iconv_open((to + "//IGNORE").c_str(), from);
    iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    return output.substr(0, output.size() - outLeft);
}

TEST(Utf, AgreesWithIconvOnEveryCharacter) {
    std::u32string all;
    for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
        if (!isSurrogate(c)) all += c;
    }
    const std::string utf8 = utf32ToUtf8(all);
    DataBuffer utf16;
    appendUtf16Bytes(utf16, utf8, std::endian::big);
    EXPECT_TRUE(utf8 == viaIconv({reinterpret_cast<const char*>(all.data()), 4 * all.size()}, "UTF-32", "UTF-8"));
    EXPECT_TRUE(utf16.text() == viaIconv(utf8, "UTF-8", "UTF-16BE"));
    EXPECT_TRUE(utf16BytesToUtf8(utf16, std::endian::big) == utf8);
    EXPECT_EQ(utf16Length(utf8), utf16.size() / 2);
}

TEST(Utf, TellsWellFormedFromMerelyWellShaped) {
    for (const auto text : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x9F\xBF"}) {
        EXPECT_FALSE(isWellFormedUtf8(text));
        EXPECT_TRUE(vnIsValidUtf8(text));
    }
    for (const auto text : {"a\xC3", "\x80", "\xC3(", "\xF8\x80\x80\x80\x80"}) EXPECT_FALSE(vnIsValidUtf8(text));
    EXPECT_TRUE(vnIsValidUtf8("aé\xFF", 2));
    EXPECT_EQ(utf8ToUtf16("\xC3(😀"), u"\uFFFD(😀");
    EXPECT_EQ(utf16ToUtf8(u"\xDE00\xD83D"), "\uFFFD\uFFFD");
}

TEST(Cp1252, AgreesWithIconv) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string ansi(1, static_cast<char>(byte));
        std::string expected = viaIconv(ansi, "CP1252", "UTF-8");
        if (expected.empty()) expected = viaIconv(ansi, "LATIN1", "UTF-8");
        EXPECT_EQ(ansiToUtf8(ansi), expected);
        EXPECT_EQ(utf8ToAnsi(expected), ansi);
    }
    EXPECT_EQ(utf8ToAnsi("aα\u0080b"), "ab");
    EXPECT_TRUE(vnStrEqualsNoCase("\xE9", "\xC9"));
    EXPECT_FALSE(vnStrEqualsNoCase("\xFF", "\xDF"));
}

TEST(CaseMapping, IsThatOfUnicode5) {
    EXPECT_EQ(lowerUtf8("ÉĹĺİ×ßЖԮȺ\u13A0\u1E9E\xFF"), "éĺĺi×ßжԯⱥ\u13A0\u1E9E\xFF");
    EXPECT_EQ(upperUtf8("ÿςı÷ßµᾀǅａ\u10D0"), "ŸΣI÷ßΜᾈǄＡ\u10D0");
    EXPECT_EQ(unicodeToLower(0x10400), U'\U00010400');
}

TEST(UnicodeText, IgnoresCaseBeyondLatin1) {
    EXPECT_TRUE(equalsIgnoreCaseUtf8("ÉCOLE Ⱥ", "école ⱥ"));
    EXPECT_FALSE(equalsIgnoreCaseUtf8("STRASSE", "straße"));
    EXPECT_FALSE(equalsIgnoreCaseUtf8("İ", "i"));
    EXPECT_FALSE(equalsIgnoreCaseUtf8("\xFE", "\xFF"));
    EXPECT_TRUE(endsWithNoCaseUtf8("xȺЖ", "ⱥж"));
    EXPECT_FALSE(endsWithNoCaseUtf8("ж", "жж"));
    EXPECT_TRUE(containsSubstringNoCaseUtf8("Привет, МИР", "мир"));
    EXPECT_EQ(edited("Ⱥ-ⱥ", replaceAllNoCaseUtf8, "ⱥ", "😀"), "😀-😀");
}

TEST(UnicodeText, WordsKeepTheirNeighbours) {
    EXPECT_EQ(edited("café caf ×caf 日caf", replaceWord, "caf", "α"), "café α ×α 日α");
    EXPECT_TRUE(containsWord("éÉ É", "é", false));
    EXPECT_FALSE(containsWord("éÉ É", "é", true));
}

TEST(UnicodeText, PositionsAreThoseOfTheUtf16Form) {
    const std::string text = "a😀é😀😀€z";
    const std::u16string units = utf8ToUtf16(text);
    for (size_t start = 0; start <= units.size(); ++start) {
        EXPECT_EQ(edited(text, truncateNumChars, start), utf16ToUtf8(units.substr(0, units.size() - start)));
        for (size_t count = 1; count <= units.size(); ++count) {
            const std::u16string after = units.substr(std::min(start + count, units.size()));
            EXPECT_EQ(substringChars(text, start, count), utf16ToUtf8(units.substr(start, count)));
            EXPECT_EQ(edited(text, removeCharsAt, start, count),
                      utf16ToUtf8(units.substr(0, start)) + utf16ToUtf8(after));
        }
    }
    EXPECT_EQ(substringChars(text, 99), "");
    EXPECT_EQ(indexOfUtf8(text, "é"), 3u);
}

TEST(UnicodeText, FoldsAndComposesAccents) {
    EXPECT_EQ(foldDiacritics("Crème brûlée Æÿ Ř÷ả"), "Creme brulee Æÿ R-a");
    EXPECT_EQ(precomposeUtf8Accents("e\u0301Y\u0308x\u0301"), "éŸx\u0301");
}

TEST(XString, DropsByteOrderMarksAndKeepsItsLengthCurrent) {
    for (const bool secure : {false, true}) {
        XString text("\uFEFF%PDF-1 é");
        if (secure) text.setSecureX();
        EXPECT_EQ(text.getNumChars(), 8u);
        text.appendUtf8("\xF0\x9F");
        text.getNumChars();
        text.appendUtf8("\x98\x80");
        text.appendUtf8(text);
        EXPECT_EQ(text.getUtf16(), u"%PDF-1 é😀%PDF-1 é😀");
        EXPECT_EQ(text.getNumChars(), 20u);
        text.setFromUtf16(u"\uFEFFé");
        text.appendAnsi("\x80");
        EXPECT_EQ(text.getUtf8(), "é€");
        EXPECT_EQ(text.getNumChars(), 2u);
    }
}

TEST(CharsetSniff, ReadsMarksZerosAndDeclarations) {
    const std::pair<std::string_view, std::optional<int>> cases[] = {
        {"\xFF\xFE\0\0<\0\0\0"sv, 12000},
        {"\xFF\xFE<\0"sv, 1200},
        {"<\0?\0"sv, 1200},
        {"\0<\0?"sv, 1201},
        {kUtf8Bom, 65001},
        {"ABC", std::nullopt},
        {"one\0zero is too few"sv, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [bytes, codePage] : cases) EXPECT_EQ(detectBomCodePage(asBytes(bytes)), codePage);
    EXPECT_EQ(getXmlDeclEncoding("<?xml ENCODING = 'koi8-r'?>"), "koi8-r");
    EXPECT_EQ(getXmlDeclEncoding("<?xml encoding=\"open"), "");
}

}  // namespace
}  // namespace vantrel
