#include "api/web/cls_html_to_text.h"

#include "api/web/cls_html_to_xml.h"
#include "core/html_entities.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"
#include "platform/clock.h"
#include "text/encoding/quoted_printable.h"
#include "text/html/html_charset.h"
#include "web/html/html_parser.h"
#include "web/html/html_text_writer.h"

namespace vantrel {
namespace {

constexpr size_t kMostLoggedInput = 512;
constexpr int kNbspKept = 3;
constexpr int kUtf8 = 65001;

// Text before the first tag would be dropped by the parser.
std::string withLeadingTag(std::string_view html) {
    const std::string_view start = trimmedLeft(html, " \t\r");
    if (start.empty() || start.starts_with('<')) return std::string(html);
    return "<html>" + std::string(html);
}

void decodeEntitiesLeft(std::string& text, LogBase& log) {
    htmlEntityDecode(text);
    DataBuffer decoded;
    _vnHtmlHelp::decodeNumericEntities(text, decoded, kUtf8, log);
    text.assign(decoded.text());
}

}  // namespace

bool ClsHtmlToText::htmlToText(Text html, std::string& out, LogBase& log) const {
    out.clear();
    if (log.verbose()) LogDataQP(log, "inQP_utf8", asBytes(html.substr(0, kMostLoggedInput)));

    // The tags and the settings of the conversion through XML: line breaks stay, spans go, "&nbsp;" is left.
    const std::string source = ClsHtmlToXml::withAnchorsClosed(withLeadingTag(html));
    _vnHtmlParse parser;
    parser.undropTagType("br");
    parser.dropTagType("span");
    parser.put_Nbsp(kNbspKept);

    const uint64_t start = tickCountMs();
    const XmlHandle root = parser.parseHtml(source, kUtf8, log);
    log.LogElapsedMs("toXmlTime", start);
    if (!root) {
        log.LogError("HTML to text conversion failed.");
        return false;
    }
    {
        LogContextExitor context(log, "xmlToText");
        LogContextExitor walk(log, "recursiveToText");
        const uint64_t walkStart = tickCountMs();
        writeHtmlTreeAsText(*root, {.suppressLinks = SuppressLinks, .rightMargin = RightMargin}, out);
        log.LogElapsedMs("toTextTime", walkStart);
    }
    if (out.find('&') != std::string::npos) {
        replaceAllOccurances(out, "&lt;", "<");
        replaceAllOccurances(out, "&gt;", ">");
        replaceAllOccurances(out, "&amp;", "&");
    }
    if (DecodeHtmlEntities) decodeEntitiesLeft(out, log);
    return true;
}

bool ClsHtmlToText::ToText(Text html, std::string& out) {
    MethodFrame call(*this, "ToText");
    call.log().LogDataBool("decodeHtmlEntities", DecodeHtmlEntities);
    return call.finish(htmlToText(html, out, call.log()));
}

bool ClsHtmlToText::ReadFileToString(Text filename, Text srcCharset, std::string& out) {
    MethodFrame call(*this, "ReadFileToString");
    return call.finish(readFileToString(filename, srcCharset, out, call.log()));
}

bool ClsHtmlToText::WriteStringToFile(Text stringToWrite, Text filename, Text charset) {
    MethodFrame call(*this, "WriteStringToFile");
    return call.finish(writeStringToFile(stringToWrite, filename, charset, call.log()));
}

}  // namespace vantrel
