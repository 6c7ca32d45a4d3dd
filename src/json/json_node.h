// The tree of a JSON document. Most code wants JsonObject and JsonArray, which are handles on these nodes.
#pragma once

#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/crit_sec.h"
#include "core/data_buffer.h"
#include "json/json_text.h"

namespace vantrel {

class LogBase;
class _vnJsonArray;
class _vnJsonObject;

/// Loads and edits refuse to nest deeper, which lets every walk of a tree recurse.
inline constexpr int kMaxJsonDepth = 1024;
inline constexpr std::string_view kJsonTooDeepMessage = "The JSON is nested too deeply.";

/// The numbers are those that Python sees. Any bare token but true, false and null counts as a number.
enum class JsonType { Unknown = -1, String = 1, Number, Object, Array, Bool, Null };

std::string_view vnJsonTypeName(JsonType type);

/// How a copy spells its strings: as the source does, or as a setter would.
enum class JsonSpelling { AsStored, Reescaped };

/// A scalar, an object or an array; or missing, for a member whose text ended before its value did.
class _vnJsonValue {
public:
    _vnJsonValue() = default;
    _vnJsonValue(JsonText scalar) : content_(std::move(scalar)) {}
    _vnJsonValue(std::shared_ptr<_vnJsonObject> object) : content_(std::move(object)) {}
    _vnJsonValue(std::shared_ptr<_vnJsonArray> array) : content_(std::move(array)) {}

    static _vnJsonValue newObject();
    static _vnJsonValue newArray();

    bool isMissing() const { return std::holds_alternative<std::monostate>(content_); }
    /// Each is null when the value is of another kind.
    const JsonText* scalar() const { return std::get_if<JsonText>(&content_); }
    _vnJsonObject* object() const { return container<_vnJsonObject>(); }
    _vnJsonArray* array() const { return container<_vnJsonArray>(); }

    JsonType getJsonType() const;
    /// A scalar decoded; an object or array as compact JSON.
    std::string getValueText() const;
    /// Shares nothing with this value.
    _vnJsonValue copy(JsonSpelling spelling) const;

private:
    template <class Node>
    Node* container() const {
        const auto* node = std::get_if<std::shared_ptr<Node>>(&content_);
        return node ? node->get() : nullptr;
    }

    std::variant<std::monostate, JsonText, std::shared_ptr<_vnJsonObject>, std::shared_ptr<_vnJsonArray>> content_;
};

struct _vnJsonMember {
    JsonText name;
    _vnJsonValue value;
};

using JsonMembers = std::pmr::vector<_vnJsonMember>;
using JsonItems = std::pmr::vector<_vnJsonValue>;

/// A loaded text, and the memory for the lists of the objects and arrays that were parsed from it.
struct JsonSource {
    explicit JsonSource(DataBuffer loaded);

    const DataBuffer text;
    std::pmr::monotonic_buffer_resource lists;
};

/// What objects and arrays have in common: they know how deep they lie.
class JsonContainer {
public:
    explicit JsonContainer(int depth = 1) : depth_(depth) {}

    int depth() const { return depth_; }
    /// Puts `value` in the place of one of this container's own values. False when that would nest too deeply.
    [[nodiscard]] bool replace(_vnJsonValue& place, _vnJsonValue value, LogBase& log) const;

protected:
    /// Prepares a value that is in no tree yet to become a child of this container.
    [[nodiscard]] bool admit(const _vnJsonValue& value, LogBase& log) const;

private:
    int depth_;
};

/// Wherever an index says where to insert, one outside the container means the end.
class _vnJsonObject : public JsonContainer, public std::enable_shared_from_this<_vnJsonObject> {
public:
    explicit _vnJsonObject(int depth = 1, JsonMembers members = {})
        : JsonContainer(depth), members_(std::move(members)), hasMemberList_(!members_.empty()) {}

    int size() const { return static_cast<int>(members_.size()); }
    std::span<const _vnJsonMember> members() const { return members_; }
    /// An object that never had a list is emitted as "{}" even when indenting.
    bool hasMemberList() const { return hasMemberList_; }
    /// Null when the index is out of range.
    const _vnJsonMember* getMemberAt(int index) const;
    /// Null also for a member whose value is missing.
    _vnJsonValue* getValueAt(int index);

    /// The first member whose stored name is exactly this, or -1. A name that is no escaped form is also looked
    /// for as it is stored by insertMember.
    int findMember(std::string_view storedName) const;
    /// The text of the first member whose decoded name is this.
    std::optional<std::string> getMemberValueText(std::string_view decodedName) const;
    /// This object when it has the member, else the first such object below it, depth first.
    _vnJsonObject* findObjectWithMember(std::string_view storedName);

    /// Gives the value in its new place, or null when it would nest too deeply. The name is stored as given, but
    /// for the bytes that would end it early.
    _vnJsonValue* insertMember(int index, std::string_view storedName, _vnJsonValue value, LogBase& log);
    /// Appends copies of the members that `source`, which may be this object, has now: all of them or none.
    [[nodiscard]] bool appendCopies(const _vnJsonObject& source, JsonSpelling spelling, LogBase& log);
    /// Replaces the value of a member that exists, even a missing one.
    [[nodiscard]] bool setValueAt(int index, _vnJsonValue value, LogBase& log);
    bool renameMember(int index, std::string_view storedName);
    void deleteMemberAt(int index);
    /// A negative target means the last position.
    bool moveMember(int from, int to);
    bool swapMembers(int first, int second);

    /// Replaces all members by ones that already know their depth. `source` is what they were parsed from.
    void setMembers(JsonMembers members, bool hasMemberList, std::unique_ptr<JsonSource> source);
    std::shared_ptr<_vnJsonObject> copy(JsonSpelling spelling) const;

private:
    using NameIndex = std::unordered_map<std::string_view, int>;

    int findStoredMember(std::string_view storedName) const;
    void dropNameIndex();

    /// Values never move from one container to another, so all that points into the source lies below this object.
    std::unique_ptr<JsonSource> source_;
    JsonMembers members_;
    /// Built once a large object has been searched often enough to pay for it.
    mutable std::unique_ptr<NameIndex> nameIndex_;
    mutable uint8_t searchesWithoutIndex_ = 0;
    bool hasMemberList_ = false;
};

class _vnJsonArray : public JsonContainer, public std::enable_shared_from_this<_vnJsonArray> {
public:
    explicit _vnJsonArray(int depth = 1, JsonItems items = {}) : JsonContainer(depth), items_(std::move(items)) {}

    int size() const { return static_cast<int>(items_.size()); }
    std::span<const _vnJsonValue> items() const { return items_; }
    /// Null when the index is out of range.
    _vnJsonValue* getValueAt(int index);

    /// Gives the value in its new place, or null when it would nest too deeply. The name is stored as given, but
    /// for the bytes that would end it early.
    _vnJsonValue* insertArrayItem(int index, _vnJsonValue value, LogBase& log);
    /// Appends copies of the items that `source`, which may be this array, has now: all of them or none.
    [[nodiscard]] bool appendCopies(const _vnJsonArray& source, LogBase& log);
    bool deleteArrayItem(int index);
    template <class Predicate>
    int deleteItemsIf(Predicate&& predicate) {
        return static_cast<int>(std::erase_if(items_, predicate));
    }
    bool swapArrayItems(int first, int second);
    void clearArray() { items_.clear(); }

    std::shared_ptr<_vnJsonArray> copy(JsonSpelling spelling) const;

private:
    JsonItems items_;
};

struct _vnJsonDoc {
    const std::shared_ptr<_vnJsonObject> root = std::make_shared<_vnJsonObject>();
    /// Held by whoever uses a document that other threads can reach, also to read it.
    VantrelCritSec lock;
};

}  // namespace vantrel
