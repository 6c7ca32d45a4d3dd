#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "api/web/cls_html_to_xml.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType htmlToXmlType = type<ClsHtmlToXml>("HtmlToXml", "Converts HTML as found on the web to XML.", {logMembers()}, {
    property<&ClsHtmlToXml::get_Html, &ClsHtmlToXml::put_Html>("Html", "The HTML. Setting it turns \"<a>\" and \"<A>\" into \"</a>\"."),
    field<&ClsHtmlToXml::XmlCharset>("XmlCharset", "The encoding that the XML declares; empty for the one that the HTML declares."),
    property<&ClsHtmlToXml::get_DropCustomTags, &ClsHtmlToXml::put_DropCustomTags>("DropCustomTags", "Whether tags that HTML does not know are left out."),
    property<&ClsHtmlToXml::get_Nbsp, &ClsHtmlToXml::put_Nbsp>("Nbsp", "What \"&nbsp;\" becomes: 0 a space, 1 U+00A0, 2 nothing, any other value \"&nbsp;\"."),

    query<&ClsHtmlToXml::DropTagType>("DropTagType(tagName)", "Leaves the elements of a tag out of the XML; \"comment\" leaves out the comments."),
    query<&ClsHtmlToXml::UndropTagType>("UndropTagType(tagName)", "Keeps the elements of a tag again."),
    query<&ClsHtmlToXml::DropTextFormattingTags>("DropTextFormattingTags()", "Leaves out b, i, u, font, br and the other tags that only format text."),
    query<&ClsHtmlToXml::UndropTextFormattingTags>("UndropTextFormattingTags()", "Keeps the tags that only format text."),
    action<&ClsHtmlToXml::SetHtmlBd>("SetHtmlBd(binData)", "Sets the HTML from bytes in the charset that they declare, else iso-8859-1."),
    query<&ClsHtmlToXml::SetHtmlBytes>("SetHtmlBytes(htmlBytes)", "Sets the HTML from bytes in the charset that they declare, else iso-8859-1."),
    action<&ClsHtmlToXml::SetHtmlFromFile>("SetHtmlFromFile(filename)", "Sets the HTML from a file in the charset that it declares, else iso-8859-1."),
    action<&ClsHtmlToXml::ToXml>("ToXml()", "The XML of the HTML."),
    action<&ClsHtmlToXml::ToXmlSb>("ToXmlSb(sb)", "Replaces the text of a StringBuilder with the XML of the HTML."),
    action<&ClsHtmlToXml::ConvertFile>("ConvertFile(inputFile, outputFile)", "Converts an HTML file to an XML file in the encoding that it declares."),

    action<&ClsHtmlToXml::ReadFile>("ReadFile(filename)", "Reads a whole file."),
    action<&ClsHtmlToXml::ReadFileToString>("ReadFileToString(filename, srcCharset)", "Reads a text file in a charset."),
    query<&ClsHtmlToXml::WriteFile>("WriteFile(filename, fileData)", "Writes bytes as a file."),
    action<&ClsHtmlToXml::WriteStringToFile>("WriteStringToFile(stringToWrite, filename, charset)", "Writes a text file in a charset, without a byte-order mark."),
});

}  // namespace vantrel
