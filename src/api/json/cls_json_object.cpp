// ClsJsonObject: loading, emitting, reading and searching.
#include "api/json/cls_json_object.h"

#include "api/json/cls_json_array.h"
#include "api/json/json_frame.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_dt_obj.h"
#include "api/text/cls_hashtable.h"
#include "api/text/cls_string_builder.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "json/predefined.h"
#include "text/charset/named_encodings.h"

namespace vantrel {

Ref<ClsJsonObject> ClsJsonObject::wrap(std::optional<JsonObject> json) {
    if (!json) return nullptr;
    return makeRef<ClsJsonObject>(std::move(*json));
}

std::shared_ptr<VantrelCritSec> ClsJsonObject::documentLock() const {
    return lockOfDocument(document());
}

bool ClsJsonObject::toText(std::string& out) {
    out.clear();
    return attachAndEmit(emitParams(), out, discardingLog());
}

void ClsJsonObject::put_DelimiterChar(std::string_view text) {
    text = trimmed(text);
    if (!text.empty()) delimiter = text[0];
}

bool ClsJsonObject::attachAndEmit(const _vnJsonEmitParams& params, std::string& out, LogBase& log) {
    checkInitNewDoc();
    return emitToSb(params, out, log);
}

bool ClsJsonObject::Load(std::string_view json) {
    if (namesJsonFile(json, '{')) return LoadFile(json);
    JsonFrame call(*this, "Load");
    return call.finish(loadJson(json, call.log()));
}

bool ClsJsonObject::LoadBd(ClsBinData& bd) {
    JsonFrame call(*this, "LoadBd");
    return call.finish(loadIntoDoc(bd.data, call.log()));
}

bool ClsJsonObject::LoadSb(ClsStringBuilder& sb) {
    JsonFrame call(*this, "LoadSb");
    return call.finish(loadJson(sb.text, call.log()));
}

bool ClsJsonObject::LoadFile(std::string_view path) {
    JsonFrame call(*this, "LoadFile");
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, call.log())) return false;
    return call.finish(loadIntoDoc(std::move(bytes), call.log()));
}

bool ClsJsonObject::LoadPredefined(std::string_view name) {
    JsonFrame call(*this, "LoadPredefined");
    const std::optional<std::string> text = vnJsonPredefinedLookup(name);
    return text && loadJson(*text, call.log());
}

std::string ClsJsonObject::Emit() {
    JsonFrame call(*this, "Emit");
    std::string text;
    call.finish(attachAndEmit(emitParams(), text, call.log()));
    return text;
}

bool ClsJsonObject::EmitSb(ClsStringBuilder& sb) {
    JsonFrame call(*this, "EmitSb");
    std::string text;
    return call.finish(attachAndEmit(emitParams(), text, call.log()) && sb.Append(text));
}

bool ClsJsonObject::EmitBd(ClsBinData& bd) {
    JsonFrame call(*this, "EmitBd");
    std::string text;
    if (!attachAndEmit(emitParams(), text, call.log())) return call.finish(false);
    bd.data.append(text);
    return call.finish(true);
}

bool ClsJsonObject::EmitWithSubs(ClsHashtable& subs, bool omitEmpty, std::string& out) {
    JsonFrame call(*this, "EmitWithSubs");
    _vnJsonEmitParams params = emitParams();
    params.omitEmpty = omitEmpty;
    if (subs.map.wasEverFilled()) params.varSubs = &subs.map;
    return attachAndEmit(params, out, call.log());
}

bool ClsJsonObject::WriteFile(std::string_view path) {
    JsonFrame call(*this, "WriteFile");
    std::string text;
    return attachAndEmit(emitParams(), text, call.log()) && writeFileUtf8(path, asBytes(text), call.log());
}

bool ClsJsonObject::Predefine(std::string_view name) {
    JsonFrame call(*this, "Predefine");
    std::string text;
    if (!attachAndEmit({.compact = true}, text, call.log())) return false;
    vnJsonPredefinedStore(name, std::move(text));
    return true;
}

Ref<ClsJsonObject> ClsJsonObject::Clone() {
    JsonFrame call(*this, "Clone");
    checkInitNewDoc();
    return wrap(clone());
}

Ref<ClsJsonObject> ClsJsonObject::GetDocRoot() {
    JsonFrame call(*this, "GetDocRoot");
    return wrap(docRoot());
}

bool ClsJsonObject::NameAt(int index, std::string& out) {
    JsonFrame call(*this, "NameAt");
    return giveText(nameAt(index), out);
}

int ClsJsonObject::IndexOf(std::string_view name) {
    JsonFrame call(*this, "IndexOf");
    return indexOf(name);
}

int ClsJsonObject::TypeAt(int index) {
    JsonFrame call(*this, "TypeAt");
    return node() ? static_cast<int>(typeAt(index)) : 0;
}

bool ClsJsonObject::StringAt(int index, std::string& out) {
    JsonFrame call(*this, "StringAt");
    return giveText(stringAt(index), out);
}

int ClsJsonObject::IntAt(int index) {
    JsonFrame call(*this, "IntAt");
    return intAt(index);
}

bool ClsJsonObject::BoolAt(int index) {
    JsonFrame call(*this, "BoolAt");
    return boolAt(index);
}

bool ClsJsonObject::IsNullAt(int index) {
    JsonFrame call(*this, "IsNullAt");
    return isNullAt(index);
}

Ref<ClsJsonObject> ClsJsonObject::ObjectAt(int index) {
    JsonFrame call(*this, "ObjectAt");
    return wrap(objectAt(index));
}

Ref<ClsJsonArray> ClsJsonObject::ArrayAt(int index) {
    JsonFrame call(*this, "ArrayAt");
    return ClsJsonArray::wrap(arrayAt(index));
}

bool ClsJsonObject::StringOf(std::string_view path, std::string& out) {
    JsonFrame call(*this, "StringOf");
    return giveText(textOf(path), out);
}

bool ClsJsonObject::StringOfSb(std::string_view path, ClsStringBuilder& sb) {
    JsonFrame call(*this, "StringOfSb");
    const std::optional<std::string> text = textOf(path);
    return text && sb.Append(*text);
}

int ClsJsonObject::IntOf(std::string_view path) {
    JsonFrame call(*this, "IntOf");
    return intOfPath(prefixed(path), call.log());
}

bool ClsJsonObject::BoolOf(std::string_view path) {
    JsonFrame call(*this, "BoolOf");
    return boolOfPath(prefixed(path), call.log());
}

bool ClsJsonObject::IsNullOf(std::string_view path) {
    JsonFrame call(*this, "IsNullOf");
    return isNullOfPath(prefixed(path), call.log());
}

int ClsJsonObject::JsonTypeOf(std::string_view path) {
    JsonFrame call(*this, "JsonTypeOf");
    return node() ? static_cast<int>(typeOfPath(prefixed(path), call.log())) : 0;
}

bool ClsJsonObject::HasMember(std::string_view path) {
    JsonFrame call(*this, "HasMember");
    return findAtPath(prefixed(path), call.log());
}

int ClsJsonObject::SizeOfArray(std::string_view path) {
    JsonFrame call(*this, "SizeOfArray");
    return sizeOfArrayPath(prefixed(path), call.log());
}

Ref<ClsJsonObject> ClsJsonObject::ObjectOf(std::string_view path) {
    JsonFrame call(*this, "ObjectOf");
    return wrap(objectOf(prefixed(path), call.log()));
}

Ref<ClsJsonArray> ClsJsonObject::ArrayOf(std::string_view path) {
    JsonFrame call(*this, "ArrayOf");
    return call.finish(ClsJsonArray::wrap(arrayOf(prefixed(path), call.log())));
}

bool ClsJsonObject::BytesOf(std::string_view path, std::string_view encoding, ClsBinData& bd) {
    JsonFrame call(*this, "BytesOf");
    const std::optional<std::string> text = textOf(path);
    if (!text) return false;
    if (!trimmed(encoding).empty()) return appendEncoded(bd.data, *text, trimmed(encoding));
    bd.data.append(*text);
    return true;
}

bool ClsJsonObject::DtOf(std::string_view path, bool bLocal, ClsDtObj& dt) {
    JsonFrame call(*this, "DtOf");
    return setDtFromText(dt, bLocal, textOf(path));
}

bool ClsJsonObject::DateOf(std::string_view path, ClsDateTime& dateTime) {
    JsonFrame call(*this, "DateOf");
    const std::optional<std::string> text = textOf(path);
    if (!text) return call.log().fail("Invalid path.");
    return setFromDateText(dateTime, *text);
}

Ref<ClsJsonObject> ClsJsonObject::FindRecord(std::string_view arrayPath, std::string_view relPath,
                                             std::string_view value, bool caseSensitive) {
    JsonFrame call(*this, "FindRecord");
    checkInitNewDoc();
    Ref<ClsJsonObject> record = wrap(findRecord({arrayPath, relPath, value, caseSensitive}, call.log()));
    if (!record) call.finish(false);
    return record;
}

bool ClsJsonObject::FindRecordString(std::string_view arrayPath, std::string_view relPath, std::string_view value,
                                     bool caseSensitive, std::string_view retRelPath, std::string& out) {
    JsonFrame call(*this, "FindRecordString");
    checkInitNewDoc();
    const std::optional<JsonObject> record = findRecord({arrayPath, relPath, value, caseSensitive}, call.log());
    if (!record) return call.finish(false);
    return giveText(stringOfPathIn(record->node(), retRelPath, call.log()), out);
}

int ClsJsonObject::DeleteRecords(std::string_view arrayPath, std::string_view relPath, std::string_view value,
                                 bool caseSensitive) {
    JsonFrame call(*this, "DeleteRecords");
    checkInitNewDoc();
    const std::optional<int> count = deleteRecords({arrayPath, relPath, value, caseSensitive}, call.log());
    call.finish(count.has_value());
    return count.value_or(0);
}

Ref<ClsJsonObject> ClsJsonObject::FindObjectWithMember(std::string_view name) {
    JsonFrame call(*this, "FindObjectWithMember");
    checkInitNewDoc();
    return wrap(findObjectWithMember(name));
}

}  // namespace vantrel
