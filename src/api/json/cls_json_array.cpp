#include "api/json/cls_json_array.h"

#include "api/json/cls_json_object.h"
#include "api/json/json_frame.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_dt_obj.h"
#include "api/text/cls_string_builder.h"
#include "core/file_io.h"

namespace vantrel {

Ref<ClsJsonArray> ClsJsonArray::wrap(std::optional<JsonArray> json) {
    if (!json) return nullptr;
    return makeRef<ClsJsonArray>(std::move(*json));
}

std::shared_ptr<VantrelCritSec> ClsJsonArray::documentLock() const {
    return lockOfDocument(document());
}

bool ClsJsonArray::toText(std::string& out) {
    out.clear();
    ensureLoaded();
    return emitToSb(out);
}

bool ClsJsonArray::loadTextOrFile(std::string_view text, LogBase& log) {
    constexpr size_t kMaxNameSize = 199;
    if (text.size() > kMaxNameSize || text.find('[') != std::string_view::npos) return loadArrayText(text, log);
    log.LogInfo("Attention: The contents of the JSON should be passed to this method, NOT the file path.");
    DataBuffer file;
    if (!namesJsonFile(text, '[') || !loadFileUtf8(text, file, log)) return loadArrayText(text, log);
    log.LogData("loadedFile", text);
    return loadArrayText(file.text(), log);
}

bool ClsJsonArray::Load(std::string_view jsonArray) {
    JsonFrame call(*this, "Load");
    if (!namesJsonFile(jsonArray, '[')) return loadTextOrFile(jsonArray, call.log());
    std::string text;
    return loadFromFile(text, jsonArray, call.log()) && loadArrayText(text, call.log());
}

bool ClsJsonArray::LoadSb(ClsStringBuilder& sb) {
    JsonFrame call(*this, "LoadSb");
    return loadTextOrFile(sb.text, call.log());
}

bool ClsJsonArray::Emit(std::string& out) {
    JsonFrame call(*this, "Emit");
    return toText(out);
}

bool ClsJsonArray::EmitSb(ClsStringBuilder& sb) {
    JsonFrame call(*this, "EmitSb");
    std::string text;
    return toText(text) && sb.Append(text);
}

int ClsJsonArray::TypeAt(int index) {
    JsonFrame call(*this, "TypeAt");
    return static_cast<int>(typeAt(index));
}

bool ClsJsonArray::StringAt(int index, std::string& out) {
    JsonFrame call(*this, "StringAt");
    return giveText(stringAt(index), out);
}

int ClsJsonArray::IntAt(int index) {
    JsonFrame call(*this, "IntAt");
    return intAt(index);
}

bool ClsJsonArray::BoolAt(int index) {
    JsonFrame call(*this, "BoolAt");
    return boolAt(index);
}

bool ClsJsonArray::IsNullAt(int index) {
    JsonFrame call(*this, "IsNullAt");
    return isNullAt(index);
}

bool ClsJsonArray::DtAt(int index, bool bLocal, ClsDtObj& dt) {
    JsonFrame call(*this, "DtAt");
    return setDtFromText(dt, bLocal, stringAt(index));
}

bool ClsJsonArray::DateAt(int index, ClsDateTime& dateTime) {
    JsonFrame call(*this, "DateAt");
    const std::optional<std::string> text = stringAt(index);
    return text && setFromDateText(dateTime, *text);
}

Ref<ClsJsonObject> ClsJsonArray::ObjectAt(int index) {
    JsonFrame call(*this, "ObjectAt");
    return ClsJsonObject::wrap(objectAt(index));
}

Ref<ClsJsonArray> ClsJsonArray::ArrayAt(int index) {
    JsonFrame call(*this, "ArrayAt");
    return wrap(arrayAt(index));
}

int ClsJsonArray::FindString(std::string_view value, bool caseSensitive) {
    JsonFrame call(*this, "FindString");
    return findString(value, caseSensitive);
}

int ClsJsonArray::FindObject(std::string_view name, std::string_view value, bool caseSensitive) {
    JsonFrame call(*this, "FindObject");
    return findObject(name, value, caseSensitive);
}

bool ClsJsonArray::AddStringAt(int index, std::string_view value) {
    JsonFrame call(*this, "AddStringAt");
    return insert(index, JsonText::string(value), call.log());
}

bool ClsJsonArray::AddNumberAt(int index, std::string_view numericStr) {
    JsonFrame call(*this, "AddNumberAt");
    return insert(index, JsonText::bare(numericStr), call.log());
}

bool ClsJsonArray::AddIntAt(int index, int value) {
    JsonFrame call(*this, "AddIntAt");
    return insert(index, JsonText::integer(value), call.log());
}

bool ClsJsonArray::AddBoolAt(int index, bool value) {
    JsonFrame call(*this, "AddBoolAt");
    return insert(index, JsonText::boolean(value), call.log());
}

bool ClsJsonArray::AddNullAt(int index) {
    JsonFrame call(*this, "AddNullAt");
    return insert(index, JsonText::null(), call.log());
}

bool ClsJsonArray::AddObjectAt(int index) {
    JsonFrame call(*this, "AddObjectAt");
    return insert(index, _vnJsonValue::newObject(), call.log());
}

bool ClsJsonArray::AddArrayAt(int index) {
    JsonFrame call(*this, "AddArrayAt");
    return insert(index, _vnJsonValue::newArray(), call.log());
}

bool ClsJsonArray::AddObjectCopyAt(int index, ClsJsonObject& jsonObj) {
    JsonFrame call(*this, "AddObjectCopyAt");
    return insert(index, jsonObj.copyValue(), call.log());
}

bool ClsJsonArray::AppendArrayItems(ClsJsonArray& jarr) {
    JsonFrame call(*this, "AppendArrayItems");
    return appendArrayItems(jarr, call.log());
}

bool ClsJsonArray::SetStringAt(int index, std::string_view value) {
    JsonFrame call(*this, "SetStringAt");
    return setAt(index, JsonText::string(value));
}

bool ClsJsonArray::SetNumberAt(int index, std::string_view numericStr) {
    JsonFrame call(*this, "SetNumberAt");
    return setAt(index, JsonText::bare(numericStr));
}

bool ClsJsonArray::SetIntAt(int index, int value) {
    JsonFrame call(*this, "SetIntAt");
    return setAt(index, JsonText::integer(value));
}

bool ClsJsonArray::SetBoolAt(int index, bool value) {
    JsonFrame call(*this, "SetBoolAt");
    return setAt(index, JsonText::boolean(value));
}

bool ClsJsonArray::SetNullAt(int index) {
    JsonFrame call(*this, "SetNullAt");
    return setAt(index, JsonText::null());
}

bool ClsJsonArray::DeleteAt(int index) {
    JsonFrame call(*this, "DeleteAt");
    return deleteAt(index);
}

bool ClsJsonArray::Swap(int index1, int index2) {
    JsonFrame call(*this, "Swap");
    return swap(index1, index2);
}

void ClsJsonArray::Clear() {
    JsonFrame call(*this, "Clear");
    clear();
}

}  // namespace vantrel
