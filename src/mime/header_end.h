// Finds the empty line after a header, whatever has happened to the line ends on the way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

struct HeaderEnd {
    std::string_view text;  ///< the text searched, or its corrected copy
    size_t offset;
    std::string_view terminator;
};

/// `work` receives the copy when line ends have to be corrected. Text is corrected more readily than bytes.
std::optional<HeaderEnd> findEndOfHeader2(std::string_view text, bool textMode, std::string& work, LogBase& log);

}  // namespace vantrel
