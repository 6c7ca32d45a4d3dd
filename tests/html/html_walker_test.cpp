// The tag walker and the entity decoder that the crawler and the web archive build on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/html_entities.h"
#include "text/html/html_walker.h"

namespace vantrel {
namespace {

std::string kindName(HtmlPieceKind kind) {
    // Indexed by the enum's value, so the order must follow HtmlPieceKind, and a new kind needs
    // its name here or the lookup runs past the array.
    constexpr const char* kNames[] = {"text", "start", "end", "empty", "comment", "doctype"};
    return kNames[static_cast<int>(kind)];
}

// "kind:name" or "kind=text" for each piece.
std::vector<std::string> piecesOf(std::string_view html) {
    std::vector<std::string> pieces;
    HtmlWalker walker(html);
    while (const auto piece = walker.next()) {
        const bool named = piece->isTag();
        pieces.push_back(kindName(piece->kind) +
                         (named ? ":" + std::string(piece->name) : "=" + std::string(piece->text)));
        // Checks that begin and text agree: the piece must be found in the page, byte for byte, at
        // the offset it reports.
        EXPECT_EQ(html.substr(piece->begin, piece->text.size()), piece->text);
        // Has to come right after the start tag, before the next call of next(), or the "<" in a
        // script would be taken for markup.
        if (piece->kind == HtmlPieceKind::StartTag && piece->is("script"))
            pieces.push_back("raw=" + std::string(walker.rawTextUntilEndTag("script")));
    }
    return pieces;
}

// A quoted '>' does not end a tag, names keep their case, and script text runs on past "</b>" up
// to "</script >", whose blank does no harm.
TEST(HtmlWalker, Pieces) {
    EXPECT_EQ(piecesOf("a<p class='x>y'>b</P ><br/><!-- c > d -->e<!DOCTYPE html><script>1<2</b></script >f"),
              (std::vector<std::string>{"text=a", "start:p", "text=b", "end:P", "empty:br", "comment=<!-- c > d -->",
                                        "text=e", "doctype=<!DOCTYPE html>", "start:script", "raw=1<2</b>",
                                        "end:script", "text=f"}));
    // "<!" without "-->" ends at its '>', and a tag that never closes ends the walk.
    HtmlWalker walker("<!x>y<a href='z>");
    EXPECT_EQ(walker.next()->inner(), "x");
    EXPECT_EQ(walker.next()->text, "y");
    EXPECT_FALSE(walker.next());
    EXPECT_TRUE(walker.stopped());
    EXPECT_FALSE(HtmlWalker("<!-- never").next());
}

TEST(HtmlWalker, Attributes) {
    const std::string html = "<img SRC=a.gif alt=\"x > y\" data-n='1' hidden =  v / >";
    HtmlAttributes attributes = HtmlWalker(html).next()->attributes();
    std::vector<std::string> seen;
    while (const auto attribute = attributes.next()) {
        // The quote character is appended to the value, so the expected list also shows which
        // quotes were seen; "v" had none. The lone slash before '>' gives no attribute.
        seen.push_back(std::string(attribute->name) + "=" + std::string(attribute->value));
        if (attribute->quote != 0) seen.back() += attribute->quote;
        if (attribute->hasValue) {
            EXPECT_EQ(html.substr(attribute->valueBegin, attribute->value.size()), attribute->value);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"SRC=a.gif", "alt=x > y\"", "data-n=1'", "hidden=v"}));
    // Finds SRC, since the lookup ignores case.
    const auto src = HtmlAttributes(html, 0).find("src");
    ASSERT_TRUE(src);
    EXPECT_EQ(src->value, "a.gif");
    EXPECT_FALSE(HtmlAttributes(html, 0).find("none"));
    EXPECT_FALSE(HtmlAttributes("", 0).find("none"));
    // The result is the offset just behind the closing '>': the one at 6 is quoted, the one at 8
    // closes the tag, which gives 9.
    EXPECT_EQ(findTagEnd("<a b='>'>c", 0), 9U);
    EXPECT_FALSE(findTagEnd("<a b='>", 0));
}

// The first "<!" runs to the only '>' at the very end, so the whole text is one piece. Searching
// again from each of the 200000 openers would take quadratic time and show as a very slow test.
TEST(HtmlWalker, ManyCommentOpenersStayLinear) {
    std::string html;
    for (int i = 0; i < 200000; ++i) html += "<!x";
    html += ">";
    size_t pieces = 0;
    HtmlWalker walker(html);
    while (walker.next()) ++pieces;
    EXPECT_EQ(pieces, 1U);
}

TEST(EntityDecoding, Options) {
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again. A name
    // outside the table, such as "&hellip;", stays as written.
    EXPECT_EQ(entityDecoded("&amp;lt; &eacute;&Eacute;&euro; &hellip; &emsp;|", {}), "&lt; éÉ€ &hellip;  |");
    EXPECT_EQ(entityDecoded("&#65;&#x42;&#X43;&#68", {.upperCaseX = false}), "AB&#X43;D");
    EXPECT_EQ(entityDecoded("&#65 &#66", {.needsSemicolon = true}), "&#65 &#66");
    // 123456 has six digits and becomes U+1E240; seven digits exceed the limit and stay untouched.
    EXPECT_EQ(entityDecoded("&#123456;&#1234567;", {.maxDigits = 6}), "\xF0\x9E\x89\x80&#1234567;");
    // The surrogate pair D83D DE00 joins into U+1F600. A lone surrogate, zero and a number above
    // 10FFFF each become U+FFFD.
    EXPECT_EQ(entityDecoded("&#xD83D;&#xDE00;&#xD83D;x&#0;&#x110000;", {}),
              "\xF0\x9F\x98\x80\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD");
    // The expected text is split because "b" is a hex digit and would otherwise be read as part of
    // the escape before it.
    EXPECT_EQ(entityDecoded("a&nbsp;b", {.nbsp = NbspAs::NoBreakSpace}),
              "a\xC2\xA0"
              "b");
    EXPECT_EQ(entityDecoded("a&nbsp;b&lt;", {.names = EntityNames::None, .nbsp = NbspAs::Kept}), "a&nbsp;b&lt;");
    EXPECT_EQ(entityDecoded("&apos;&eacute;", {.names = EntityNames::Markup}), "'&eacute;");
    EXPECT_EQ(entityDecoded("&#65;", {.numeric = false}), "&#65;");
}

}  // namespace
}  // namespace vantrel
