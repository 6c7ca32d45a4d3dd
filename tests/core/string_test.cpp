#include <gtest/gtest.h>

#include <cmath>

#include "core/format.h"
#include "core/iso2022_runs.h"
#include "core/param_string.h"
#include "core/parse_engine.h"
#include "core/string_edit.h"
#include "core/string_fields.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/text_edits.h"

namespace vantrel {
namespace {

using namespace std::string_view_literals;
using Pieces = std::vector<std::string_view>;

constexpr Quoting kQuotes{.quotes = true};
constexpr Quoting kEscapes{.escapes = true};

TEST(StringEdit, TrimsAndFilters) {
    EXPECT_EQ(edited(" \t\r\n", trim2), "");
    EXPECT_EQ(edited(" a b\r\n", trim2), "a b");
    EXPECT_EQ(edited(" a \r\n\tb  ", trimInsideSpaces), " a b ");
    EXPECT_EQ(edited("a", appendN, "\0b\0\0"sv), "a\0b"sv);
    EXPECT_EQ(edited("a\x01\t\xE9", removeControlChars), "a\t\xE9");
    EXPECT_EQ(edited(R"(a\\b\"c\)", removeBackslashEscapes), R"(a\b"c)");
    EXPECT_EQ(edited("dir/sub\\file.txt", stripDirectory), "file.txt");
    EXPECT_EQ(edited("a-\xC1\x81", toAlphanumeric), "a0A0");
}

TEST(StringEdit, NormalisesLineEnds) {
    std::string text = "a\rb\nc\r\n\n\r";
    EXPECT_TRUE(hasBareLineEnd(text));
    EXPECT_EQ(toCRLF(text), 4u);
    EXPECT_EQ(text, "a\r\nb\r\nc\r\n\r\n\r\n");
    EXPECT_FALSE(hasBareLineEnd(text));
    EXPECT_EQ(edited("a\r\r\nb\r", toLF), "a\r\nb\r");
}

TEST(StringEdit, MovesTheWholeTextWhenTheMarkerIsAbsent) {
    std::string text = "a::b::c::d";
    std::string out;
    EXPECT_TRUE(moveUpTo(text, "::", true, out));
    EXPECT_TRUE(splitAtLastSubstr(text, "::", true, out));
    EXPECT_EQ(text, "b::c");
    EXPECT_FALSE(splitAtLastSubstr(text, "", true, out));
    EXPECT_EQ(out, "adb::c");
    EXPECT_EQ(text, "");
}

TEST(StringSearch, MatchesWildcards) {
    const struct {
        std::string_view text, pattern;
        bool exactly, inAnyCase;
    } cases[] = {
        {"", "**", true, true},         {"", "a", false, false},      {"abc", "", false, false},
        {"abcbc", "a*bc", true, true},  {"abc", "a*b", false, false}, {"ABC", "a**b*", false, true},
        {"aba", "ab*ba", false, false}, {"abc", "a?c", false, false}, {"ab", "*b*b", false, false},
    };
    for (const auto& [text, pattern, exactly, inAnyCase] : cases) {
        EXPECT_EQ(vnMatchesWildcard(text, pattern, true), exactly) << text << ' ' << pattern;
        EXPECT_EQ(vnMatchesWildcard(text, pattern, false), inAnyCase) << text << ' ' << pattern;
    }
}

TEST(StringSearch, FindsTextBetweenMarkers) {
    EXPECT_EQ(getBetween("][]", "[", "]"), "");
    EXPECT_EQ(getBetween("[a", "[", "]"), std::nullopt);
    EXPECT_EQ(getBetweenOpt("x<!-->y", "<!--", "-->", true), "<!-->");
    EXPECT_EQ(getBetween3("b1ab2", "a", "b", ""), "2");
    EXPECT_EQ(getParamValue("http=a:1;https=b:2", " http "), "a:1");
    EXPECT_FALSE(containsSubstringNoCase("\u3A40", "\u00E9"));  // E3 A9 80 and C3 A9
}

TEST(StringReplace, TakesOccurrencesFromTheLeftWithoutOverlap) {
    EXPECT_EQ(edited("aaa", replaceAllOccurances, "aa", "b"), "ba");
    EXPECT_EQ(edited("aaa", replaceLastOccurance, "aa", "b"), "ba");
    EXPECT_EQ(edited("aaa", replaceAllOccurances, "", "b"), "aaa");
    EXPECT_EQ(edited("aA", replaceAllOccurancesNoCase, "a", "aa"), "aaaa");
    EXPECT_EQ(edited("axbxc", truncateAfterLast, "x", "!"), "axbx!");
    EXPECT_EQ(edited("a aa a.b", replaceAllWholeWords, "a", "_", false), "_ aa _.b");
    EXPECT_EQ(edited("a aa a.b", replaceAllWholeWords, "a", "_", true), "_ aa a.b");
    EXPECT_EQ(edited("x[a]y", replaceBetween, "[", "]", "-", true), "x-y");
    EXPECT_EQ(edited("a[a]a[ba][a", replaceAllBetween, "[", "]", "a", "__"), "a[__]a[b__][a");
}

TEST(StringSplit, HonoursQuotesAndEscapes) {
    EXPECT_EQ(split("", ','), Pieces{});
    EXPECT_EQ(split("a,,b,", ','), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(split(R"("x,y",p\,q)", ',', kQuotes), (Pieces{R"("x,y")", R"(p\)", "q"}));
    EXPECT_EQ(split(R"(p\,q,\)", ',', kEscapes), (Pieces{R"(p\,q)", R"(\)"}));
    EXPECT_EQ(splitMax("a,b,c", 2, ','), (Pieces{"a", "b,c"}));
    EXPECT_EQ(splitMax("a,b,c", 1, ',').size(), 3u);
    EXPECT_EQ(splitOnString("--a----b--", "--"), (Pieces{"a", "b"}));
    EXPECT_EQ(splitIntoLines("a\r\n\"b\nc\"\r", kQuotes), (Pieces{"a", "\"b\nc\"", ""}));
    EXPECT_EQ(tokenize(R"(a="b c"  d )", "="), (Pieces{"a", "=", R"("b c")", "d", ""}));
    EXPECT_EQ(splitAtEquals(R"( n = "v=1" )", true), std::pair("n"sv, "v=1"sv));
}

TEST(StringFields, ReadsAndEditsOneField) {
    std::string field;
    EXPECT_TRUE(getDelimitedField(R"(a,"q"",r",)", 1, ',', kQuotes, field));
    EXPECT_EQ(field, R"(q",r)");
    EXPECT_TRUE(getDelimitedField(R"(p\,q\\,r)", 0, ',', kEscapes, field));
    EXPECT_EQ(field, R"(p,q\)");
    EXPECT_FALSE(getDelimitedField("a,b,c", 3, ',', kQuotes, field));

    EXPECT_EQ(edited("a,b", setDelimitedField, 3, ',', kQuotes, "v"), "a,b,,v");
    EXPECT_EQ(edited(R"(a,"b,b",c)", setDelimitedField, 1, ',', kQuotes, "v"), "a,v,c");
    EXPECT_EQ(edited("", setDelimitedField, 0, ',', kQuotes, ""), ",");
    EXPECT_EQ(edited("a,b,c", removeDelimitedField, 0, ',', kQuotes), "b,c");
    EXPECT_EQ(edited("a,b,c", removeDelimitedField, 2, ',', kQuotes), "a,b");
    EXPECT_EQ(edited("a,b", insertDelimitedField, 1, ',', kQuotes), "a,,b");
    EXPECT_EQ(edited("a,b", insertDelimitedField, 5, ',', kQuotes), "a,b,");
    EXPECT_EQ(edited(R"(a;b,"c;,",d)", changeDelimiter, ',', ';', kQuotes), R"("a;b";"c;,";d)");
}

TEST(StringNumber, ParsersStopAtTheFirstOtherByte) {
    const auto result = [](auto parsed) { return std::pair<int64_t, int>(parsed.value, parsed.length); };
    using Result = std::pair<int64_t, int>;
    EXPECT_EQ(result(vnParseUint("  +007x")), Result(7, 6));
    EXPECT_EQ(result(vnParseUint("4294967297")), Result(1, 10));
    EXPECT_EQ(result(vnParseIntN("-12345", 3)), Result(-123, 4));
    EXPECT_EQ(result(vnParseHexN("1G", 2)), Result(1, 2));
    EXPECT_EQ(result(vnStrToL(" 0xFFFFFFFFF;", 16)), Result(INT32_MAX, 12));
    EXPECT_EQ(result(vnStrToL(" -", 8)), Result(0, 0));
    EXPECT_EQ(int64Value("\n-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(vnParseOctal64(" 100000000000\0x"sv), 1ull << 33);
    EXPECT_EQ(parseUnsigned("18446744073709551616"), std::nullopt);
    EXPECT_EQ(doubleValue(" +1.5e2x"), 150);
    EXPECT_EQ(doubleValue("-1e999"), -HUGE_VAL);
    EXPECT_EQ(doubleValue("1e-999"), 0);
}

TEST(StringNumber, Writes) {
    EXPECT_EQ(edited("", appendInt, INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(edited("", appendHex, 0x1001A, true, 4), "001a");
    EXPECT_EQ(edited("", appendHex, 0x1A, false, 3), "1A");
    EXPECT_EQ(edited("", vnAppendDouble, 3.14159, 9), "3.1415");
    EXPECT_EQ(edited("", vnAppendDouble, -1.05, 2), "-1.05");
}

TEST(Format, AWidthPadsAndCuts) {
    EXPECT_EQ(SysUtil::format("%04w-%02w %2d %3s %d %X", 2024, 5, 123, "abcdef", -7, 255u), "2024-05 12 abc -7 FF");
    EXPECT_EQ(SysUtil::format("%q%d 100%", 1, 2), "q2 100");
}

TEST(Format, ScanCountsWhatItFilled) {
    int first = 0, second = 0, third = -1;
    EXPECT_EQ(SysUtil::scan("12:34", "%d:%d:%d", first, second, third), 2u);
    EXPECT_EQ(std::tuple(first, second, third), std::tuple(12, 34, -1));
    std::string word;
    uint8_t byte = 0;
    EXPECT_EQ(SysUtil::scan("  abc 2022ff.257", " %s%04d%2x.%b", word, first, second, byte), 4u);
    EXPECT_EQ(std::tuple(word, first, second, byte), std::tuple("abc", 2022, 255, 1));
    EXPECT_EQ(SysUtil::scan("x", "%d", first), 0u);
    EXPECT_EQ(SysUtil::scan("1", "%", first), 0u);
}

TEST(ParseEngine, PassesOverQuotesEscapesAndBrackets) {
    EXPECT_EQ(ParseEngine(R"(a="'>" b='>'>c)").seekAndCopyUntilUnquotedChar('>'), R"(a="'>" b='>')");
    EXPECT_EQ(ParseEngine(R"(a=">b>)").seekAndCopyUntilUnquotedChar('>'), R"(a=")");
    EXPECT_EQ(ParseEngine("\"\x1B$B\"1\x1B(B;\";x").seekAndCopyUntilUnquotedCharJis(';'), "\"\x1B$B\"1\x1B(B;\"");
    EXPECT_EQ(ParseEngine(R"(a\;b\\;c;)").seekAndCopyUntilCharUnescaped(';'), R"(a\;b\\)");
    EXPECT_EQ(ParseEngine(R"(a\;b\\;c;)").seekAndCopyUntilAnyOfUnescaped(";"), R"(a\;b\\;c)");

    ParseEngine scanner("12x end a(b)c)d\0e"sv);
    std::string balanced;
    EXPECT_EQ(scanner.captureInteger(), 12);
    EXPECT_EQ(scanner.seekAndCopy("END "), "x end ");
    EXPECT_TRUE(scanner.seekAndCopyBalanced('(', ')', 1, balanced));
    EXPECT_EQ(balanced, "a(b)c)");
    EXPECT_FALSE(scanner.seekPast("e"));
    EXPECT_EQ(scanner.rest(), "d");
}

TEST(ParamString, HidesQuotedParts) {
    const ParamString hidden("a=\"x;\\\"\\y\\\\\"; b=\"open\nc=\"end", true);
    EXPECT_EQ(hidden.getString(), "a=<[[0]]>; b=<[[1]]>c=<[[2]]>");
    EXPECT_EQ(hidden.getParam(0), "x;\"\\y\\");
    EXPECT_EQ(hidden.getParam(2), "end");
    EXPECT_EQ(hidden.getParam(3), std::nullopt);
}

TEST(Iso2022Runs, ComeBackInTheirPlaces) {
    const std::string whole = "a\x1B$B\";\x1B(B1\x1B$B<>\x1B(B \x1B$Bopen";
    std::string text = whole;
    const auto runs = cutOutIso2022Runs(text);
    EXPECT_EQ(text, "aVN_ISO2022_11VN_ISO2022_2 \x1B$Bopen");
    EXPECT_EQ(edited(text, restoreIso2022Runs, runs), whole);
}

}  // namespace
}  // namespace vantrel
