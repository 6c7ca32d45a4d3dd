#include "core/param_string.h"

#include "core/parse_engine.h"

namespace vantrel {
namespace {

constexpr size_t kMaxTextSize = 100'000'000;

// Reads through the end of a quoted part; nothing when the text ends inside an escape. An escaped quote or backslash
// stands for itself; before any other byte the backslash is kept, as in the Windows paths that mailers send.
std::optional<std::string> readQuotedPart(ParseEngine& scanner, bool backslashEscapes) {
    std::string part;
    while (true) {
        part += scanner.seekAndCopyUntilAnyOf(backslashEscapes ? "\"\r\n\\" : "\"\r\n");
        if (scanner.nextChar() != '\\') return part;
        if (scanner.atEnd()) return std::nullopt;
        if (scanner.currentChar() != '"' && scanner.currentChar() != '\\') part += '\\';
        part += scanner.nextChar();
    }
}

}  // namespace

ParamString::ParamString(std::string_view text, bool backslashEscapes) {
    if (text.size() > kMaxTextSize) return;
    ParseEngine scanner(text);
    while (true) {
        text_ += scanner.seekAndCopyUntilChar('"');
        if (scanner.nextChar() != '"') return;
        text_ += kMarkerStart;
        auto part = readQuotedPart(scanner, backslashEscapes);
        if (!part) return;
        text_.append(std::to_string(parts_.size())).append("]]>");
        parts_.push_back(std::move(*part));
    }
}

std::optional<std::string_view> ParamString::getParam(size_t index) const {
    if (index >= parts_.size()) return std::nullopt;
    return parts_[index];
}

}  // namespace vantrel
