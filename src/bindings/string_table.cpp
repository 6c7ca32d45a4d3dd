#include "api/text/cls_string_builder.h"
#include "api/text/cls_string_table.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType stringTableType = type<ClsStringTable>("StringTable", "A compact list of strings that only grows.", {logMembers()}, {
    property<&ClsStringTable::get_Count>("Count", "The number of strings."),
    action<&ClsStringTable::Append>("Append(value)", "Adds a string."),
    action<&ClsStringTable::AppendFromFile>("AppendFromFile(maxLineLen, charset, path)", "Adds the lines of a file."),
    action<&ClsStringTable::AppendFromSb>("AppendFromSb(sb)", "Adds the lines of a StringBuilder."),
    action<&ClsStringTable::SplitAndAppend>("SplitAndAppend(text, delimiterChar, exceptDoubleQuoted, exceptEscaped)", "Adds the fields of a delimited text."),
    query<&ClsStringTable::Clear>("Clear()", "Removes all strings."),
    action<&ClsStringTable::Sort>("Sort(ascending, caseSensitive)", "Sorts the strings."),
    query<&ClsStringTable::FindSubstring>("FindSubstring(startIndex, substring, caseSensitive)", "The index of a string that contains a text, or -1."),
    action<&ClsStringTable::GetStrings>("GetStrings(startIndex, count, crlf)", "Some strings as lines; a count of 0 means all the rest."),
    query<&ClsStringTable::IntAt>("IntAt(index)", "A string read as a decimal number; -1 outside the table."),
    action<&ClsStringTable::StringAt>("StringAt(index)", "The string at an index."),
    action<&ClsStringTable::SaveToFile>("SaveToFile(charset, crlf, path)", "Writes the strings as lines that end in CR LF, whatever crlf says."),
});

}  // namespace vantrel
