#include "api/text/cls_string_table.h"

#include <algorithm>

#include "api/text/cls_string_builder.h"
#include "core/string_number.h"
#include "frame/method_frame.h"
#include "text/charset/text_files.h"

namespace vantrel {
namespace {

using enum MethodFrame::Header;

size_t atLeastZero(int value) {
    return static_cast<size_t>(std::max(value, 0));
}

}  // namespace

bool ClsStringTable::toText(std::string& out) {
    out.clear();
    table.appendAllToSb(out, true);
    return true;
}

bool ClsStringTable::Append(std::string_view value) {
    table.appendStr(value);
    return true;
}

bool ClsStringTable::AppendFromFile(int maxLineLength, std::string_view charset, std::string_view path) {
    MethodFrame call(*this, "AppendFromFile", VersionOnly);
    return appendFromFile(table, static_cast<uint32_t>(maxLineLength), charset, path, call.log());
}

bool ClsStringTable::SaveToFile(std::string_view charset, bool /*crlf*/, std::string_view path) {
    MethodFrame call(*this, "SaveToFile", VersionOnly);
    return saveStToFile(table, charset, path, call.log());
}

bool ClsStringTable::AppendFromSb(ClsStringBuilder& sb) {
    const MethodFrame call(*this, "AppendFromSb", VersionOnly);
    table.appendLinesFromText(sb.text);
    return true;
}

bool ClsStringTable::SplitAndAppend(std::string_view text, std::string_view delimiter, bool exceptDoubleQuoted,
                                    bool exceptEscaped) {
    const MethodFrame call(*this, "SplitAndAppend", VersionOnly);
    if (delimiter.empty()) return Append(text);
    table.splitAndAppend(text, delimiter.front(), {exceptDoubleQuoted, exceptEscaped});
    return true;
}

bool ClsStringTable::Sort(bool ascending, bool caseSensitive) {
    const MethodFrame call(*this, "Sort", VersionOnly);
    table.sort(ascending, caseSensitive);
    return true;
}

int ClsStringTable::FindSubstring(int startIndex, std::string_view substring, bool caseSensitive) {
    const MethodFrame call(*this, "FindSubstring", VersionOnly);
    const auto index = table.findSubstring(atLeastZero(startIndex), substring, caseSensitive);
    return index ? static_cast<int>(*index) : -1;
}

std::string ClsStringTable::GetStrings(int startIndex, int count, bool crlf) {
    const MethodFrame call(*this, "GetStrings");
    std::string lines;
    table.getStrings(lines, atLeastZero(startIndex), atLeastZero(count), crlf);
    return lines;
}

int ClsStringTable::IntAt(int index) const {
    const auto entry = table.getString(static_cast<size_t>(index));
    return entry ? intValue(*entry) : -1;
}

bool ClsStringTable::StringAt(int index, std::string& out) const {
    const auto entry = table.getString(static_cast<size_t>(index));
    if (entry) out = *entry;
    return entry.has_value();
}

}  // namespace vantrel
