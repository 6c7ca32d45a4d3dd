#include "api/web/cls_html_to_text.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType htmlToTextType = type<ClsHtmlToText>("HtmlToText", "Renders HTML as plain text.", {logMembers()}, {
    field<&ClsHtmlToText::SuppressLinks>("SuppressLinks", "Whether the addresses of links are left out."),
    field<&ClsHtmlToText::DecodeHtmlEntities>("DecodeHtmlEntities", "Whether character references left in the text are decoded."),
    field<&ClsHtmlToText::RightMargin>("RightMargin", "The column at which text is wrapped; 0 or less for none."),

    action<&ClsHtmlToText::ToText>("ToText(html)", "The text of the HTML, with CRLF line breaks."),
    action<&ClsHtmlToText::ReadFileToString>("ReadFileToString(filename, srcCharset)", "Reads a text file in a charset."),
    action<&ClsHtmlToText::WriteStringToFile>("WriteStringToFile(stringToWrite, filename, charset)", "Writes a text file in a charset, without a byte-order mark."),
});

}  // namespace vantrel
