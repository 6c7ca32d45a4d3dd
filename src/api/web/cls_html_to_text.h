// The Python type HtmlToText.
#pragma once

#include <string>

#include "frame/cls_base.h"

namespace vantrel {

/// Renders HTML as plain text with CRLF line breaks, wrapped at RightMargin.
class ClsHtmlToText final : public ClsBase {
public:
    using Text = std::string_view;

    bool SuppressLinks = false;
    /// Character references left in the text are decoded at the end.
    bool DecodeHtmlEntities = true;
    int RightMargin = 80;

    bool ToText(Text html, std::string& out);
    bool ReadFileToString(Text filename, Text srcCharset, std::string& out);
    bool WriteStringToFile(Text stringToWrite, Text filename, Text charset);

    [[nodiscard]] bool htmlToText(Text html, std::string& out, LogBase& log) const;
};

}  // namespace vantrel
