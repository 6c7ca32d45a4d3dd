// An ordered list of strings kept in one block of text, so that appending and sorting allocate next to nothing. Its
// owner's lock covers it. Loading and saving it in a charset is in text/.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/string_split.h"

namespace vantrel {

class _vnStringTable {
public:
    size_t size() const { return entries_.size(); }
    /// Views last until the next append.
    std::string_view operator[](size_t index) const { return textOf(entries_[index]); }
    std::optional<std::string_view> getString(size_t index) const;

    void clear() { *this = {}; }
    void appendStr(std::string_view text);
    /// Keeps empty fields, quotes and backslashes. An empty text appends one empty entry.
    void splitAndAppend(std::string_view text, char delimiter, Quoting quoting);
    /// Cuts at each LF and removes the CRs before it. No empty entry follows a final LF.
    void appendLinesFromText(std::string_view text);

    /// The first entry from `start` on that contains the needle. An empty needle matches only when `caseSensitive`.
    std::optional<size_t> findSubstring(size_t start, std::string_view needle, bool caseSensitive) const;

    /// By bytes, or by bytes with ASCII letters in lower case.
    void sort(bool ascending, bool caseSensitive);

    /// Appends `count` entries from `start` on (0 means all the rest), each followed by CRLF or LF.
    void getStrings(std::string& out, size_t start, size_t count, bool crlf) const;
    void appendAllToSb(std::string& out, bool crlf) const { getStrings(out, 0, 0, crlf); }

private:
    struct Entry {
        size_t offset;
        size_t length;
    };

    std::string_view textOf(const Entry& entry) const { return {text_.data() + entry.offset, entry.length}; }

    std::string text_;
    std::vector<Entry> entries_;
};

}  // namespace vantrel
