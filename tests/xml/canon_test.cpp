/*
 * Checks canonical XML output against fixed expected strings, then the limits on hostile input and
 * the SAX parser underneath. Most tests go through canonical(), which turns a refusal into the
 * text kFailed so that success and failure can share one table. The parser tests use Recorder,
 * which parses in its constructor and keeps both the calls it received and the bytes copied.
 */
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "xml/xml_canon.h"
#include "xml/xml_sax.h"

namespace vantrel {
namespace {

constexpr auto kInclusive = XmlCanonAlgorithm::kInclusive;
// Cannot be mistaken for output: the canonical forms expected here begin with a tag, a comment or
// a processing instruction.
constexpr std::string_view kFailed = "(failed)";

// An empty id and offset 0 select the whole document. Anything written before a failure is
// dropped, so a test cannot see partial output.
std::string canonical(XmlCanon canon, std::string_view xml, std::string_view id = "", size_t offset = 0) {
    LogNull log;
    std::string out;
    return canon.xmlCanonicalize(xml, id, offset, out, log) ? out : std::string(kFailed);
}

struct Case {
    std::string_view xml;
    std::string_view expected;
};

// Most inputs are after the examples of Canonical XML 1.0, section 3.
TEST(XmlCanon, WritesTheInclusiveForm) {
    // Attributes sort by namespace URI and then local name, with unprefixed ones first: in the
    // second row b:y (u1) precedes a:z (u2) although a sorts before b. A declaration that repeats
    // what is in scope is left out, as on f. In the row with a DTD, b is of type ID, so " p  q "
    // shrinks to "p q", and &y; expands through &x; twice. The rows marked kFailed hold an unknown
    // entity, an entity that contains itself, an unquoted value and unknown markup.
    const Case cases[] = {
        {"<?xml version='1.0'?>\n<?p   a b ?><!DOCTYPE d SYSTEM 'd.dtd'>\n<d><?q  ?>x<!--c--></d>\n<?r?>\n",
         "<?p a b ?>\n<d><?q?>x</d>\n<?r?>"},
        {"<e a:z='1' b:y='2' k='3' xmlns:b='u1' xmlns:a='u2'><f xmlns:a='u2' xmlns=''/></e>",
         R"(<e xmlns:a="u2" xmlns:b="u1" k="3" b:y="2" a:z="1"><f></f></e>)"},
        {"<t v='\"&apos;&gt;&#10;'>&#x32;&quot;>&#13;\r\n<![CDATA[<&]]></t>",
         "<t v=\"&quot;'>&#xA;\">2\"&gt;&#xD;\n&lt;&amp;</t>"},
        {R"(<!DOCTYPE r [<!ATTLIST r a CDATA "1" b ID #IMPLIED c (x|y) #FIXED "x"><!-- ] -->)"
         R"(<!ENTITY x "v&amp;w"><!ENTITY y "&x;&x;"><!ENTITY z SYSTEM "z>">]><r b=" p  q ">&y;</r>)",
         R"(<r a="1" b="p q" c="x">v&amp;wv&amp;w</r>)"},
        {"<a xmlns='w' b='1' x:c='2' xmlns:x='v'/>", R"(<a xmlns="w" xmlns:x="v" b="1" x:c="2"></a>)"},
        {"<a xml:lang='en' z='1' y:b='2' xmlns:y='urn:y'/>", R"(<a xmlns:y="urn:y" z="1" xml:lang="en" y:b="2"></a>)"},
        {"<a><?xml version='1.0'?>\n kept<b/></a>", "<a>kept<b></b></a>"},
        {"<a v='x&unknown;unsigned'/>", kFailed},
        {R"(<!DOCTYPE r [<!ENTITY c "&c;">]><r>&c;</r>)", kFailed},
        {"<a b=c/>", kFailed},
        {"<a><!x></a>", kFailed},
    };
    for (const auto& [xml, expected] : cases) EXPECT_EQ(canonical({.algorithm = kInclusive}, xml), expected);
    EXPECT_EQ(canonical({.withComments = true, .processPis = false}, "<?p?><!--a--><d><!--b--></d>"),
              "<!--a-->\n<d><!--b--></d>");
}

TEST(XmlCanon, TheExclusiveFormDeclaresPrefixesWhereTheyAreUsed) {
    // Both a:b and d declare a, because they are siblings and neither inherits the other's output;
    // a:c needs no declaration. The f writes xmlns="" since d has put the default namespace n in
    // force. The unused z appears only when listed in inclusivePrefixes, and then on r.
    const std::string_view xml =
        "<r xmlns:a='u' xmlns:z='w'><a:b><a:c/></a:b><d xmlns='n' a:e=''><f xmlns=''/></d></r>";
    const std::string inside =
        R"(<a:b xmlns:a="u"><a:c></a:c></a:b><d xmlns="n" xmlns:a="u" a:e=""><f xmlns=""></f></d></r>)";
    EXPECT_EQ(canonical({}, xml), "<r>" + inside);
    EXPECT_EQ(canonical({.inclusivePrefixes = {"z"}}, xml), R"(<r xmlns:z="w">)" + inside);
}

TEST(XmlCanon, SelectsByIdOffsetOrAuthenticateAttribute) {
    const std::string_view xml = "<d xmlns:p='u'><e p:ID='s'/><f authenticate='true'>1</f><g authenticate='true'/></d>";
    // Spaces around the id are ignored, and the attribute matches although it is written p:ID.
    EXPECT_EQ(canonical({}, xml, " s "), R"(<e xmlns:p="u" p:ID="s"></e>)");
    EXPECT_EQ(canonical({}, xml, "t"), kFailed);
    EXPECT_EQ(canonical({.algorithm = kInclusive}, xml, "", xml.find("<f")),
              R"(<f xmlns:p="u" authenticate="true">1</f>)");
    // No element has the id x, so here the authenticate attribute alone selects. The index counts
    // matches from 0: with two of them, index 2 fails.
    EXPECT_EQ(canonical({.authenticateMode = true}, xml, "x"), R"(<f authenticate="true">1</f>)");
    EXPECT_EQ(canonical({.authenticateMode = true, .authenticateIndex = 1}, xml, "x"),
              R"(<g authenticate="true"></g>)");
    EXPECT_EQ(canonical({.authenticateMode = true, .authenticateIndex = 2}, xml, "x"), kFailed);
}

TEST(XmlCanon, TheElementWhereTheOutputBeginsInheritsXmlAttributes) {
    constexpr auto k11 = XmlCanonAlgorithm::kInclusive11;
    constexpr auto kExclusive = XmlCanonAlgorithm::kExclusive;
    // For e the nearest value wins: its own xml:space, then fr from m before en from d. The c
    // keeps its own language, and the later sibling f has no influence.
    const std::string_view nested =
        "<d xml:lang='en' xml:space='preserve' xml:id='d'><m xml:lang='fr'>"
        "<e Id='s' xml:space='default'><c xml:lang='de'/></e></m><f xml:lang='it'/></d>";
    // The m is closed before e starts, so it is no ancestor and its language must not reach e.
    const std::string_view closedSibling = "<d><m xml:lang='fr'/><e Id='s'/></d>";
    const struct {
        XmlCanonAlgorithm algorithm;
        std::string_view xml;
        std::string_view expected;
    } cases[] = {
        {kInclusive, "<doc xml:lang='en'><item Id='s'>x</item></doc>", R"(<item Id="s" xml:lang="en">x</item>)"},
        {kInclusive, nested, R"(<e Id="s" xml:id="d" xml:lang="fr" xml:space="default"><c xml:lang="de"></c></e>)"},
        {k11, nested, R"(<e Id="s" xml:lang="fr" xml:space="default"><c xml:lang="de"></c></e>)"},
        {kExclusive, nested, R"(<e Id="s" xml:space="default"><c xml:lang="de"></c></e>)"},
        {kInclusive, closedSibling, R"(<e Id="s"></e>)"},
    };
    for (const auto& [algorithm, xml, expected] : cases) {
        EXPECT_EQ(canonical({.algorithm = algorithm}, xml, "s"), expected) << xml;
    }
    // The same holds where the output begins at an offset, and not again for a later element.
    const std::string_view signedInfo = "<d xml:lang='en'><s><i/></s><t/></d>";
    EXPECT_EQ(canonical({.algorithm = kInclusive}, signedInfo, "", signedInfo.find("<s")),
              R"(<s xml:lang="en"><i></i></s>)");
    // With the whole document selected there is nothing above the first element to inherit, so the
    // two algorithms agree.
    EXPECT_EQ(canonical({.algorithm = kInclusive}, nested), canonical({.algorithm = k11}, nested));
    // In authenticate mode a passed-over match is an ancestor only of what it holds.
    const std::string_view matches =
        "<d xml:lang='en'><a authenticate='true' xml:lang='fr'/><b authenticate='true'/></d>";
    EXPECT_EQ(canonical({.algorithm = kInclusive, .authenticateMode = true, .authenticateIndex = 1}, matches, "x"),
              R"(<b authenticate="true" xml:lang="en"></b>)");
}

TEST(XmlCanon, EntityExpansionIsBounded) {
    // Each level holds 200 characters and width references to the level below, and e0 is empty.
    // Four levels of width 3 give 200, 800, 2600 and then 8000 characters, which is accepted.
    // Thirty such levels would exceed 10^16, and 5000 levels of width 1 nest 5000 deep for a
    // million characters; both are refused.
    const auto nested = [](int levels, int width) {
        std::string xml = "<!DOCTYPE r [<!ENTITY e0 \"\">";
        for (int level = 1; level <= levels; ++level) {
            xml += "<!ENTITY e" + std::to_string(level) + " \"" + std::string(200, 'x');
            for (int i = 0; i < width; ++i) xml += "&e" + std::to_string(level - 1) + ";";
            xml += "\">";
        }
        return xml + "]><r>&e" + std::to_string(levels) + ";</r>";
    };
    EXPECT_NE(canonical({}, nested(4, 3)), kFailed);
    EXPECT_EQ(canonical({}, nested(30, 3)), kFailed);
    EXPECT_EQ(canonical({}, nested(5000, 1)), kFailed);

    // Default attributes count as expansion too: 200 empty elements would each receive 100,000
    // characters, 20 million in all from a short document.
    std::string defaults = "<!DOCTYPE r [<!ATTLIST e a CDATA \"" + std::string(100'000, 'x') + "\">]><r>";
    for (int i = 0; i < 200; ++i) defaults += "<e/>";
    // EXPECT_TRUE keeps a failure from printing the whole output, as EXPECT_EQ would.
    EXPECT_TRUE(canonical({}, defaults + "</r>") == kFailed);
}

TEST(XmlCanon, NamespaceDeclarationsInScopeAreBounded) {
    // Every level declares a new prefix, so at the innermost element all of them are in scope.
    // 1000 is the last accepted number. The limit holds for the exclusive form as well, although
    // it would write none of these unused prefixes.
    const auto nested = [](int levels) {
        std::string xml;
        for (int level = 0; level < levels; ++level) xml += "<e xmlns:p" + std::to_string(level) + "='u'>";
        for (int level = 0; level < levels; ++level) xml += "</e>";
        return xml;
    };
    EXPECT_NE(canonical({.algorithm = kInclusive}, nested(1000)), kFailed);
    EXPECT_EQ(canonical({.algorithm = kInclusive}, nested(1001)), kFailed);
    EXPECT_EQ(canonical({}, nested(1001)), kFailed);
}

/// Notes each call, and leaves the elements named "cut" out of the copy.
struct Recorder final : _vnXmlSax {
    // The callbacks run during construction. That works because calls and copied are already
    // initialised when the body starts, and copyOutput must be set before saxParse.
    explicit Recorder(std::string_view xml) {
        LogNull log;
        _vnXmlDtd dtd;
        copyMode = true;
        copyOutput = &copied;
        saxParse(xml, dtd, log);
    }

    bool note(std::string_view what, size_t start, size_t number) {
        calls += std::string(what) + std::to_string(start) + "," + std::to_string(number) + " ";
        return true;
    }
    bool startElement(size_t start, const XmlElementTag& tag, LogBase&) override {
        // Copying stops before the start tag is copied, so the tag is left out as well. Returning
        // false for "stop" ends the parse, after the call has been noted.
        if (tag.name == "cut") copyMode = false;
        return note(tag.name, start, tag.attributes.size()) && tag.name != "stop";
    }
    bool endElement(size_t start, size_t last, LogBase&) override {
        // Any end tag resumes copying, so a "cut" element in these tests may hold text and empty
        // elements, but none with an end tag of its own.
        copyMode = true;
        return note("end", start, last);
    }
    bool emptyElementEnd(size_t start, size_t last, LogBase&) override { return note("empty", start, last); }
    bool textNode(size_t start, std::string_view text, LogBase&) override { return note("text", start, text.size()); }

    std::string calls;
    std::string copied;
};

TEST(XmlSax, ReportsOffsetsAndCopies) {
    // The second number is the attribute count for a start, the length for a text and the offset
    // of the closing > for an end: <b/> covers 10 to 13. Text is reported even when empty, as at
    // 14.
    EXPECT_EQ(Recorder("<a x='1'>t<b/></a>").calls, "a0,1 text9,1 b10,0 empty10,13 text14,0 end14,17 ");
    // Offsets count the three bytes of the byte order mark, so a starts at 3. Nothing is reported
    // after "stop", not even its own end.
    EXPECT_EQ(Recorder("\xEF\xBB\xBF<a><?p <?><stop/><b/></a>").calls, "a3,0 text6,0 text13,0 stop13,0 ");
    EXPECT_EQ(Recorder("<a>1<cut>2<b/></cut>3</a>").copied, "<a>13</a>");
}

TEST(XmlSax, CopiesEveryByteAndSurvivesEveryCut) {
    const std::string xml =
        "<?xml version='1.0'?><!DOCTYPE r [<!ATTLIST r a NOTATION (n) #FIXED \"1\"><!ENTITY e PUBLIC \"p\" \"u\" NDATA n>]>"
        "<!--c--><r xmlns:p='u' p:a=\"&lt;\"><![CDATA[<]]>&#65;<?p?><!--d--><e/></r>\n";
    EXPECT_EQ(Recorder(xml).copied, xml);
    for (size_t length = 0; length < xml.size(); ++length) {
        // A copy of exactly this length has no terminator behind it, so a memory checker can
        // notice a read past the end.
        const std::vector<char> cut(xml.begin(), xml.begin() + length);
        EXPECT_TRUE(xml.starts_with(Recorder({cut.data(), length}).copied));
        // The result is ignored, since a cut document may be refused; the call just has to return.
        canonical({}, {cut.data(), length});
    }
}

}  // namespace
}  // namespace vantrel
