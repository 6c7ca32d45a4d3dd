#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/data_buffer.h"
#include "core/hex.h"
#include "core/html_entities.h"
#include "core/json_escape.h"
#include "core/text_edits.h"
#include "core/url_encode.h"
#include "core/xml_escape.h"

namespace vantrel {
namespace {

using namespace std::string_view_literals;
using Case = std::pair<std::string_view, std::string_view>;

TEST(Base64, GivesTheVectorsOfRfc4648) {
    for (const auto& [bytes, text] :
         {Case{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"fooba", "Zm9vYmE="}}) {
        EXPECT_EQ(toBase64(asBytes(bytes)), text);
        EXPECT_EQ(decodeBase64(text).text(), bytes);
    }
    EXPECT_EQ(toBase64Url(asBytes("\xFB\xFF")), "-_8");
    EXPECT_EQ(decodeBase64Url("-_8").text(), "\xFB\xFF");
}

TEST(Base64, SkipsForeignBytesAndStopsAtPadding) {
    for (const auto& [text, bytes] :
         {Case{"QUJD=RUZH", "ABC"}, {"Q U\r\nJ.D-\xFFRUZH", "ABCEFG"}, {"QUI\0QUJD"sv, "AB"}, {"Q", ""}}) {
        EXPECT_EQ(decodeBase64(text).text(), bytes);
    }
    EXPECT_TRUE(isBase64("QQ\r\n= ="));
    EXPECT_FALSE(isBase64("QQ=Q"));
}

TEST(Hex, WritesGroupsAndReadsOddLengths) {
    EXPECT_EQ(edited("", appendHexGrouped, fromHex("0102030405060708090a0b0c0d0e0f101112")),
              "0102 0304 0506 0708 090A 0B0C 0D0E 0F10\n1112 ");
    EXPECT_EQ(toHexLower(fromHex("ABC")), "0abc");
    EXPECT_EQ(toHex(fromHex("0x41fF")), "41FF");
    EXPECT_TRUE(fromHex("0xA").empty());
}

TEST(UrlEncode, VariantsKeepTheirOwnBytes) {
    constexpr std::string_view kText = "é /?=&+%41%4";
    EXPECT_EQ(urlEncodeRfc3986(kText), "%C3%A9%20%2F%3F%3D%26%2B%2541%254");
    EXPECT_EQ(urlEncodePath(kText), "%C3%A9%20/%3F%3D%26%2B%41%4");
    EXPECT_EQ(urlEncodeQuery(kText), "%C3%A9%20/?=&%2B%41%4");
    EXPECT_EQ(urlEncodeLenient(kText), "%C3%A9%20/%3F=%26+%41%4");
    EXPECT_EQ(urlEncodeQueryPlus(kText), "%C3%A9+/?=&%2B%41%4");
    EXPECT_EQ(formUrlEncode(kText), "%C3%A9+/?%3D%26%2B%41%254");
}

TEST(JsonEscape, EscapesAQuoteAfterALeadByte) {
    EXPECT_EQ(edited("\xC3\"\\/\t\x1F\x7F", jsonEscape), "\xC3\\\"\\\\/\\t\\u001F\x7F");
}

TEST(JsonEscape, UnescapesToUtf8) {
    for (const auto& [text, plain] : {Case{R"(\u00e9\/\n)", "é/\n"},
                                      {R"(\ud83d\uDE00)", "😀"},
                                      {R"(\ud83d\u0041)", "\uFFFDA"},
                                      {R"(\ude00\ud83d\ude0)", "\uFFFD\uFFFDde0"},
                                      {R"(\x\u12\)", "12"}}) {
        std::string out;
        vnJsonUnescapeToSb(text, out);
        EXPECT_EQ(out, plain) << text;
    }
}

TEST(XmlEscape, KeepsKnownReferencesAndDecodesOneLevel) {
    EXPECT_EQ(edited("<&amp;&#233;&#x1F600;&Cent;&ntilde;&Ntilde;&euro;&;&", xmlEntityEncode),
              "&lt;&amp;&#233;&#x1F600;&Cent;&ntilde;&amp;Ntilde;&amp;euro;&amp;;&amp;");
    // A number reference is kept only when it is one that XML allows.
    for (const char* broken : {"&#", "&#;", "&# 1;", "&#1;", "&#xD800;", "&#X41;", "&#12a;", "&#1114112;"}) {
        EXPECT_EQ(edited(broken, xmlEntityEncode), "&amp;" + std::string(broken + 1)) << broken;
    }
    EXPECT_EQ(edited("&amp;lt;&gt;&quot;&", unescapeXml), "&lt;>&quot;&");
    EXPECT_EQ(edited("&lt;&lt;&apos;&quot;", xmlEntityDecodeFrom, 1), "&lt;<'\"");
}

TEST(XmlEscape, AValueCannotEndItsAttribute) {
    const XmlAttributeView attributes[] = {{"a", "\"<&"}};
    EXPECT_EQ(edited("", appendXmlElement, "t", "", attributes), R"(<t a="&quot;&lt;&amp;" />)");
    EXPECT_EQ(edited("", appendXmlElement, "t", "<", {}), "<t>&lt;</t>");
}

TEST(HtmlEntities, DecodesToUtf8) {
    const Case cases[] = {
        {"&eacute;&Eacute;&#233;&#xe9;&#x00E9;", "éÉééé"},
        {"&nbsp;&zwj;&#8194;", "   "},
        {"&#150;&#8211;&#x2019;&euro;", "––’€"},
        {"&amp;lt;&amp;eacute;&amp;amp;&amp;quot;", "<é&&quot;"},
        {"&#xD83D;&#xDE00;&#xD83D;", "😀\uFFFD"},
        {"&#65b&#0065;", "AbA"},
        {"&#X41;&#945;&#0;&fnof;&alpha;&#x;&", "&#X41;&#945;&#0;&fnof;&alpha;&#x;&"},
    };
    for (const auto& [text, plain] : cases) EXPECT_EQ(edited(std::string(text), htmlEntityDecode), plain) << text;
    EXPECT_EQ(decodeNumericEntities("&#X41;&#945;&#128512;&#55357;&#56832;&#12x;&#"), "Aα😀😀&#12x;&#");
}

TEST(HtmlEntities, WorksOnAnsiBytes) {
    EXPECT_EQ(edited("\xE9\x80'&\xA0\x83", htmlEntityEncodeAnsi), "&eacute;&euro;&apos;&amp;\xA0\x83");
    EXPECT_EQ(edited("&euro;&#255;&#x81;&#x03B1;", htmlEntityDecodeAnsi), "\x80\xFF\x81&#x03B1;");
}

}  // namespace
}  // namespace vantrel
