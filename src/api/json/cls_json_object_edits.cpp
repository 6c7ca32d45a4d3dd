// ClsJsonObject: edits.
#include "api/json/cls_json_array.h"
#include "api/json/cls_json_object.h"
#include "api/json/json_frame.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "api/text/cls_string_table.h"
#include "core/json_escape.h"
#include "core/string_replace.h"
#include "json/firebase.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

// Takes a decimal comma for a point.
JsonText numberFromText(std::string_view text) {
    std::string token;
    appendJsonEscaped(token, text);
    if (const size_t comma = token.find(','); comma != std::string::npos) token[comma] = '.';
    return JsonText::bare(token);
}

}  // namespace

bool ClsJsonObject::UpdateString(std::string_view path, std::string_view value) {
    JsonFrame call(*this, "UpdateString");
    return updateValueAtPath(path, JsonText::string(value), call.log());
}

bool ClsJsonObject::UpdateNumber(std::string_view path, std::string_view numericStr) {
    JsonFrame call(*this, "UpdateNumber");
    return updateValueAtPath(path, numberFromText(numericStr), call.log());
}

bool ClsJsonObject::UpdateInt(std::string_view path, int value) {
    JsonFrame call(*this, "UpdateInt");
    return updateValueAtPath(path, JsonText::integer(value), call.log());
}

bool ClsJsonObject::UpdateBool(std::string_view path, bool value) {
    JsonFrame call(*this, "UpdateBool");
    return updateValueAtPath(path, JsonText::boolean(value), call.log());
}

bool ClsJsonObject::UpdateNull(std::string_view path) {
    JsonFrame call(*this, "UpdateNull");
    return updateValueAtPath(path, JsonText::null(), call.log());
}

bool ClsJsonObject::SetStringOf(std::string_view path, std::string_view value) {
    JsonFrame call(*this, "SetStringOf");
    return updateValueAtPath(path, JsonText::string(value), call.log());
}

bool ClsJsonObject::SetNumberOf(std::string_view path, std::string_view numericStr) {
    JsonFrame call(*this, "SetNumberOf");
    return updateValueAtPath(path, numberFromText(numericStr), call.log());
}

bool ClsJsonObject::SetIntOf(std::string_view path, int value) {
    JsonFrame call(*this, "SetIntOf");
    return updateValueAtPath(path, JsonText::integer(value), call.log());
}

bool ClsJsonObject::SetBoolOf(std::string_view path, bool value) {
    JsonFrame call(*this, "SetBoolOf");
    return updateValueAtPath(path, JsonText::boolean(value), call.log());
}

bool ClsJsonObject::SetNullOf(std::string_view path) {
    JsonFrame call(*this, "SetNullOf");
    return updateValueAtPath(path, JsonText::null(), call.log());
}

bool ClsJsonObject::UpdateSb(std::string_view path, ClsStringBuilder& sb) {
    JsonFrame call(*this, "UpdateSb");
    return updateString(path, sb.text, call.log());
}

bool ClsJsonObject::UpdateBd(std::string_view path, std::string_view encoding, ClsBinData& bd) {
    JsonFrame call(*this, "UpdateBd");
    std::string text;
    return encodeBytesByName(encoding, bd.data, text) && updateString(path, text, call.log());
}

bool ClsJsonObject::UpdateNewArray(std::string_view path) {
    JsonFrame call(*this, "UpdateNewArray");
    return updateNewArray(path, call.log());
}

bool ClsJsonObject::UpdateNewObject(std::string_view path) {
    JsonFrame call(*this, "UpdateNewObject");
    return updateNewObject(path, call.log());
}

bool ClsJsonObject::SetStringAt(int index, std::string_view value) {
    JsonFrame call(*this, "SetStringAt");
    return setValueAt(index, JsonText::string(value));
}

bool ClsJsonObject::SetNumberAt(int index, std::string_view numericStr) {
    JsonFrame call(*this, "SetNumberAt");
    std::string token(numericStr);
    replaceChar(token, ',', '.');
    return setValueAt(index, JsonText::bare(token));
}

bool ClsJsonObject::SetIntAt(int index, int value) {
    JsonFrame call(*this, "SetIntAt");
    return setValueAt(index, JsonText::integer(value));
}

bool ClsJsonObject::SetBoolAt(int index, bool value) {
    JsonFrame call(*this, "SetBoolAt");
    return setValueAt(index, JsonText::boolean(value));
}

bool ClsJsonObject::SetNullAt(int index) {
    JsonFrame call(*this, "SetNullAt");
    return setValueAt(index, JsonText::null());
}

bool ClsJsonObject::AddStringAt(int index, std::string_view name, std::string_view value) {
    JsonFrame call(*this, "AddStringAt");
    return insert(index, name, JsonText::string(value), call.log());
}

bool ClsJsonObject::AddNumberAt(int index, std::string_view name, std::string_view numericStr) {
    JsonFrame call(*this, "AddNumberAt");
    return insert(index, name, JsonText::bare(numericStr), call.log());
}

bool ClsJsonObject::AddIntAt(int index, std::string_view name, int value) {
    JsonFrame call(*this, "AddIntAt");
    return insert(index, name, JsonText::integer(value), call.log());
}

bool ClsJsonObject::AddBoolAt(int index, std::string_view name, bool value) {
    JsonFrame call(*this, "AddBoolAt");
    return insert(index, name, JsonText::boolean(value), call.log());
}

bool ClsJsonObject::AddNullAt(int index, std::string_view name) {
    JsonFrame call(*this, "AddNullAt");
    return insert(index, name, JsonText::null(), call.log());
}

bool ClsJsonObject::AddObjectAt(int index, std::string_view name) {
    JsonFrame call(*this, "AddObjectAt");
    return insert(index, name, _vnJsonValue::newObject(), call.log());
}

bool ClsJsonObject::AddArrayAt(int index, std::string_view name) {
    JsonFrame call(*this, "AddArrayAt");
    return insert(index, name, _vnJsonValue::newArray(), call.log());
}

bool ClsJsonObject::AddObjectCopyAt(int index, std::string_view name, ClsJsonObject& jsonObj) {
    JsonFrame call(*this, "AddObjectCopyAt");
    return insert(index, name, jsonObj.copyValue(), call.log());
}

bool ClsJsonObject::AddArrayCopyAt(int index, std::string_view name, ClsJsonArray& jarr) {
    JsonFrame call(*this, "AddArrayCopyAt");
    return insert(index, name, jarr.copyValue(), call.log());
}

bool ClsJsonObject::AppendString(std::string_view name, std::string_view value) {
    JsonFrame call(*this, "AppendString");
    return append(name, JsonText::string(value), call.log());
}

bool ClsJsonObject::AppendInt(std::string_view name, int value) {
    JsonFrame call(*this, "AppendInt");
    return append(name, JsonText::integer(value), call.log());
}

bool ClsJsonObject::AppendBool(std::string_view name, bool value) {
    JsonFrame call(*this, "AppendBool");
    return append(name, JsonText::boolean(value), call.log());
}

bool ClsJsonObject::AppendObjectCopy(std::string_view name, ClsJsonObject& jsonObj) {
    JsonFrame call(*this, "AppendObjectCopy");
    return append(name, jsonObj.copyValue(), call.log());
}

bool ClsJsonObject::AppendArrayCopy(std::string_view name, ClsJsonArray& jarr) {
    JsonFrame call(*this, "AppendArrayCopy");
    return append(name, jarr.copyValue(), call.log());
}

Ref<ClsJsonObject> ClsJsonObject::AppendObject(std::string_view name) {
    JsonFrame call(*this, "AppendObject");
    return wrap(appendObject(name, call.log()));
}

Ref<ClsJsonArray> ClsJsonObject::AppendArray(std::string_view name) {
    JsonFrame call(*this, "AppendArray");
    return ClsJsonArray::wrap(appendArray(name, call.log()));
}

bool ClsJsonObject::AppendStringArray(std::string_view name, ClsStringTable& strings) {
    JsonFrame call(*this, "AppendArray");
    std::optional<JsonArray> array = appendArray(name, call.log());
    if (!array) return false;
    for (size_t index = 0; index < strings.table.size(); ++index) array->append(JsonText::string(strings.table[index]));
    return true;
}

bool ClsJsonObject::Rename(std::string_view oldName, std::string_view newName) {
    JsonFrame call(*this, "Rename");
    return renameAt(indexOf(oldName), newName);
}

bool ClsJsonObject::RenameAt(int index, std::string_view name) {
    JsonFrame call(*this, "RenameAt");
    return renameAt(index, name);
}

bool ClsJsonObject::Delete(std::string_view name) {
    JsonFrame call(*this, "Delete");
    return deleteMember(name);
}

bool ClsJsonObject::DeleteAt(int index) {
    JsonFrame call(*this, "DeleteAt");
    return deleteAt(index);
}

bool ClsJsonObject::MoveMember(int fromIndex, int toIndex) {
    JsonFrame call(*this, "MoveMember");
    return moveMember(fromIndex, toIndex);
}

bool ClsJsonObject::Swap(int index1, int index2) {
    JsonFrame call(*this, "Swap");
    return swap(index1, index2);
}

void ClsJsonObject::Clear() {
    JsonFrame call(*this, "Clear");
    resetToEmpty();
}

bool ClsJsonObject::FirebaseApplyEvent(std::string_view name, std::string_view data) {
    JsonFrame call(*this, "FirebaseApplyEvent");
    const FirebaseEventResult result = firebaseApplyEvent(*this, name, data, call.log());
    if (result == FirebaseEventResult::Ignored) return true;
    if (result == FirebaseEventResult::NoData) return false;
    return call.finish(result == FirebaseEventResult::Applied);
}

bool ClsJsonObject::FirebasePut(std::string_view path, std::string_view value) {
    JsonFrame call(*this, "FirebasePut");
    return firebasePut(*this, prefixed(path), value, call.log());
}

bool ClsJsonObject::FirebasePatch(std::string_view path, std::string_view jsonData) {
    JsonFrame call(*this, "FirebasePatch");
    return firebasePatch(*this, prefixed(path), jsonData, call.log());
}

}  // namespace vantrel
