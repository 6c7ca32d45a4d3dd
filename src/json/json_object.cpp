// JsonObject: loading, emitting and reading.
#include "json/json_object.h"

#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "json/json_parser.h"

namespace vantrel {

void JsonObject::setPathPrefix(std::string_view prefix) {
    pathPrefix_ = trimmed(prefix);
}

// Nothing is put between the two parts: the prefix "a." and the path "b" give "a.b", but the
// prefix "a" gives "ab".
std::string JsonObject::prefixed(std::string_view path) const {
    return std::string(pathPrefix_).append(path);
}

void JsonObject::checkInitNewDoc() {
    // An orphaned handle still has its document and so gets no new one here; loadIntoDoc resets
    // the document first for that reason.
    if (document_) return;
    document_ = std::make_shared<_vnJsonDoc>();
    node_ = document_->root;
}

bool JsonObject::loadJson(std::string_view text, LogBase& log) {
    return loadIntoDoc(DataBuffer(asBytes(text)), log);
}

bool JsonObject::loadIntoDoc(DataBuffer bytes, LogBase& log) {
    // True for an unattached handle and for an orphaned one. With a live node the load goes into
    // that same node, so other handles on it see the new content.
    const bool newDocument = node_.expired();
    if (newDocument) {
        document_.reset();
        checkInitNewDoc();
    }
    if (parseJsonDoc(std::move(bytes), *node(), {lowerCaseNames, newDocument}, log)) return true;
    // After a failed load the handle is unattached and reads as empty, even if it had content
    // before. Other handles may still keep the old document alive.
    node_.reset();
    document_.reset();
    return false;
}

bool JsonObject::emitToSb(std::string& out, LogBase& log) const {
    return emitToSb(emitParams(), out, log);
}

bool JsonObject::emitToSb(const _vnJsonEmitParams& params, std::string& out, LogBase& log) const {
    const _vnJsonObject* object = node();
    // A document without a node means the handle is orphaned, which is an error. An unattached
    // handle has neither and is written as an empty object.
    if (document_ && !object) return log.fail("Internal Error: Failed to lock JSON object.");
    const _vnJsonObject empty;
    emitObject(object ? *object : empty, params, out);
    return true;
}

std::string JsonObject::emit() const {
    std::string text;
    // The result is not checked, so an orphaned handle gives an empty string and not {}.
    emitToSb(text);
    return text;
}

std::string JsonObject::emitBase64Url() const {
    return toBase64Url(asBytes(emit()));
}

std::optional<JsonObject> JsonObject::clone() const {
    const _vnJsonObject* object = node();
    if (document_ && !object) return std::nullopt;
    // The copy begins as a new handle, so the emit settings and path prefix of this one are not
    // carried over.
    JsonObject copy;
    copy.checkInitNewDoc();
    // The members go into the root of a new document, so a nested object becomes a root of its
    // own. Stored spellings are kept, but members with a missing value are left out.
    if (object && !copy.node()->appendCopies(*object, JsonSpelling::AsStored, discardingLog())) return std::nullopt;
    return copy;
}

std::optional<JsonObject> JsonObject::docRoot() const {
    // Testing the node also covers an unattached handle, whose document_ is null. An orphaned
    // handle gets no root, although its document still exists.
    return handleOn(node() ? document_->root.get() : nullptr);
}

std::optional<JsonObject> JsonObject::handleOn(_vnJsonObject* object) const {
    if (!object) return std::nullopt;
    return JsonObject(document_, *object);
}

std::optional<JsonArray> JsonObject::handleOn(_vnJsonArray* array) const {
    if (!array) return std::nullopt;
    JsonArray handle(document_, *array);
    handle.emitCompact = emitCompact;
    handle.emitCrLf = emitCrLf;
    return handle;
}

std::optional<std::string> JsonObject::nameAt(int index) const {
    const _vnJsonObject* object = node();
    const _vnJsonMember* member = object ? object->getMemberAt(index) : nullptr;
    if (!member) return std::nullopt;
    return member->name.decoded();
}

int JsonObject::indexOf(std::string_view name) const {
    const _vnJsonObject* object = node();
    // The name is matched in its stored spelling, whereas nameAt returns it decoded.
    return object ? object->findMember(name) : -1;
}

std::optional<JsonObject> JsonObject::objectAt(int index) const {
    // A negative index means the last member. In an empty object that is still -1, which finds
    // nothing.
    const _vnJsonValue* value = valueAt(index < 0 ? size() - 1 : index);
    return handleOn(value ? value->object() : nullptr);
}

std::optional<JsonArray> JsonObject::arrayAt(int index) const {
    const _vnJsonValue* value = valueAt(index < 0 ? size() - 1 : index);
    return handleOn(value ? value->array() : nullptr);
}

_vnJsonValue* JsonObject::valueOfPath(std::string_view path, LogBase& log) const {
    _vnJsonObject* object = node();
    return object ? navigatePath(*object, path, *this, JsonCreate::Nothing, log).value : nullptr;
}

_vnJsonArray* JsonObject::arrayNodeOfPath(std::string_view path, LogBase& log) const {
    const _vnJsonValue* value = valueOfPath(path, log);
    // Only an object is reported as an error here; a scalar gives null without a log line from
    // this method.
    if (value && value->object()) return log.fail("Path did not end at a JSON array.");
    return value ? value->array() : nullptr;
}

std::optional<std::string> JsonObject::stringOfPathIn(_vnJsonObject* object, std::string_view path,
                                                      LogBase& log) const {
    const _vnJsonValue* value = object ? navigatePath(*object, path, *this, JsonCreate::Nothing, log).value : nullptr;
    if (!value) return std::nullopt;
    // Only objects are refused: an array is returned as compact JSON text, such as [1,2].
    if (value->object()) return log.fail("Path did not end at a JSON value (3)");
    return value->getValueText();
}

std::optional<std::string> JsonObject::stringOfPath(std::string_view path, LogBase& log) const {
    return stringOfPathIn(node(), path, log);
}

int JsonObject::intOfPath(std::string_view path, LogBase& log) const {
    // A path that leads nowhere also gives 0, so a caller who must tell the two apart needs
    // findAtPath.
    return jsonTextToInt(stringOfPath(path, log));
}

bool JsonObject::boolOfPath(std::string_view path, LogBase& log) const {
    return jsonTextIsTrue(stringOfPath(path, log));
}

bool JsonObject::isNullOfPath(std::string_view path, LogBase& log) const {
    // Works on the decoded text, so the string "null" counts as well as the bare word; typeOfPath
    // tells them apart.
    return jsonTextIsNull(stringOfPath(path, log));
}

bool JsonObject::findAtPath(std::string_view path, LogBase& log) const {
    return valueOfPath(path, log) != nullptr;
}

JsonType JsonObject::typeOfPath(std::string_view path, LogBase& log) const {
    const _vnJsonValue* value = valueOfPath(path, log);
    return value ? value->getJsonType() : JsonType::Unknown;
}

int JsonObject::sizeOfArrayPath(std::string_view path, LogBase& log) const {
    const _vnJsonArray* array = arrayNodeOfPath(path, log);
    // An empty array gives 0, so -1 is left to mean that there is no array at the path.
    return array ? array->size() : -1;
}

std::optional<JsonObject> JsonObject::objectOf(std::string_view path, LogBase& log) const {
    LogContextExitor context(log, "objectOf");
    const _vnJsonValue* value = valueOfPath(path, log);
    if (!value) return std::nullopt;
    // There is no return here, because handleOn turns the null object into an empty result.
    if (!value->object()) log.LogError("Path did not end at a JSON object.");
    return handleOn(value->object());
}

std::optional<JsonArray> JsonObject::arrayOf(std::string_view path, LogBase& log) const {
    return handleOn(arrayNodeOfPath(path, log));
}

}  // namespace vantrel
