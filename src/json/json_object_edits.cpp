// JsonObject: edits.
#include "core/log_base.h"
#include "json/json_object.h"

namespace vantrel {

JsonPathEnd JsonObject::createPath(std::string_view path, JsonCreate leaf, LogBase& log) {
    checkInitNewDoc();
    if (_vnJsonObject* object = node()) return navigatePath(*object, prefixed(path), *this, leaf, log);
    log.LogError("Unable to lock my JSON object.");
    return {};
}

bool JsonObject::updateValueAtPath(std::string_view path, JsonText scalar, LogBase& log) {
    _vnJsonValue* value = createPath(path, JsonCreate::String, log).value;
    if (!value) return false;
    if (value->object()) return log.fail("Path did not end at a JSON value (1)");
    *value = std::move(scalar);
    return true;
}

bool JsonObject::updateString(std::string_view path, std::string_view value, LogBase& log) {
    return updateValueAtPath(path, JsonText::string(value), log);
}

bool JsonObject::updateInt(std::string_view path, int64_t value, LogBase& log) {
    return updateValueAtPath(path, JsonText::integer(value), log);
}

bool JsonObject::updateBool(std::string_view path, bool value, LogBase& log) {
    return updateValueAtPath(path, JsonText::boolean(value), log);
}

bool JsonObject::updateNewArray(std::string_view path, LogBase& log) {
    const JsonPathEnd end = createPath(path, JsonCreate::Array, log);
    if (!end.value) return false;
    if (end.value->object()) return log.fail("Path did not end at a JSON value (4)");
    return end.container->replace(*end.value, _vnJsonValue::newArray(), log);
}

bool JsonObject::updateNewObject(std::string_view path, LogBase& log) {
    const JsonPathEnd end = createPath(path, JsonCreate::Object, log);
    if (!end.value) return false;
    return end.value->object() || end.container->replace(*end.value, _vnJsonValue::newObject(), log);
}

bool JsonObject::insert(int index, std::string_view name, _vnJsonValue value, LogBase& log) {
    checkInitNewDoc();
    _vnJsonObject* object = node();
    if (!object) return log.fail("Failed to lock JSON object.");
    return object->insertMember(index, name, std::move(value), log) != nullptr;
}

bool JsonObject::append(std::string_view name, _vnJsonValue value, LogBase& log) {
    return insert(-1, name, std::move(value), log);
}

std::optional<JsonObject> JsonObject::appendObject(std::string_view name, LogBase& log) {
    return append(name, _vnJsonValue::newObject(), log) ? objectAt(-1) : std::nullopt;
}

std::optional<JsonArray> JsonObject::appendArray(std::string_view name, LogBase& log) {
    return append(name, _vnJsonValue::newArray(), log) ? arrayAt(-1) : std::nullopt;
}

bool JsonObject::appendCopyMembers(const JsonObject& source, LogBase& log) {
    if (source.size() == 0) return true;
    checkInitNewDoc();
    _vnJsonObject* object = node();
    return object && object->appendCopies(*source.node(), JsonSpelling::Reescaped, log);
}

bool JsonObject::setValueAt(int index, JsonText scalar) {
    checkInitNewDoc();
    _vnJsonValue* value = valueAt(index);
    if (value) *value = std::move(scalar);
    return value != nullptr;
}

bool JsonObject::renameAt(int index, std::string_view name) {
    _vnJsonObject* object = node();
    return object && object->renameMember(index, name);
}

bool JsonObject::deleteMember(std::string_view name) {
    const int index = indexOf(name);
    return index >= 0 && deleteAt(index);
}

bool JsonObject::deleteAt(int index) {
    _vnJsonObject* object = node();
    if (object) object->deleteMemberAt(index);
    return object != nullptr;
}

bool JsonObject::moveMember(int from, int to) {
    _vnJsonObject* object = node();
    return object && object->moveMember(from, to);
}

bool JsonObject::swap(int first, int second) {
    _vnJsonObject* object = node();
    return object && object->swapMembers(first, second);
}

}  // namespace vantrel
