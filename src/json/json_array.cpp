/*
 * Implements the array handle on top of a shared document and a node within it. Reads go through
 * valueAt or node(), and changes are passed on to the node. Methods that add or set items first
 * call ensureLoaded, so they also work on a handle that has no document yet, whereas deleting,
 * swapping and clearing leave such a handle as it is. A handle that has a document but no longer a
 * node is orphaned, and its operations fail or do nothing.
 */
#include "json/json_array.h"

#include "core/log_base.h"
#include "core/string_search.h"
#include "json/json_object.h"

namespace vantrel {

void JsonArray::ensureLoaded() {
    // Tests the document and not the node, so an orphaned handle is not quietly given a new array.
    if (!document_) (void)loadArrayText("[]");
}

bool JsonArray::loadArrayText(std::string_view text, LogBase& log) {
    // The root of a document is always an object.
    constexpr std::string_view kOpening = "{ \"array\": ";
    DataBuffer wrapped;
    wrapped.reserve(kOpening.size() + text.size() + 1);
    wrapped.append(kOpening);
    wrapped.append(text);
    // The text [1,2] has now become { "array": [1,2]}, and the array is member 0 of the root.
    wrapped.appendChar('}');

    JsonObject root;
    if (!root.loadIntoDoc(std::move(wrapped), log)) return false;
    const std::optional<JsonArray> array = root.arrayAt(0);
    if (!array) return log.fail("Unable to get array at index 0.");
    // Assigned only after every check has passed, so a failure leaves the handle where it was.
    // Sharing the document keeps it alive after `root` is gone.
    document_ = array->document_;
    node_ = array->node_;
    return true;
}

bool JsonArray::emitToSb(std::string& out) const {
    const _vnJsonArray* array = node();
    // Only an orphaned handle fails; one that was never attached is written as an empty array.
    if (document_ && !array) return false;
    const _vnJsonArray empty;
    emitArray(array ? *array : empty, emitParams(), out);
    return true;
}

std::optional<JsonObject> JsonArray::objectAt(int index) const {
    const _vnJsonValue* item = valueAt(index);
    if (!item || !item->object()) return std::nullopt;
    return JsonObject(document_, *item->object());
}

std::optional<JsonArray> JsonArray::arrayAt(int index) const {
    const _vnJsonValue* item = valueAt(index);
    if (!item || !item->array()) return std::nullopt;
    return JsonArray(document_, *item->array());
}

int JsonArray::findString(std::string_view pattern, bool caseSensitive) const {
    // valueAt returns null past the last item, which ends the loop.
    for (int index = 0; const _vnJsonValue* item = valueAt(index); ++index) {
        if (vnMatchesWildcard(item->getValueText(), pattern, caseSensitive)) return index;
    }
    return -1;
}

int JsonArray::findObject(std::string_view name, std::string_view pattern, bool caseSensitive) const {
    for (int index = 0; const _vnJsonValue* item = valueAt(index); ++index) {
        // Items that are not objects are passed over but still counted, so the result is an index
        // into the whole array.
        if (!item->object()) continue;
        const std::optional<std::string> text = item->object()->getMemberValueText(name);
        if (text && vnMatchesWildcard(*text, pattern, caseSensitive)) return index;
    }
    return -1;
}

bool JsonArray::insert(int index, _vnJsonValue value, LogBase& log) {
    ensureLoaded();
    _vnJsonArray* array = node();
    if (!array) return log.fail("Cannot lock JSON value.");
    return array->insertArrayItem(index, std::move(value), log) != nullptr;
}

std::optional<JsonObject> JsonArray::appendObject(LogBase& log) {
    if (!append(_vnJsonValue::newObject(), log)) return std::nullopt;
    // The item was appended, so it is the last one.
    return objectAt(size() - 1);
}

bool JsonArray::appendArrayItems(const JsonArray& source, LogBase& log) {
    // Returns before ensureLoaded, so an empty source does not attach a new array to this handle.
    // The dereference of the source's node below also relies on this test.
    if (source.size() == 0) return true;
    ensureLoaded();
    _vnJsonArray* array = node();
    if (!array) return log.fail("Cannot lock JSON value.");
    return array->appendCopies(*source.node(), log);
}

bool JsonArray::setAt(int index, JsonText scalar) {
    ensureLoaded();
    _vnJsonValue* item = valueAt(index);
    // After ensureLoaded a fresh array has no items, so setting one in an unattached handle
    // returns false.
    if (!item || item->object()) return false;
    *item = std::move(scalar);
    return true;
}

bool JsonArray::deleteAt(int index) {
    _vnJsonArray* array = node();
    return array && array->deleteArrayItem(index);
}

bool JsonArray::swap(int first, int second) {
    _vnJsonArray* array = node();
    return array && array->swapArrayItems(first, second);
}

void JsonArray::clear() {
    if (_vnJsonArray* array = node()) array->clearArray();
}

}  // namespace vantrel
