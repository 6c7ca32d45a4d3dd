// Which scripts a text uses, and so which charset a mail or document with that text should be written in.
#pragma once

#include <array>
#include <string_view>

#include "text/charset/code_pages.h"

namespace vantrel {

class LogBase;

class UnicodeInfo {
public:
    // clang-format off
    enum class Script {
        latin1, greek, hebrew, arabic, japanese, korean, chinese, thai, cyrillic, centralEuropean, ascii, vietnamese,
        devanagari, bengali, gurmukhi, gujarati, oriya, tamil, telugu, kannada, malayalam, sinhala, lao, tibetan,
        myanmar, georgian, turkish, baltic, unknown,
        shared,  ///< punctuation, symbols and marks that tell nothing
    };
    // clang-format on

    /// The text, in UTF-8, must outlive the object.
    explicit UnicodeInfo(std::string_view text);

    /// In UTF-16 units.
    size_t getCountAt(Script script) const { return counts_[static_cast<size_t>(script)]; }

    /// The preferred charset, if one is named and it holds the text. Otherwise none (code page 0) for ASCII, the
    /// national charset of the text's script if that holds it, or else UTF-8.
    _vnCharset suggestCharset(std::string_view preferredCharset, LogBase& log) const;

private:
    int codePageOfScripts(LogBase& log) const;
    void logCounts(LogBase& log) const;
    bool fitsIn(int codePage) const;

    std::string_view text_;
    size_t total_ = 0;
    std::array<size_t, static_cast<size_t>(Script::shared) + 1> counts_{};
};

}  // namespace vantrel
