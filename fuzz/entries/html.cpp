// The HTML parser and both conversions, with the settings taken from the first byte.
#include "api/web/cls_html_to_text.h"
#include "api/web/cls_html_to_xml.h"
#include "core/byte_reader.h"
#include "entry.h"
#include "text/html/html_walker.h"

namespace vantrel::fuzz {

namespace {

// Feeds HTML to two converters and to the walker beneath the text layer. The converters spend the
// first byte on options, which are set before the conversion starts, and treat the rest as the
// page; htmlWalk has no options and reads the whole input. Converted text is dropped.
void htmlToXml(ByteView input, LogBase&) {
    ByteReader in(input);
    const uint8_t settings = in.u8();
    const auto converter = makeRef<ClsHtmlToXml>();
    if (settings & 1) converter->UndropTextFormattingTags();
    if (settings & 2) converter->DropTagType("comment");
    converter->put_DropCustomTags(settings & 4);
    // The upper four bits, 0 to 15. A settings byte of 0x25 gives 2 here, with the first and third
    // switches above on and the second off.
    converter->put_Nbsp(settings >> 4);
    converter->SetHtmlBytes(in.rest());
    std::string xml;
    ignore(converter->ToXml(xml));
}

void htmlToText(ByteView input, LogBase&) {
    ByteReader in(input);
    const uint8_t settings = in.u8();
    const auto converter = makeRef<ClsHtmlToText>();
    converter->SuppressLinks = settings & 1;
    converter->DecodeHtmlEntities = settings & 2;
    // The two low bits are used above, which leaves 0 to 63 and so margins from -8 to 55: 0x50
    // gives 20 - 8 = 12.
    converter->RightMargin = (settings >> 2) - 8;
    std::string text;
    ignore(converter->ToText(asText(in.rest()), text));
}

void htmlWalk(ByteView input, LogBase&) {
    HtmlWalker walker(asText(input));
    while (const auto piece = walker.next()) {
        // Taken before the next call to next, which would otherwise read the script's text as
        // markup.
        if (piece->is("script")) ignore(walker.rawTextUntilEndTag("script"));
        ignore(piece->inner());
        HtmlAttributes attributes = piece->attributes();
        while (const auto attribute = attributes.next()) ignore(attribute->value);
        walker.skipWhitespace();
    }
}

}  // namespace

Entries htmlEntries() {
    return {{"html_to_xml", htmlToXml}, {"html_to_text", htmlToText}, {"html_walk", htmlWalk}};
}

}  // namespace vantrel::fuzz
