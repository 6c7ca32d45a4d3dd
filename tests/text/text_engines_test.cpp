/*
 * Exercises the text code with small tables of input and expected output: mail header words, named
 * byte encodings, URL escapes, punycode and UTF-7, charset guessing and conversion, CSV grids and
 * HTML. Where a format can be read back, several tests make the round trip, so that writer and
 * reader must agree. The tests share only a helper that repeats text. Those on grids and HTML
 * pages change one object step by step, so their lines depend on the order in which they stand.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_split.h"
#include "core/string_table.h"
#include "core/utf.h"
#include "text/charset/cls_encode.h"
#include "text/charset/header_words.h"
#include "text/charset/iso2022.h"
#include "text/charset/named_encodings.h"
#include "text/charset/punycode.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"
#include "text/charset/unicode_info.h"
#include "text/charset/utf7.h"
#include "text/csv/grid.h"
#include "text/encoding/url_coding.h"
#include "text/encoding/uu.h"
#include "text/html/html_links.h"
#include "text/html/html_tags.h"

namespace vantrel {
namespace {

using namespace std::string_view_literals;
using TextPairs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

std::string repeated(std::string_view text, int count) {
    // A count of zero or less gives an empty string.
    std::string result;
    while (count-- > 0) result += text;
    return result;
}

TEST(HeaderWords, FoldingCutsBetweenCharacters) {
    LogNull log;
    for (const std::string_view charset : {"utf-8", "shift_jis", "iso-2022-jp"}) {
        // Each text has 200 characters, but their encoded sizes differ: 500 bytes in UTF-8, 300 in
        // Shift_JIS, and more in ISO-2022-JP, whose escape sequences surround every 語. Three B
        // words are still expected each time.
        const std::string text = repeated(charset == "utf-8" ? "a😀" : "a語", 100);
        const DataBuffer bytes = textToCharset(text, charset);
        std::string b, q;
        encodeRfc2047BFolded(bytes, true, charsetNameToCodePage(charset), charset, b);
        encodeRfc2047QFolded(bytes, true, charsetNameToCodePage(charset), charset, q);
        EXPECT_EQ(splitOnString(b, "\r\n ").size(), 3U);
        for (const std::string& folded : {b, q}) {
            std::string joined;
            // Each word is decoded alone, so a cut inside a character would show as malformed
            // UTF-8 here. Joining the words without a separator proves that the fold itself adds
            // nothing to the text.
            for (std::string& word : toStrings(splitOnString(folded, "\r\n "))) {
                QB_DecodeToUtf8(word, log);
                EXPECT_TRUE(isWellFormedUtf8(word));
                joined += word;
            }
            EXPECT_EQ(joined, text);
        }
    }
}

TEST(HeaderWords, LineEndsAreAlwaysEncoded) {
    for (const int codePage : {kCodePageUtf8, kCodePageIso2022Jp}) {
        std::string out;
        // Both calls append to the same string. Plain "Hi " passes as it is, while the second
        // text, though all ASCII, must be encoded: its line end, written raw, would start a new
        // Bcc header.
        encodeRfc2047BFolded(asBytes("Hi "), true, codePage, "x", out);
        encodeRfc2047BFolded(asBytes("a\r\nBcc: b"), true, codePage, "x", out);
        EXPECT_EQ(out, "Hi =?x?B?YQ0KQmNjOiBi?=");
    }
}

TEST(HeaderWords, ExtendedParameters) {
    LogNull log;
    // The form is charset'language'value, and the language may be empty. The last value also has
    // two apostrophes but is kept whole, with only its %20 decoded.
    for (const auto& [value, text] :
         TextPairs{{"ISO-8859-1''%E9t%E9", "été"}, {"utf-8'en-GB'%C3%A9", "é"}, {"o'neil's%20", "o'neil's "}}) {
        EXPECT_EQ(decodeStarEncoded(value, "", log).text, text);
    }
    // The semicolon at 2 is inside quotes, and the bytes at 7 and 8 are the halves of one two-byte
    // character between the escape sequences. The first real delimiter is therefore the equals
    // sign at 12.
    EXPECT_EQ(findDelimiterIso2022jp("\"a;\"\x1B$B;=\x1B(B=x", ';', '='), 12U);
}

TEST(NamedEncodings, EscapesAndWholeNames) {
    LogNull log;
    // The plain forms leave the ASCII letter alone, while the "all" form escapes it too.
    for (const auto& [name, expected] : TextPairs{{"unicodeescape", "A\\u00e9"},
                                                  {"unicodeescape-upper-curly", "A\\u{00E9}"},
                                                  {"unicodeescapeall-htmldec", "&#65;&#233;"}}) {
        std::string out;
        EXPECT_TRUE(_clsEncode(name).encodeString("Aé", "", false, out, log));
        EXPECT_EQ(out, expected);
    }
    // An unknown name gives empty text instead of an error. " HEX " is accepted despite its case
    // and spaces, but "Thumbprint" is not the same as "thumbprint".
    for (const auto& [name, expected] : TextPairs{{" HEX ", "2CFB"},
                                                  {"thumbprint", "2c:fb"},
                                                  {"Thumbprint", ""},
                                                  {"base16", ""},
                                                  {"Q", "=?utf-8?Q?,=FB?="},
                                                  {"qp-20", ",=FB"}}) {
        EXPECT_EQ(encodeDB(name, asBytes(",\xFB")), expected) << name;
    }
    EXPECT_EQ(encodeDB("decimal", {}), "0");
    EXPECT_EQ(encodeDB("decimal", asBytes("\0\0")), "0");
    // 114 bytes become 152 characters, two lines of 76. The entity stands before the first line
    // end only; the last line closes with a bare CRLF.
    EXPECT_EQ(encodeDB("base64_cr13Entity", DataBuffer(114)),
              repeated("A", 76) + "&#13;\r\n" + repeated("A", 76) + "\r\n");

    // "begin now" has no mode and is passed over. In the data, # announces three bytes and !
    // announces one, for which the two characters 00 are enough although a full group has four: 16
    // shifted left by 2, plus 16 shifted right by 4, is 65, the letter A.
    const auto blocks =
        Uu::decodeAllBlocks("begin now\nbegin 600 my file\r\n#0V%T\r\n`\r\nend\r\nbegin 644 b\n!00\nend\n");
    ASSERT_EQ(blocks.size(), 2U);
    EXPECT_EQ(blocks[0].mode + blocks[0].filename, "600my file");
    EXPECT_EQ(std::string(blocks[0].data.text()).append(blocks[1].data.text()), "CatA");
    // Each of these would otherwise copy the rest of the line as its file name.
    EXPECT_EQ(Uu::decodeAllBlocks(repeated("begin 6 begin x ", 1000)).size(), 1U);
}

TEST(UrlCoding, KeptSetsOfEachVariant) {
    using Encoder = std::string (*)(std::string_view);
    // The variants differ in the punctuation they keep: the comma survives RFC 3986 here but not
    // OAuth, and the tilde is escaped only for RFC 1738. A form body keeps = and & as separators
    // and writes a space as +, so a real plus must become %2B.
    const std::initializer_list<std::tuple<Encoder, std::string_view, std::string_view>> cases = {
        {urlEncodeRfc3986Sb, "a b,c~\xE9", "a%20b,c~%E9"}, {urlEncodeOAuth, "a b,c~\xE9", "a%20b%2Cc~%E9"},
        {urlEncodeFormBody, "a=1&b=x y+", "a=1&b=x+y%2B"}, {urlEncodeRfc1738, "~$+,!", "%7E$+,!"},
        {urlEncodeRfc2396, "~*'()$,", "~*'()%24%2C"},      {urlEncodeOAuth, "", ""},
    };
    for (const auto& [encode, bytes, text] : cases) EXPECT_EQ(encode(bytes), text) << bytes;

    // An escape cut off by the end of the text is dropped, and the hex digits may have either
    // case.
    for (auto [text, bytes] : TextPairs{{"a%2b%2Bc+d", "a++c d"}, {"abc%4", "abc"}, {"%41%", "A"}, {"%e9%", "\xE9"}}) {
        DataBuffer out;
        urlDecodeToDb(text, out);
        EXPECT_EQ(out.text(), bytes) << text;
    }
    // A decoded zero byte ends the text, so the escape after it never shows.
    EXPECT_EQ(urlDecodeSb("a%00b%41"), "a");
}

TEST(UnicodeForms, PunycodeExamplesOfRfc3492) {
    // Text that is all ASCII still gets the closing hyphen, which marks where the literal
    // characters end. The emoji counts as one code point, not as two surrogates.
    for (const auto& [text, punycode] : TextPairs{{"münchen", "mnchen-3ya"},
                                                  {"abc", "abc-"},
                                                  {"他们为什么不说中文", "ihqwcrb4cv8a8dqg056pqjye"},
                                                  {"3年B組金八先生", "3B-ww4c5e180e575a65lsy2b"},
                                                  {"😀", "e28h"}}) {
        EXPECT_EQ(punycodeEncode(text), punycode);
        EXPECT_EQ(punycodeDecode(punycode), text);
    }
    // In "a-9" the digit 9 stands for 35, which calls for a further digit that is not there; "!"
    // is no digit at all, and the run of nines overflows the number being built.
    for (const char* malformed : {"-abc", "a-9", "a-!", "99999999999999999999a"})
        EXPECT_FALSE(punycodeDecode(malformed));
}

TEST(UnicodeForms, MailboxNames) {
    // Mailbox names shift with & instead of +, write a literal & as &-, and use a comma where
    // base64 has a slash, since the slash separates folders.
    constexpr std::string_view kEncoded = "~peter/&U,BTFw-&-/Entw&APw-rfe";
    const DataBuffer name = textToCharset("~peter/台北&/Entwürfe", "utf-16");
    DataBuffer encoded, decoded;
    encodeUtf7(name, encoded, Utf7Variant::mailbox);
    EXPECT_EQ(encoded.text(), kEncoded);
    EXPECT_TRUE(decodeUtf7(asBytes(kEncoded), decoded, Utf7Variant::mailbox) && decoded == name);
    // The last one holds the bits of ü like the valid &APw-, but x ends in 01 where w ends in 00,
    // and the leftover bits must be zero.
    for (const char* malformed : {"&&", "a&", "&APx-"})
        EXPECT_FALSE(decodeUtf7(asBytes(malformed), decoded, Utf7Variant::mailbox));
}

TEST(UnicodeForms, SuggestedCharsetHoldsTheText) {
    LogNull log;
    // Pure ASCII needs no charset, hence the empty name. A single character outside a candidate is
    // enough to move on: ISO 8859-2 has é and ő but no à, so "àő" ends in utf-8.
    for (const auto& [text, charset] : TextPairs{{"abc", ""},
                                                 {"é™", "iso-8859-1"},
                                                 {"éő", "iso-8859-2"},
                                                 {"àő", "utf-8"},
                                                 {"Да", "iso-8859-5"},
                                                 {"Да😀", "utf-8"},
                                                 {"Даα", "utf-8"},
                                                 {"日本の", "shift_jis"},
                                                 {"中文", "gb2312"},
                                                 {"ğ", "utf-8"}}) {
        EXPECT_EQ(UnicodeInfo(text).suggestCharset("", log).getName(), charset) << text;
    }
    // The charset passed in wins if it can hold the text. Windows-1251 cannot hold Chinese, so the
    // second call falls back to code page 936.
    EXPECT_EQ(UnicodeInfo("Да").suggestCharset("windows-1251", log).getCodePage(), 1251);
    EXPECT_EQ(UnicodeInfo("中文").suggestCharset("windows-1251", log).getCodePage(), 936);
}

TEST(TextConversion, XmlBecomesUtf8) {
    LogNull log;
    // The declaration says KOI8-R in every pass, which is true only of the first. In the others
    // the bytes themselves must outweigh it. The result has to equal this text, so a byte order
    // mark must go and the declaration stays as written.
    const std::string xml = "<?xml version=\"1.0\" encoding = 'KOI8-R'?><a>Ж</a>";
    for (const char* charset : {"koi8-r", "utf-16", "utf-16be", "utf-32", "utf-32be", "bom:utf-16be", "bom:utf-8"}) {
        DataBuffer document;
        ASSERT_TRUE(convertInputToCharsetName(charset, xml, document, false, log));
        convertXmlToUtf8(document, log);
        EXPECT_EQ(document.text(), xml) << charset;
    }
}

TEST(TextConversion, StringTableFilesInWideCharsets) {
    LogNull log;
    // The process id keeps test runs at the same time from sharing the file.
    const std::string path = testing::TempDir() + "vantrel_lines_" + std::to_string(getpid());
    _vnStringTable saved, loaded;
    // U+010A is the byte pair 0A 01 in little-endian UTF-16, so a reader that looked for line
    // feeds byte by byte would break the first line apart.
    saved.appendLinesFromText("\u010A\n\nabcdé\n");
    DataBuffer bytes;
    ASSERT_TRUE(saveStToFile(saved, "utf-16", path, log) && loadFileUtf8(path, bytes, log));
    EXPECT_TRUE(bytes.text().starts_with("\n\x01\r\0\n\0"sv));
    // "abcdé" takes 6 bytes in UTF-8. With this limit it comes back as two lines, cut before the
    // two-byte é and not through it. The empty line is kept.
    EXPECT_TRUE(appendFromFile(loaded, 6, "utf-16", path, log));
    std::remove(path.c_str());
    std::string lines;
    loaded.appendAllToSb(lines, false);
    EXPECT_EQ(lines, "\u010A\n\nabcd\né\n");
}

TEST(Grid, EditsAreSeenByTheNextRead) {
    LogNull log;
    _vnGrid grid;
    grid.hasColumnNames = true;
    grid.crlf = false;
    // The count leaves out the row of names and the line with only a space. The line feed inside
    // quotes does not end its row.
    EXPECT_EQ(grid.loadCsvSb("id, a|b\r\n2,\"x\n\"\"y\"\"\"\n1,z\n \n", ',', log), 2U);
    EXPECT_EQ(grid.getCell(0, grid.getColumnIndex("a|b")), "x\n\"y\"");
    EXPECT_TRUE(grid.sortByColumn(0, true, true) && grid.getCell(0, 1) == "z");
    // The row had two columns; writing to index 3 widens it and leaves index 2 empty.
    EXPECT_TRUE(grid.setCell(0, 3, "p,q") && grid.getCell(0, 3) == "p,q");
    grid.enableQuotes = false;
    // With quotes off, the comma in the stored "p,q" separates again, which makes five cells out
    // of four.
    EXPECT_EQ(grid.getNumCols(0), 5);
    grid.enableQuotes = true;
    EXPECT_TRUE(grid.deleteColumn(0) && grid.insertColumn(0));
    grid.setDelimiter('|');
    // The cells are written anew for the new delimiter: " a|b" now needs quotes and p,q no longer
    // does. Deleting and inserting column 0 has left it empty in each row.
    EXPECT_EQ(grid.save(_vnGrid::SaveForm::unquotedCells), "|\" a|b\"\n|z||p,q\n|\"x\n\\\"y\\\"\"\n");
    EXPECT_FALSE(grid.getCell(2, 0));
}

TEST(Html, TagCleaning) {
    // Quotes are chosen to suit the value: one holding a double quote gets single ones. A line
    // break inside a value becomes a space, an escaped quote becomes an entity, and an unfinished
    // tag is closed.
    for (const auto& [tag, cleaned] : TextPairs{{"x< br/>", "<br/>"},
                                                {"<a href = x\"y checked>", "<a href='x\"y' checked>"},
                                                {"<a b=\"1\n2\\\"3\" >", "<a b=\"1 2&quot;3\">"},
                                                {"<a b='1' c 5=6>", "<a b='1'>"},
                                                {"<a b=\"", "<a b=\"\">"},
                                                {"none", ""}}) {
        EXPECT_EQ(_vnHtmlHelp::cleanHtmlTag(tag), cleaned);
    }
}

TEST(Html, Reading) {
    std::string html =
        "<!-- x --><TITLE id=t> Hi </title><base href=\"\\d\\\"><meta name=Keywords content=' k '>"
        "<meta http-equiv=refresh content=\"0;URL=/next\"><b title='>'>c</b>"
        "<a href=\"http://u@%45x&#46;org/p@q\">https://b.org, http://local";
    EXPECT_EQ(_vnHtmlHelp::getTitle(html), "Hi");
    // The backslash before the closing quote belongs to the value and does not escape the quote.
    // Both backslashes come out as slashes.
    EXPECT_EQ(_vnHtmlHelp::getBaseHref(html), "/d/");
    EXPECT_EQ(_vnHtmlHelp::getMetaKeywords(html), "k");
    EXPECT_EQ(_vnHtmlHelp::getMetaRefreshUrl(html), "/next");
    _vnHtml page;
    page.setHtml(html);
    page.decodeAnchorTags();
    EXPECT_TRUE(page.html.starts_with("<TITLE"));
    EXPECT_EQ(page.collectLinkHosts(), (std::vector<std::string>{"http://ex.org", "https://b.org"}));

    html = "a<b title='>' x=\\>>c</b>d<e";
    // Neither the quoted > nor the one after a backslash ends the tag, and the unfinished tag at
    // the end goes as well.
    _vnHtmlHelp::stripTags(html);
    EXPECT_EQ(html, "acd");
}

}  // namespace
}  // namespace vantrel
