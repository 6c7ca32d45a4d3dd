// Charsets, binary encodings, dates, HTML and CSV.
#include "api/text/cls_csv.h"
#include "core/byte_reader.h"
#include "core/data_source.h"
#include "core/html_entities.h"
#include "entry.h"
#include "fixtures.h"
#include "text/charset/cls_encode.h"
#include "text/charset/code_pages.h"
#include "text/charset/encoding_convert.h"
#include "text/charset/header_words.h"
#include "text/charset/punycode.h"
#include "text/charset/text_conversion.h"
#include "text/html/html_charset.h"
#include "text/html/html_links.h"
#include "text/html/html_tags.h"
#include "text/time/date_text.h"

namespace vantrel::fuzz {

namespace {

/// Two code pages, an error action, and the text.
void charset(ByteView input, LogBase& log) {
    ByteReader in(input);
    const int from = in.u16();
    const int to = in.u16();
    EncodingConvert converter;
    // The byte is passed on unchecked, so the converter may be handed a number that names no
    // action. With the two code pages before it, it makes a header of five bytes, and the text
    // starts at offset 5.
    converter.setErrorAction(EncodingConvert::ErrorAction{in.u8()});
    // The alternatives are set whichever action was picked, so an action that falls back on them
    // finds them filled in.
    converter.setAltToCodePage(kCodePageShiftJis);
    converter.setAltReplacement(asBytes("?"));
    const ByteView bytes = in.rest();

    DataBuffer converted;
    _vnMemoryDataSource source(bytes);
    LimitedOutput output;
    std::string text;
    ignore(converter.EncConvert(from, to, bytes, converted, log));
    // The same bytes are converted a second time as a stream, so both the one-piece and the
    // chunked path see each input.
    ignore(converter.convertStream(from, to, source, output, log));
    ignore(setFromDbCodePage(text, from, bytes, log));
}

/// The number of a BinaryEncoding, and the text.
void encoding(ByteView input, LogBase& log) {
    ByteReader in(input);
    _clsEncode codec(encodingIdToName(BinaryEncoding{in.u8()}));
    const std::string_view text = asText(in.rest());
    DataBuffer bytes;
    // decodeEncodedWords edits its argument in place, so it gets a copy. The string is then reused
    // for the output of the codec calls, which read from the untouched view.
    std::string out(text);
    decodeEncodedWords(out, log);
    ignore(codec.decodeToBinary(text, bytes, false, log));
    ignore(codec.decodeString(text, "utf-8", false, out, log));
    ignore(codec.encodeString(text, "utf-8", false, out, log));
    ignore(decodeStarEncoded(text, "", log), punycodeDecode(text));
}

void date(ByteView input, LogBase& log) {
    VantrelSysTime time;
    ignore(parseRfc822Date(asText(input), time, log));
    // The result of the parse is ignored on purpose of coverage: the time is formatted even when
    // parsing failed, with whatever fields it then holds.
    ignore(formatRfc822Date(time));
    // This fills the same object again, so a failure here can leave values of the first parse for
    // the formatters below.
    ignore(setFromString(time, false, asText(input)));
    ignore(formatRfc822Date(time), sysTimeToIso8601(time, true, true), time.toDosDateTime(true));
}

void html(ByteView input, LogBase& log) {
    using namespace _vnHtmlHelp;
    const std::string_view text = asText(input);
    _vnHtml page;
    page.setHtml(text);
    ignore(cleanHtmlTag(text), getMetaRefreshUrl(text), getTitle(text), getBaseHref(text), page.collectLinkHosts());
    page.decodeAnchorTags();
    // convertHtml changes the buffer it is given, so it works on a copy, and the view used by the
    // loop below keeps showing the original input.
    DataBuffer document(input);
    std::string declaredCharset;
    ignore(convertHtml(document, "iso-8859-2", "", declaredCharset, log));
    // The three functions share one signature and edit a string in place. Each gets a fresh copy,
    // so that it sees the original text and not the output of the one before.
    for (const auto edit : {decodeHtmlEntities, htmlEntityDecode, stripTags}) {
        std::string copy(text);
        edit(copy);
    }
}

/// Whether the first row names the columns, and the text.
void csv(ByteView input, LogBase&) {
    ByteReader in(input);
    const auto table = makeRef<ClsCsv>();
    // This must be set before loading, because it decides whether the first row is taken as names
    // or as data. An odd byte such as 7 turns it on, and an even one turns it off.
    table->grid.hasColumnNames = in.u8() % 2;
    std::string out;
    ignore(table->LoadFromString(asText(in.rest())));
    // The load result is ignored and the cell and column name are fixed, so a small or empty table
    // is asked for places it does not have.
    ignore(table->GetCell(1, 1, out), table->GetIndex("b"), table->get_NumColumns());
    ignore(table->SortByColumnIndex(1, true, false), table->DeleteColumn(0), table->SaveToString(out));
}

}  // namespace

Entries textEntries() {
    return {{"charset", charset}, {"encoding", encoding}, {"date", date}, {"html", html}, {"csv", csv}};
}

}  // namespace vantrel::fuzz
