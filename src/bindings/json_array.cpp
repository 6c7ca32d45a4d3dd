#include "api/json/cls_json_array.h"
#include "api/json/cls_json_object.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_dt_obj.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType jsonArrayType = type<ClsJsonArray>("JsonArray", "An array in a JSON document.", {logMembers()}, {
    property<&ClsJsonArray::size>("Size", "The number of items."),
    field<&ClsJsonArray::emitCompact>("EmitCompact", "Whether the text is written on one line, or indented."),
    field<&ClsJsonArray::emitCrLf>("EmitCrlf", "Whether indented text has CRLF line ends, or LF."),

    action<&ClsJsonArray::Load>("Load(jsonArray)", "Loads the text of an array, or the file that a short text without '[' names."),
    action<&ClsJsonArray::LoadSb>("LoadSb(sb)", "Loads the array in a StringBuilder."),
    action<&ClsJsonArray::Emit>("Emit()", "The array as JSON text."),
    action<&ClsJsonArray::EmitSb>("EmitSb(sb)", "Appends the JSON text to a StringBuilder."),

    query<&ClsJsonArray::TypeAt>("TypeAt(index)", "1 string, 2 number, 3 object, 4 array, 5 boolean, 6 null; -1 when absent."),
    action<&ClsJsonArray::StringAt>("StringAt(index)", "An item as text."),
    query<&ClsJsonArray::IntAt>("IntAt(index)", "An item as a 32-bit integer."),
    query<&ClsJsonArray::BoolAt>("BoolAt(index)", "Whether an item reads as true."),
    query<&ClsJsonArray::IsNullAt>("IsNullAt(index)", "Whether an item reads as null."),
    action<&ClsJsonArray::DtAt>("DtAt(index, bLocal, dt)", "Reads a date into a DtObj, in local time or UTC."),
    action<&ClsJsonArray::DateAt>("DateAt(index, dateTime)", "Reads a date into a VnDateTime."),
    action<&ClsJsonArray::ObjectAt>("ObjectAt(index)", "An item that is an object."),
    action<&ClsJsonArray::ArrayAt>("ArrayAt(index)", "An item that is an array."),
    query<&ClsJsonArray::FindString>("FindString(value, caseSensitive)", "The index of the first item that matches a pattern, in which '*' is a wildcard; or -1."),
    query<&ClsJsonArray::FindObject>("FindObject(name, value, caseSensitive)", "The index of the first object whose member of that name matches a pattern; or -1."),

    action<&ClsJsonArray::AddStringAt>("AddStringAt(index, value)", "Inserts a string. Index -1 appends."),
    action<&ClsJsonArray::AddNumberAt>("AddNumberAt(index, numericStr)", "Inserts a number, written exactly as given. Index -1 appends."),
    action<&ClsJsonArray::AddIntAt>("AddIntAt(index, value)", "Inserts an integer. Index -1 appends."),
    action<&ClsJsonArray::AddBoolAt>("AddBoolAt(index, value)", "Inserts true or false. Index -1 appends."),
    action<&ClsJsonArray::AddNullAt>("AddNullAt(index)", "Inserts null. Index -1 appends."),
    action<&ClsJsonArray::AddObjectAt>("AddObjectAt(index)", "Inserts an empty object. Index -1 appends."),
    action<&ClsJsonArray::AddArrayAt>("AddArrayAt(index)", "Inserts an empty array. Index -1 appends."),
    action<&ClsJsonArray::AddObjectCopyAt>("AddObjectCopyAt(index, jsonObj)", "Inserts a copy of an object. Index -1 appends."),
    action<&ClsJsonArray::AppendArrayItems>("AppendArrayItems(jarr)", "Appends copies of an array's items."),
    action<&ClsJsonArray::SetStringAt>("SetStringAt(index, value)", "Replaces an item that is no object by a string."),
    action<&ClsJsonArray::SetNumberAt>("SetNumberAt(index, numericStr)", "Replaces an item that is no object by a number, written exactly as given."),
    action<&ClsJsonArray::SetIntAt>("SetIntAt(index, value)", "Replaces an item that is no object by an integer."),
    action<&ClsJsonArray::SetBoolAt>("SetBoolAt(index, value)", "Replaces an item that is no object by true or false."),
    action<&ClsJsonArray::SetNullAt>("SetNullAt(index)", "Replaces an item that is no object by null."),
    action<&ClsJsonArray::DeleteAt>("DeleteAt(index)", "Deletes an item."),
    action<&ClsJsonArray::Swap>("Swap(index1, index2)", "Exchanges two items."),
    query<&ClsJsonArray::Clear>("Clear()", "Deletes all items."),
});

}  // namespace vantrel
