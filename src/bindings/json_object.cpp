#include "api/json/cls_json_array.h"
#include "api/json/cls_json_object.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_dt_obj.h"
#include "api/text/cls_hashtable.h"
#include "api/text/cls_string_builder.h"
#include "api/text/cls_string_table.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType jsonObjectType = type<ClsJsonObject>("JsonObject", "An object in a JSON document, read and edited by position or by paths such as a.b[i].c.", {logMembers(), optionMembers()}, {
    property<&ClsJsonObject::size>("Size", "The number of members."),
    field<&ClsJsonObject::emitCompact>("EmitCompact", "Whether the text is written on one line, or indented."),
    field<&ClsJsonObject::emitCrLf>("EmitCrLf", "Whether indented text has CRLF line ends, or LF."),
    field<&ClsJsonObject::lowerCaseNames>("LowerCaseNames", "Whether loading makes member names lower case."),
    property<&ClsJsonObject::get_DelimiterChar, &ClsJsonObject::put_DelimiterChar>("DelimiterChar", "What separates the names in a path."),
    property<&ClsJsonObject::pathPrefix, &ClsJsonObject::setPathPrefix>("PathPrefix", "Text that goes before every path."),
    field<&ClsJsonObject::i>("I", "The index that [i] stands for in a path."),
    field<&ClsJsonObject::j>("J", "The index that [j] stands for in a path."),
    field<&ClsJsonObject::k>("K", "The index that [k] stands for in a path."),

    action<&ClsJsonObject::Load>("Load(json)", "Loads JSON text, or the file that a short text without '{' names."),
    action<&ClsJsonObject::LoadBd>("LoadBd(bd)", "Loads the JSON in a BinData."),
    action<&ClsJsonObject::LoadSb>("LoadSb(sb)", "Loads the JSON in a StringBuilder."),
    action<&ClsJsonObject::LoadFile>("LoadFile(path)", "Loads a JSON file."),
    action<&ClsJsonObject::LoadPredefined>("LoadPredefined(name)", "Loads the JSON that Predefine stored under a name."),
    action<&ClsJsonObject::Emit>("Emit()", "The object as JSON text."),
    action<&ClsJsonObject::EmitSb>("EmitSb(sb)", "Appends the JSON text to a StringBuilder."),
    action<&ClsJsonObject::EmitBd>("EmitBd(bd)", "Appends the JSON text to a BinData."),
    action<&ClsJsonObject::EmitWithSubs>("EmitWithSubs(subs, omitEmpty)", "The JSON text with each {$name} in a string replaced from a Hashtable."),
    action<&ClsJsonObject::WriteFile>("WriteFile(path)", "Writes the JSON text to a file."),
    action<&ClsJsonObject::Predefine>("Predefine(name)", "Stores the JSON under a name, for LoadPredefined anywhere in the process."),
    action<&ClsJsonObject::Clone>("Clone()", "A copy in a document of its own."),
    action<&ClsJsonObject::GetDocRoot>("GetDocRoot()", "The top object of the document."),

    action<&ClsJsonObject::NameAt>("NameAt(index)", "The name of a member."),
    query<&ClsJsonObject::IndexOf>("IndexOf(name)", "The position of the first member of that name, or -1."),
    query<&ClsJsonObject::TypeAt>("TypeAt(index)", "1 string, 2 number, 3 object, 4 array, 5 boolean, 6 null; -1 when absent."),
    action<&ClsJsonObject::StringAt>("StringAt(index)", "A member's value as text."),
    query<&ClsJsonObject::IntAt>("IntAt(index)", "A member's value as a 32-bit integer."),
    query<&ClsJsonObject::BoolAt>("BoolAt(index)", "Whether a member's value reads as true."),
    query<&ClsJsonObject::IsNullAt>("IsNullAt(index)", "Whether a member's value reads as null."),
    action<&ClsJsonObject::ObjectAt>("ObjectAt(index)", "The object that a member holds; a negative index means the last member."),
    action<&ClsJsonObject::ArrayAt>("ArrayAt(index)", "The array that a member holds; a negative index means the last member."),

    action<&ClsJsonObject::StringOf>("StringOf(path)", "The value at a path as text. An array gives its JSON; an object fails."),
    action<&ClsJsonObject::StringOfSb>("StringOfSb(path, sb)", "Appends the value at a path to a StringBuilder."),
    query<&ClsJsonObject::IntOf>("IntOf(path)", "The value at a path as a 32-bit integer."),
    query<&ClsJsonObject::BoolOf>("BoolOf(path)", "Whether the value at a path reads as true."),
    query<&ClsJsonObject::IsNullOf>("IsNullOf(path)", "Whether the value at a path reads as null."),
    query<&ClsJsonObject::JsonTypeOf>("JsonTypeOf(path)", "The type of the value at a path, numbered as for TypeAt."),
    action<&ClsJsonObject::HasMember>("HasMember(path)", "Whether there is anything at a path."),
    query<&ClsJsonObject::SizeOfArray>("SizeOfArray(path)", "The size of the array at a path, or -1."),
    action<&ClsJsonObject::ObjectOf>("ObjectOf(path)", "The object at a path."),
    action<&ClsJsonObject::ArrayOf>("ArrayOf(path)", "The array at a path."),
    action<&ClsJsonObject::BytesOf>("BytesOf(path, encoding, bd)", "Decodes the text at a path and appends the bytes to a BinData."),
    action<&ClsJsonObject::DtOf>("DtOf(path, bLocal, dt)", "Reads the date at a path into a DtObj, in local time or UTC."),
    action<&ClsJsonObject::DateOf>("DateOf(path, dateTime)", "Reads the date at a path into a VnDateTime."),

    action<&ClsJsonObject::FindRecord>("FindRecord(arrayPath, relPath, value, caseSensitive)", "The first object of an array whose field matches a pattern, in which '*' is a wildcard."),
    action<&ClsJsonObject::FindRecordString>("FindRecordString(arrayPath, relPath, value, caseSensitive, retRelPath)", "Another field of the record that FindRecord would find."),
    query<&ClsJsonObject::DeleteRecords>("DeleteRecords(arrayPath, relPath, value, caseSensitive)", "Deletes every record that matches and returns their number."),
    action<&ClsJsonObject::FindObjectWithMember>("FindObjectWithMember(name)", "This object or the first one below it that has a member of that name."),

    action<&ClsJsonObject::UpdateString>("UpdateString(path, value)", "Stores a string at a path, creating what is missing."),
    action<&ClsJsonObject::UpdateNumber>("UpdateNumber(path, numericStr)", "Stores a number given as text at a path, creating what is missing."),
    action<&ClsJsonObject::UpdateInt>("UpdateInt(path, value)", "Stores an integer at a path, creating what is missing."),
    action<&ClsJsonObject::UpdateBool>("UpdateBool(path, value)", "Stores true or false at a path, creating what is missing."),
    action<&ClsJsonObject::UpdateNull>("UpdateNull(path)", "Stores null at a path, creating what is missing."),
    action<&ClsJsonObject::SetStringOf>("SetStringOf(path, value)", "The same as UpdateString."),
    action<&ClsJsonObject::SetNumberOf>("SetNumberOf(path, numericStr)", "The same as UpdateNumber."),
    action<&ClsJsonObject::SetIntOf>("SetIntOf(path, value)", "The same as UpdateInt."),
    action<&ClsJsonObject::SetBoolOf>("SetBoolOf(path, value)", "The same as UpdateBool."),
    action<&ClsJsonObject::SetNullOf>("SetNullOf(path)", "The same as UpdateNull."),
    action<&ClsJsonObject::UpdateSb>("UpdateSb(path, sb)", "Stores a StringBuilder's text at a path."),
    action<&ClsJsonObject::UpdateBd>("UpdateBd(path, encoding, bd)", "Stores a BinData's bytes at a path, as encoded text."),
    action<&ClsJsonObject::UpdateNewArray>("UpdateNewArray(path)", "Puts an empty array at a path."),
    action<&ClsJsonObject::UpdateNewObject>("UpdateNewObject(path)", "Puts an empty object at a path, unless an object is there."),

    action<&ClsJsonObject::SetStringAt>("SetStringAt(index, value)", "Replaces a member's value by a string."),
    action<&ClsJsonObject::SetNumberAt>("SetNumberAt(index, numericStr)", "Replaces a member's value by a number given as text."),
    action<&ClsJsonObject::SetIntAt>("SetIntAt(index, value)", "Replaces a member's value by an integer."),
    action<&ClsJsonObject::SetBoolAt>("SetBoolAt(index, value)", "Replaces a member's value by true or false."),
    action<&ClsJsonObject::SetNullAt>("SetNullAt(index)", "Replaces a member's value by null."),

    action<&ClsJsonObject::AddStringAt>("AddStringAt(index, name, value)", "Inserts a member that holds a string. Index -1 appends."),
    action<&ClsJsonObject::AddNumberAt>("AddNumberAt(index, name, numericStr)", "Inserts a member that holds a number, written exactly as given. Index -1 appends."),
    action<&ClsJsonObject::AddIntAt>("AddIntAt(index, name, value)", "Inserts a member that holds an integer. Index -1 appends."),
    action<&ClsJsonObject::AddBoolAt>("AddBoolAt(index, name, value)", "Inserts a member that holds true or false. Index -1 appends."),
    action<&ClsJsonObject::AddNullAt>("AddNullAt(index, name)", "Inserts a member that holds null. Index -1 appends."),
    action<&ClsJsonObject::AddObjectAt>("AddObjectAt(index, name)", "Inserts a member that holds an empty object. Index -1 appends."),
    action<&ClsJsonObject::AddArrayAt>("AddArrayAt(index, name)", "Inserts a member that holds an empty array. Index -1 appends."),
    action<&ClsJsonObject::AddObjectCopyAt>("AddObjectCopyAt(index, name, jsonObj)", "Inserts a member that holds a copy of an object. Index -1 appends."),
    action<&ClsJsonObject::AddArrayCopyAt>("AddArrayCopyAt(index, name, jarr)", "Inserts a member that holds a copy of an array. Index -1 appends."),
    action<&ClsJsonObject::AppendString>("AppendString(name, value)", "Appends a member that holds a string."),
    action<&ClsJsonObject::AppendInt>("AppendInt(name, value)", "Appends a member that holds an integer."),
    action<&ClsJsonObject::AppendBool>("AppendBool(name, value)", "Appends a member that holds true or false."),
    action<&ClsJsonObject::AppendObjectCopy>("AppendObjectCopy(name, jsonObj)", "Appends a member that holds a copy of an object."),
    action<&ClsJsonObject::AppendArrayCopy>("AppendArrayCopy(name, jarr)", "Appends a member that holds a copy of an array."),
    action<&ClsJsonObject::AppendObject>("AppendObject(name)", "Appends a member that holds an empty object, and returns that."),
    action<&ClsJsonObject::AppendArray>("AppendArray(name)", "Appends a member that holds an empty array, and returns that."),
    action<&ClsJsonObject::AppendStringArray>("AppendStringArray(name, strings)", "Appends a member that holds an array of a StringTable's strings."),

    action<&ClsJsonObject::Rename>("Rename(oldName, newName)", "Renames the first member of that name."),
    action<&ClsJsonObject::RenameAt>("RenameAt(index, name)", "Renames a member."),
    action<&ClsJsonObject::Delete>("Delete(name)", "Deletes the first member of that name."),
    action<&ClsJsonObject::DeleteAt>("DeleteAt(index)", "Deletes a member, if there is one at that position."),
    action<&ClsJsonObject::MoveMember>("MoveMember(fromIndex, toIndex)", "Moves a member; a negative target means the end."),
    action<&ClsJsonObject::Swap>("Swap(index1, index2)", "Exchanges two members."),
    query<&ClsJsonObject::Clear>("Clear()", "Deletes all members."),

    action<&ClsJsonObject::FirebaseApplyEvent>("FirebaseApplyEvent(name, data)", "Applies a put or patch event of a Firebase database."),
    action<&ClsJsonObject::FirebasePut>("FirebasePut(path, value)", "Stores a value at a path whose steps are separated by '/'; null removes it."),
    action<&ClsJsonObject::FirebasePatch>("FirebasePatch(path, jsonData)", "Sets the given members in the object at a path whose steps are separated by '/'."),
});

}  // namespace vantrel
