// StringTable: a compact list of strings that only grows.
#pragma once

#include "core/string_table.h"
#include "frame/cls_base.h"

namespace vantrel {

class ClsStringBuilder;

class ClsStringTable final : public ClsBase {
public:
    _vnStringTable table;

    bool toText(std::string& out) override;
    int get_Count() const { return static_cast<int>(table.size()); }

    bool Append(std::string_view value);
    bool AppendFromFile(int maxLineLength, std::string_view charset, std::string_view path);
    bool AppendFromSb(ClsStringBuilder& sb);
    bool SplitAndAppend(std::string_view text, std::string_view delimiter, bool exceptDoubleQuoted, bool exceptEscaped);
    void Clear() { table.clear(); }
    bool Sort(bool ascending, bool caseSensitive);

    int FindSubstring(int startIndex, std::string_view substring, bool caseSensitive);
    std::string GetStrings(int startIndex, int count, bool crlf);
    int IntAt(int index) const;
    bool StringAt(int index, std::string& out) const;
    bool SaveToFile(std::string_view charset, bool crlf, std::string_view path);
};

}  // namespace vantrel
