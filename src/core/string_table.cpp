#include "core/string_table.h"

#include <algorithm>

#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/unicode_text.h"

namespace vantrel {

std::optional<std::string_view> _vnStringTable::getString(size_t index) const {
    if (index >= size()) return std::nullopt;
    return (*this)[index];
}

void _vnStringTable::appendStr(std::string_view text) {
    const Entry entry{text_.size(), text.size()};
    text_ += text;
    entries_.push_back(entry);
}

void _vnStringTable::splitAndAppend(std::string_view text, char delimiter, Quoting quoting) {
    if (text.empty()) appendStr(text);
    for (const std::string_view field : split(text, delimiter, quoting)) appendStr(field);
}

void _vnStringTable::appendLinesFromText(std::string_view text) {
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        appendStr(trimmedRight(text.substr(start, end - start), "\r"));
        start = end + 1;
    }
}

std::optional<size_t> _vnStringTable::findSubstring(size_t start, std::string_view needle, bool caseSensitive) const {
    const auto contains = caseSensitive ? containsSubstring : containsSubstringNoCaseUtf8;
    for (size_t index = start; index < size(); ++index) {
        if (contains((*this)[index], needle)) return index;
    }
    return std::nullopt;
}

void _vnStringTable::sort(bool ascending, bool caseSensitive) {
    std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
        const int order = caseSensitive ? textOf(a).compare(textOf(b)) : compareStrNoCase(textOf(a), textOf(b));
        return ascending ? order < 0 : order > 0;
    });
}

void _vnStringTable::getStrings(std::string& out, size_t start, size_t count, bool crlf) const {
    for (size_t index = start; index < size() && (count == 0 || index - start < count); ++index) {
        out.append((*this)[index]).append(crlf ? "\r\n" : "\n");
    }
}

}  // namespace vantrel
