// The Python type HtmlToXml.
#pragma once

#include <string>

#include "core/data_buffer.h"
#include "frame/cls_base.h"
#include "web/html/html_parser.h"

namespace vantrel {

class ClsBinData;
class ClsStringBuilder;

/// Holds an HTML text and converts it to XML, whose declaration names XmlCharset, else the charset that the HTML
/// declares. The XML always comes back as UTF-8 text.
class ClsHtmlToXml final : public ClsBase {
public:
    using Text = std::string_view;

    const std::string& get_Html() const { return html_; }
    /// "<a>" and "<A>" become "</a>".
    void put_Html(Text html) { html_ = withAnchorsClosed(html); }
    static std::string withAnchorsClosed(Text html);
    bool get_DropCustomTags() const { return parser_.dropCustomTags; }
    void put_DropCustomTags(bool drop) { parser_.dropCustomTags = drop; }
    int get_Nbsp() const { return parser_.get_Nbsp(); }
    void put_Nbsp(int mode) { parser_.put_Nbsp(mode); }

    std::string XmlCharset;

    bool ConvertFile(Text inputFile, Text outputFile);
    void DropTagType(Text tagName) { parser_.dropTagType(tagName); }
    void UndropTagType(Text tagName) { parser_.undropTagType(tagName); }
    void DropTextFormattingTags() { parser_.dropTextFormattingTags(); }
    void UndropTextFormattingTags() { parser_.undropTextFormattingTags(); }
    bool SetHtmlBd(ClsBinData& binData);
    void SetHtmlBytes(ByteView htmlBytes);
    bool SetHtmlFromFile(Text filename);
    bool ToXml(std::string& out);
    bool ToXmlSb(ClsStringBuilder& sb);

    // Shared with HtmlToText.
    bool ReadFile(Text filename, DataBuffer& out);
    bool ReadFileToString(Text filename, Text srcCharset, std::string& out);
    bool WriteFile(Text filename, ByteView fileData);
    bool WriteStringToFile(Text stringToWrite, Text filename, Text charset);

    /// The XML text of the held HTML, whatever the encoding that it declares.
    [[nodiscard]] bool convertToXml(std::string& out, LogBase& log) const;

private:
    bool setHtmlFromBytes(ByteView bytes, LogBase& log);

    _vnHtmlParse parser_;
    std::string html_;
};

/// The file methods that HtmlToXml and HtmlToText share.
[[nodiscard]] bool readFileToString(std::string_view filename, std::string_view srcCharset, std::string& out,
                                    LogBase& log);
[[nodiscard]] bool writeStringToFile(std::string_view text, std::string_view filename, std::string_view charset,
                                     LogBase& log);

}  // namespace vantrel
