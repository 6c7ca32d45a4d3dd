/*
 * Applies changes to a local JSON copy. firebaseApplyEvent parses an event, takes out its path and
 * data and hands them to put or firebasePatch according to the event name. A put replaces or
 * removes the one value at the path, or reloads the whole copy for the root, while a patch sets
 * members one by one in the object found there. Both find their place through createPath, which
 * creates what is missing on the way. The public firebasePut has only text to go by, so it works
 * out the type from the way the text looks.
 */
#include "json/firebase.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "json/json_object.h"
#include "json/json_parser.h"

namespace vantrel {
namespace {

// The path that means the whole copy; its single character is also the delimiter in createPath.
constexpr std::string_view kRootPath = "/";

// `leaf` says what to create at the end of a path that does not exist yet. The node is
// dereferenced unchecked, so callers must first make sure that the copy has one.
JsonPathEnd createPath(const JsonObject& copy, std::string_view path, JsonCreate leaf, LogBase& log) {
    // The options are a copy, so the delimiter that the caller has set on the document stays as it
    // was.
    JsonPathOptions options = copy;
    options.delimiter = kRootPath[0];
    return navigatePath(*copy.node(), path, options, leaf, log);
}

// Objects and arrays keep the spelling of the event; a lone string is stored as a setter would store it.
_vnJsonValue copyOfEventValue(const _vnJsonValue& value) {
    return value.copy(value.scalar() ? JsonSpelling::Reescaped : JsonSpelling::AsStored);
}

JsonText scalarFromText(std::string_view text) {
    if (text.starts_with('"')) {
        const size_t lastQuote = text.rfind('"');
        // The text between the first and last quote: "abc" with its quotes has the last one at 4,
        // so three characters are taken from 1.
        return lastQuote == 0 ? JsonText::bare(text) : JsonText::copyOf(text.substr(1, lastQuote - 1));
    }
    // Numbers are told by their characters alone: -12.5 is stored bare, while 1e5 has a letter and
    // becomes a string. The three literals must be in lower case, so True is a string as well.
    const bool isNumber = !text.empty() && text.find_first_not_of("0123456789-.") == std::string_view::npos;
    return isNumber || text == "true" || text == "false" || text == "null" ? JsonText::bare(text)
                                                                           : JsonText::string(text);
}

// Missing when the text nests too deeply.
_vnJsonValue valueFromText(std::string_view text, LogBase& log) {
    if (text.starts_with('[')) {
        JsonArray array;
        // The array lives in a document of its own that goes away with this local handle, so a
        // copy is returned.
        return array.loadArrayText(text, log) ? array.node()->copy(JsonSpelling::AsStored) : _vnJsonValue();
    }
    if (!text.starts_with('{')) return scalarFromText(text);

    LogContextExitor context(log, "loadJsonObject");
    _vnJsonValue object = _vnJsonValue::newObject();
    if (parseJsonDoc(DataBuffer(asBytes(text)), *object.object(), {.newDocument = true}, log)) return object;
    log.LogError("Parsing errors in JSON.");
    // A missing value tells put that the text could not be used, as opposed to a JSON null, which
    // asks for removal.
    return {};
}

// An array item is set to null instead, so that the items after it keep their indexes.
void removeAtPath(const JsonPathEnd& end, LogBase& log) {
    // `memberOf` is set when the path ended at a member of an object, which can be deleted without
    // shifting anything that is addressed by index.
    if (end.memberOf) {
        if (log.verbose()) log.LogDataLong("removingMemberAt", end.index);
        end.memberOf->deleteMemberAt(end.index);
    } else if (end.value) {
        *end.value = JsonText::null();
    }
}

bool storeAtPath(JsonObject& copy, std::string_view path, _vnJsonValue value, LogBase& log) {
    const JsonPathEnd end = createPath(copy, path, JsonCreate::String, log);
    // Null means removal in Firebase, so it is never stored by this route. Removing counts as done
    // even when the path led to nothing, which is why this comes before the check of `end.value`.
    if (value.getJsonType() == JsonType::Null) {
        removeAtPath(end, log);
        return true;
    }
    if (!end.value) return log.fail("Failed to navigate to path.");
    // An object that is a member may be replaced, but one that is not, such as an item of an
    // array, is refused.
    if (!end.memberOf && end.value->object()) return log.fail("Path did not end at a JSON value (6)");
    return end.container->replace(*end.value, std::move(value), log);
}

// `typed` is the value itself when it comes from an event; otherwise there is only its text to go by.
bool put(JsonObject& copy, std::string_view path, std::string_view text, const _vnJsonValue* typed, LogBase& log) {
    LogContextExitor context(log, "firebasePut");
    if (log.verbose()) {
        log.LogData("path", path);
        log.LogData("dataType", vnJsonTypeName(typed ? typed->getJsonType() : JsonType::Unknown));
    }
    copy.checkInitNewDoc();
    // At the root there is no container in which to replace a value, so the text is loaded as the
    // whole document and `typed` plays no part.
    if (trimmed(path).empty() || trimmed(path) == kRootPath) {
        if (log.verbose()) log.LogInfo("Simple load...");
        return copy.loadJson(text, log);
    }
    if (!copy.node()) return false;
    _vnJsonValue value = typed ? copyOfEventValue(*typed) : valueFromText(trimmed(text), log);
    // The test for a missing value comes first, so bad text fails before any part of the path is
    // created.
    return !value.isMissing() && storeAtPath(copy, path, std::move(value), log);
}

bool patchMember(_vnJsonObject& target, const _vnJsonMember& member, LogBase& log) {
    LogContextExitor context(log, "patchMember", log.verbose());
    const int index = target.findMember(member.name.stored());
    if (log.verbose()) {
        log.LogDataLong("patchMemberType", static_cast<int>(member.value.getJsonType()));
        log.LogData("patchMemberName", member.name.decoded());
        log.LogInfo(index < 0 ? "patch member does not yet exist, adding new member..."
                              : "patch member already exists, replacing member...");
    }
    if (member.value.isMissing()) return true;
    // The member belongs to the patch document, which is gone once the patch is done, so the
    // target gets its own copy.
    _vnJsonValue value = copyOfEventValue(member.value);
    // The value is replaced whole, not merged: patching {"a":{"x":1}} with {"a":{"y":2}} leaves
    // {"a":{"y":2}}.
    if (index >= 0) return target.setValueAt(index, std::move(value), log);
    return target.insertMember(-1, member.name.stored(), std::move(value), log) != nullptr;
}

bool failOnPatchData(std::string_view message, std::string_view text, LogBase& log) {
    log.LogError(message);
    log.LogData("patchData", text);
    return false;
}

}  // namespace

bool firebasePut(JsonObject& copy, std::string_view path, std::string_view valueText, LogBase& log) {
    return put(copy, path, valueText, nullptr, log);
}

bool firebasePatch(JsonObject& copy, std::string_view path, std::string_view objectText, LogBase& log) {
    LogContextExitor context(log, "firebasePatch");
    copy.checkInitNewDoc();
    objectText = trimmed(objectText);
    if (objectText.empty()) return log.fail("Patch data is empty.");
    if (objectText[0] != '{') return failOnPatchData("Expected JSON data for patch.", objectText, log);
    JsonObject patch;
    // The whole patch is parsed before the path is looked up, so malformed text creates nothing at
    // the path and sets no members.
    if (!patch.loadJson(objectText, log)) return failOnPatchData("JSON parse error in patch data.", objectText, log);
    if (!copy.node()) return false;

    // A missing end of the path is created as an object, ready to take the members. One that
    // exists as something else is not converted and fails below.
    const _vnJsonValue* target = createPath(copy, path, JsonCreate::Object, log).value;
    if (!target) return log.fail("Failed to navigate to path.");
    if (!target->object()) return log.fail("Path did not end at a JSON object.");
    if (log.verbose()) log.LogDataLong("numPatchMembers", patch.size());
    bool ok = true;
    // `&=` does not short-circuit, so the remaining members are still set after one fails. False
    // can thus mean that the patch was applied in part; nothing is rolled back.
    for (const _vnJsonMember& member : patch.node()->members()) ok &= patchMember(*target->object(), member, log);
    return ok;
}

FirebaseEventResult firebaseApplyEvent(JsonObject& copy, std::string_view name, std::string_view data, LogBase& log) {
    if (log.verbose()) {
        log.LogData("name", name);
        log.LogData("data", data);
    }
    if (name == "rules_debug" || name == "keep-alive") {
        log.LogInfo("Nothing to do");
        log.LogData("eventName", name);
        return FirebaseEventResult::Ignored;
    }
    JsonObject event;
    if (!event.loadJson(data, log)) return FirebaseEventResult::Failed;
    // Without a path the event gets the empty one, which put treats as the root.
    const std::string path = event.stringOfPath("path").value_or("");
    if (log.verbose()) log.LogData("path", path);
    const _vnJsonValue* value = event.node()->getValueAt(event.indexOf("data"));
    // Only an absent member ends here. A "data" that is null is a value and goes on to put as a
    // removal.
    if (!value) {
        log.LogError("No data member found in event.");
        return FirebaseEventResult::NoData;
    }
    // Needed besides the value itself: put loads it when the path is the root, and a patch is
    // parsed from it again.
    const std::string text = value->getValueText();
    if (log.verbose()) log.LogData("data", text);

    bool ok = false;
    name = trimmed(name);
    if (equalsIgnoreCase(name, "put")) {
        ok = put(copy, path, text, value, log);
    } else if (equalsIgnoreCase(name, "patch")) {
        ok = firebasePatch(copy, path, text, log);
    } else {
        // `ok` is still false, so an unknown event name is reported as Failed and not as Ignored.
        log.LogData("badEventName", name);
    }
    return ok ? FirebaseEventResult::Applied : FirebaseEventResult::Failed;
}

}  // namespace vantrel
