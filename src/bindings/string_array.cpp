#include "api/runtime/task_members.h"
#include "api/text/cls_string_array.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType stringArrayType = type<ClsStringArray>("StringArray", "A list of strings.", {logMembers(), taskResultMembers<ClsStringArray>()}, {
    property<&ClsStringArray::get_Count>("Count", "The number of strings."),
    property<&ClsStringArray::get_Count>("Length", "The same as Count."),
    property<&ClsStringArray::get_Crlf, &ClsStringArray::put_Crlf>("Crlf", "Whether line ends inside the strings are CR LF, or else LF."),
    property<&ClsStringArray::get_Trim, &ClsStringArray::put_Trim>("Trim", "Whether strings lose the white space at their ends."),
    field<&ClsStringArray::Unique>("Unique", "Whether a string that the list holds already is not added again."),

    action<&ClsStringArray::Append>("Append(text)", "Adds a string at the end."),
    action<&ClsStringArray::AppendSerialized>("AppendSerialized(serialized)", "Adds the strings of a text made by Serialize."),
    query<&ClsStringArray::InsertAt>("InsertAt(index, text)", "Inserts a string; a negative index appends it."),
    query<&ClsStringArray::Prepend>("Prepend(text)", "Adds a string at the front."),
    query<&ClsStringArray::ReplaceAt>("ReplaceAt(index, text)", "Replaces a string, or appends it when there is none at the index."),
    query<&ClsStringArray::SplitAndAppend>("SplitAndAppend(text, delimiter)", "Adds the non-empty pieces of a text."),
    query<&ClsStringArray::Union>("Union(other)", "Adds the strings of another list."),

    query<&ClsStringArray::Clear>("Clear()", "Removes all strings."),
    action<&ClsStringArray::Pop>("Pop()", "Removes the last string and returns it."),
    query<&ClsStringArray::Remove>("Remove(text)", "Removes every string equal to this one."),
    action<&ClsStringArray::RemoveAt>("RemoveAt(index)", "Removes the string at an index."),
    query<&ClsStringArray::Subtract>("Subtract(other)", "Removes the strings that another list holds."),
    query<&ClsStringArray::Sort>("Sort(ascending)", "Sorts by the UTF-8 bytes."),

    action<&ClsStringArray::Contains>("Contains(text)", "Whether the list holds this string."),
    query<&ClsStringArray::Find>("Find(text, startIndex)", "The index of a string, or -1."),
    query<&ClsStringArray::FindFirstMatch>("FindFirstMatch(pattern, startIndex)", "The index of a string that matches a pattern with *, or -1."),
    action<&ClsStringArray::GetString>("GetString(index)", "The string at an index."),
    query<&ClsStringArray::GetStringLen>("GetStringLen(index)", "The length of the string at an index."),
    action<&ClsStringArray::LastString>("LastString()", "The last string."),

    action<&ClsStringArray::LoadFromFile>("LoadFromFile(path)", "Adds the lines of an ANSI file, or of one with a byte-order mark."),
    action<&ClsStringArray::LoadFromFile2>("LoadFromFile2(path, charset)", "Adds the lines of a file in a charset."),
    action<&ClsStringArray::LoadFromText>("LoadFromText(text)", "Adds the lines of a text."),
    action<&ClsStringArray::SaveNthToFile>("SaveNthToFile(index, path)", "Writes one string to a file in UTF-8."),
    action<&ClsStringArray::SaveToFile>("SaveToFile(path)", "Writes the strings as lines in UTF-8."),
    action<&ClsStringArray::SaveToFile2>("SaveToFile2(path, charset)", "Writes the strings as lines in a charset."),
    action<&ClsStringArray::SaveToText>("SaveToText()", "The strings as lines. Each string loses its own trailing line ends, also in the list."),
    action<&ClsStringArray::Serialize>("Serialize()", "The strings in base64, separated by commas."),
});

}  // namespace vantrel
