// A JSON array as engines use it: no log, lock or method frame of its own. See JsonHandle for what it shares.
#pragma once

#include "json/json_handle.h"

namespace vantrel {

class JsonObject;

class JsonArray : public JsonHandle<_vnJsonArray> {
public:
    using JsonHandle::JsonHandle;

    /// Gives an unattached handle an empty array.
    void ensureLoaded();
    /// Moves the handle to a new document. The text is never taken for a file name. A failure changes nothing.
    [[nodiscard]] bool loadArrayText(std::string_view text, LogBase& log = discardingLog());
    /// Appends the JSON text; false when orphaned.
    bool emitToSb(std::string& out) const;

    std::optional<JsonObject> objectAt(int index) const;
    std::optional<JsonArray> arrayAt(int index) const;

    /// The index of the first item whose text matches the pattern, in which '*' is a wildcard; or -1.
    int findString(std::string_view pattern, bool caseSensitive) const;
    /// The same for the text of a member of the items that are objects.
    int findObject(std::string_view name, std::string_view pattern, bool caseSensitive) const;

    /// An index outside the array appends.
    bool insert(int index, _vnJsonValue value, LogBase& log = discardingLog());
    bool append(_vnJsonValue value, LogBase& log = discardingLog()) { return insert(-1, std::move(value), log); }
    std::optional<JsonObject> appendObject(LogBase& log = discardingLog());
    bool appendArrayItems(const JsonArray& source, LogBase& log = discardingLog());
    /// Replaces any item but an object.
    bool setAt(int index, JsonText scalar);
    bool deleteAt(int index);
    bool swap(int first, int second);
    void clear();
};

}  // namespace vantrel
