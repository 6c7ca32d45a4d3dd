// A JSON object as engines use it: no log, lock or method frame of its own. See JsonHandle for what it shares.
//
//     JsonObject report;
//     report.i = 0;
//     report.updateString("signer[i].name", name);
//     const std::string text = report.emit();
//
// Member names, also those inside paths, are given and compared in their JSON spelling: one that comes from outside
// must go through jsonEscape first. Values are escaped and decoded here.
#pragma once

#include "json/json_array.h"
#include "json/json_path.h"

namespace vantrel {

/// Which items of an array of objects a search is for.
struct JsonRecordQuery {
    std::string_view arrayPath;
    std::string_view fieldPath;  // from the item
    std::string_view pattern;    // '*' is a wildcard
    bool caseSensitive = true;
};

class JsonObject : public JsonHandle<_vnJsonObject>, public JsonPathOptions {
public:
    bool lowerCaseNames = false;

    using JsonHandle::JsonHandle;

    /// The prefix goes before the paths of updates and record searches. Readers take their path as it is.
    const std::string& pathPrefix() const { return pathPrefix_; }
    void setPathPrefix(std::string_view prefix);
    std::string prefixed(std::string_view path) const;

    /// Gives an unattached handle an empty document.
    void checkInitNewDoc();
    /// Refills the object where it stands; an orphan gets a new document. The text is never taken for a file name,
    /// and any text loads (as an empty object if need be) unless it nests too deeply, which detaches the handle.
    bool loadJson(std::string_view text, LogBase& log = discardingLog());
    bool loadIntoDoc(DataBuffer bytes, LogBase& log = discardingLog());
    void resetToEmpty() { loadJson("{}"); }

    /// Appends the JSON text; false when orphaned.
    bool emitToSb(std::string& out, LogBase& log = discardingLog()) const;
    bool emitToSb(const _vnJsonEmitParams& params, std::string& out, LogBase& log) const;
    std::string emit() const;
    std::string emitBase64Url() const;

    /// A copy in a document of its own, with default settings; nothing when orphaned.
    std::optional<JsonObject> clone() const;
    std::optional<JsonObject> docRoot() const;

    /// By position. For objectAt and arrayAt a negative index means the last member.
    std::optional<std::string> nameAt(int index) const;
    int indexOf(std::string_view name) const;
    std::optional<JsonObject> objectAt(int index) const;
    std::optional<JsonArray> arrayAt(int index) const;

    /// By path. An array reads as its compact text; an object has none.
    std::optional<std::string> stringOfPath(std::string_view path, LogBase& log = discardingLog()) const;
    int intOfPath(std::string_view path, LogBase& log = discardingLog()) const;
    bool boolOfPath(std::string_view path, LogBase& log = discardingLog()) const;
    bool isNullOfPath(std::string_view path, LogBase& log = discardingLog()) const;
    bool findAtPath(std::string_view path, LogBase& log = discardingLog()) const;
    JsonType typeOfPath(std::string_view path, LogBase& log = discardingLog()) const;
    /// -1 when there is no array at the path.
    int sizeOfArrayPath(std::string_view path, LogBase& log = discardingLog()) const;
    std::optional<JsonObject> objectOf(std::string_view path, LogBase& log = discardingLog()) const;
    std::optional<JsonArray> arrayOf(std::string_view path, LogBase& log = discardingLog()) const;

    /// Updates create what the path lacks, and replace anything at its end but an object.
    bool updateString(std::string_view path, std::string_view value, LogBase& log = discardingLog());
    bool updateInt(std::string_view path, int64_t value, LogBase& log = discardingLog());
    bool updateBool(std::string_view path, bool value, LogBase& log = discardingLog());
    bool updateValueAtPath(std::string_view path, JsonText scalar, LogBase& log = discardingLog());
    bool updateNewArray(std::string_view path, LogBase& log = discardingLog());
    /// An object that is already there stays as it is.
    bool updateNewObject(std::string_view path, LogBase& log = discardingLog());

    /// Adds a member even when one has the name. An index outside the object appends.
    bool insert(int index, std::string_view name, _vnJsonValue value, LogBase& log = discardingLog());
    bool append(std::string_view name, _vnJsonValue value, LogBase& log = discardingLog());
    bool appendString(std::string_view name, std::string_view value) { return append(name, JsonText::string(value)); }
    std::optional<JsonObject> appendObject(std::string_view name, LogBase& log = discardingLog());
    std::optional<JsonArray> appendArray(std::string_view name, LogBase& log = discardingLog());
    bool appendCopyMembers(const JsonObject& source, LogBase& log = discardingLog());

    bool setValueAt(int index, JsonText scalar);
    bool renameAt(int index, std::string_view name);
    bool deleteMember(std::string_view name);
    /// True also for an index out of range.
    bool deleteAt(int index);
    bool moveMember(int from, int to);
    bool swap(int first, int second);

    std::optional<JsonObject> findRecord(const JsonRecordQuery& query, LogBase& log = discardingLog()) const;
    /// The number deleted; nothing when the array cannot be reached.
    std::optional<int> deleteRecords(const JsonRecordQuery& query, LogBase& log = discardingLog());
    std::optional<JsonObject> findObjectWithMember(std::string_view name) const;

protected:
    /// Reads from another object of the document with this handle's delimiter and indexes.
    std::optional<std::string> stringOfPathIn(_vnJsonObject* object, std::string_view path, LogBase& log) const;

private:
    _vnJsonValue* valueOfPath(std::string_view path, LogBase& log) const;
    _vnJsonArray* arrayNodeOfPath(std::string_view path, LogBase& log) const;
    JsonPathEnd createPath(std::string_view path, JsonCreate leaf, LogBase& log);
    _vnJsonArray* navigateToArray(std::string_view path, LogBase& log) const;
    bool isMatchingRecord(const _vnJsonValue& item, const JsonRecordQuery& query) const;
    std::optional<JsonObject> handleOn(_vnJsonObject* object) const;
    std::optional<JsonArray> handleOn(_vnJsonArray* array) const;

    std::string pathPrefix_;
};

}  // namespace vantrel
