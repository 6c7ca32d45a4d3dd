/*
 * Searches, edits and copies the tree of objects, arrays and scalars. Inserts and replacements
 * first pass through admit, which sets the depth of the new value and of the containers below it,
 * and refuses what would nest too deeply; the list is touched only afterwards, so a refused edit
 * leaves it as it was. Objects look up members by stored name, with a scan at first and with an
 * index once a large object is searched repeatedly. Edits that shift, rename or remove members
 * have to drop that index.
 */
#include "json/json_node.h"

#include <algorithm>

#include "core/json_escape.h"
#include "core/log_base.h"
#include "json/json_emitter.h"

namespace vantrel {
namespace {

// The lists of a typical document take about three times the size of its text, and so fit in one block.
constexpr size_t kListBytesPerTextByte = 3;
constexpr size_t kMaxFirstBlockSize = 24 << 20;
constexpr int kMinMembersForIndex = 32;
constexpr uint8_t kSearchesBeforeIndex = 8;

// A caller gives a member name in its escaped form. A name that is no such form would end early when written and
// let the rest add members, so the bytes that break it are escaped: a bare quote, a control byte and a backslash
// that escapes nothing.
bool isEscapedName(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '"' || byte < 0x20) return false;
        // The increment steps over the escaped byte, so the quote in a\"b is not taken for a bare
        // one, while a backslash at the very end fails.
        if (byte == '\\' && (++i == name.size() || static_cast<unsigned char>(name[i]) < 0x20)) return false;
    }
    return true;
}

std::string escapedName(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // A backslash and the byte after it are copied as a pair, so escapes that are already
        // there are not escaped twice.
        if (name[i] == '\\' && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x20) {
            out.append(name.substr(i++, 2));
        } else {
            appendJsonEscaped(out, name.substr(i, 1));
        }
    }
    return out;
}

template <class Item>
bool isInRange(const std::pmr::vector<Item>& items, int index) {
    return index >= 0 && static_cast<size_t>(index) < items.size();
}

template <class Item>
Item& insertOrAppend(std::pmr::vector<Item>& items, int index, Item item) {
    // Any index outside the list, -1 and the size included, appends. The reference holds only
    // until the list changes again.
    return *items.insert(isInRange(items, index) ? items.begin() + index : items.end(), std::move(item));
}

template <class Item>
bool swapItems(std::pmr::vector<Item>& items, int first, int second) {
    if (first == second) return first >= 0;
    if (!isInRange(items, first) || !isInRange(items, second)) return false;
    std::iter_swap(items.begin() + first, items.begin() + second);
    return true;
}

// Recurses together with findObjectWithMember: an object looks at its own members first, an array
// passes the search on to its items, and a scalar or missing value ends it.
_vnJsonObject* findObjectWithMemberIn(const _vnJsonValue& value, std::string_view storedName) {
    if (_vnJsonObject* object = value.object()) return object->findObjectWithMember(storedName);
    if (!value.array()) return nullptr;
    for (const _vnJsonValue& item : value.array()->items()) {
        if (_vnJsonObject* found = findObjectWithMemberIn(item, storedName)) return found;
    }
    return nullptr;
}

}  // namespace

std::string_view vnJsonTypeName(JsonType type) {
    static constexpr std::string_view kNames[] = {"string", "number", "object", "array", "bool", "null"};
    // The names stand in the order of the enum, which starts at 1, so String reads entry 0. A new
    // type needs its name at the matching place.
    return type == JsonType::Unknown ? "unknown" : kNames[static_cast<int>(type) - 1];
}

// The text must be initialized before the lists, whose first block is sized from it: 1,000 bytes
// of text give a block of 3,000. The lower bound of 1 is for an empty text, as the resource
// requires an initial size above zero.
JsonSource::JsonSource(DataBuffer loaded)
    : text(std::move(loaded)), lists(std::clamp<size_t>(text.size() * kListBytesPerTextByte, 1, kMaxFirstBlockSize)) {}

_vnJsonValue _vnJsonValue::newObject() {
    return std::make_shared<_vnJsonObject>();
}

_vnJsonValue _vnJsonValue::newArray() {
    return std::make_shared<_vnJsonArray>();
}

JsonType _vnJsonValue::getJsonType() const {
    if (object()) return JsonType::Object;
    if (array()) return JsonType::Array;
    // Has to come before the lines below, because scalar() is null for a missing value.
    if (isMissing()) return JsonType::Unknown;
    if (scalar()->isQuoted()) return JsonType::String;
    const std::string_view token = scalar()->stored();
    if (token == "true" || token == "false") return JsonType::Bool;
    return token == "null" ? JsonType::Null : JsonType::Number;
}

std::string _vnJsonValue::getValueText() const {
    if (scalar()) return scalar()->decoded();
    std::string text;
    if (object()) emitObject(*object(), {}, text);
    if (array()) emitArray(*array(), {}, text);
    return text;
}

_vnJsonValue _vnJsonValue::copy(JsonSpelling spelling) const {
    if (object()) return object()->copy(spelling);
    if (array()) return array()->copy(spelling);
    if (isMissing()) return {};
    // Decoding and encoding again gives the string the spelling a setter would have used; bare
    // tokens have no escapes and keep their stored text either way.
    if (spelling == JsonSpelling::Reescaped && scalar()->isQuoted()) return JsonText::string(scalar()->decoded());
    return JsonText::copyOf(scalar()->stored(), scalar()->isQuoted());
}

bool JsonContainer::admit(const _vnJsonValue& value, LogBase& log) const {
    _vnJsonObject* object = value.object();
    _vnJsonArray* array = value.array();
    if (!object && !array) return true;
    // A container at depth 1023 can still take a child, which gets depth 1024; that child can hold
    // scalars but no further container.
    if (depth_ >= kMaxJsonDepth) return log.fail(kJsonTooDeepMessage);
    JsonContainer& child = object ? static_cast<JsonContainer&>(*object) : *array;
    // Set before the values below are checked, since they derive their own depth from it. A
    // refusal may leave some depths changed, which does no harm while the value is in no tree.
    child.depth_ = depth_ + 1;
    if (array) return std::ranges::all_of(array->items(), [&](const auto& item) { return child.admit(item, log); });
    return std::ranges::all_of(object->members(), [&](const auto& member) { return child.admit(member.value, log); });
}

bool JsonContainer::replace(_vnJsonValue& place, _vnJsonValue value, LogBase& log) const {
    if (!admit(value, log)) return false;
    place = std::move(value);
    return true;
}

const _vnJsonMember* _vnJsonObject::getMemberAt(int index) const {
    return isInRange(members_, index) ? &members_[index] : nullptr;
}

_vnJsonValue* _vnJsonObject::getValueAt(int index) {
    return isInRange(members_, index) && !members_[index].value.isMissing() ? &members_[index].value : nullptr;
}

int _vnJsonObject::findMember(std::string_view storedName) const {
    const int found = findStoredMember(storedName);
    // The second search is made only for a name that insertMember would have repaired: a"b is not
    // found as given, but is found as a\"b.
    return found >= 0 || isEscapedName(storedName) ? found : findStoredMember(escapedName(storedName));
}

int _vnJsonObject::findStoredMember(std::string_view storedName) const {
    // The first eight searches of an object with 32 or more members scan the list, and the ninth
    // builds the index. This changes the object within a const method, so even threads that only
    // read must hold the document's lock.
    if (!nameIndex_ && size() >= kMinMembersForIndex && ++searchesWithoutIndex_ > kSearchesBeforeIndex) {
        auto index = std::make_unique<NameIndex>(members_.size());
        // try_emplace keeps the first of several equal names, as the scan below does. The keys are
        // views of the stored names, so the index must not outlive a change to them.
        for (int i = 0; i < size(); ++i) index->try_emplace(members_[i].name.stored(), i);
        nameIndex_ = std::move(index);
    }
    if (nameIndex_) {
        const auto found = nameIndex_->find(storedName);
        return found == nameIndex_->end() ? -1 : found->second;
    }
    for (int i = 0; i < size(); ++i) {
        if (members_[i].name.stored() == storedName) return i;
    }
    return -1;
}

void _vnJsonObject::dropNameIndex() {
    nameIndex_.reset();
    // Starting the count again keeps alternating edits and searches from building an index each
    // time.
    searchesWithoutIndex_ = 0;
}

std::optional<std::string> _vnJsonObject::getMemberValueText(std::string_view decodedName) const {
    for (const _vnJsonMember& member : members_) {
        // Names are compared decoded, so the index, which holds stored spellings, is of no use
        // here.
        if (member.name.decoded() != decodedName) continue;
        // The first match decides: when its value is missing, a later member of the same name is
        // not considered.
        if (member.value.isMissing()) break;
        return member.value.getValueText();
    }
    return std::nullopt;
}

_vnJsonObject* _vnJsonObject::findObjectWithMember(std::string_view storedName) {
    if (findMember(storedName) >= 0) return this;
    for (const _vnJsonMember& member : members_) {
        if (_vnJsonObject* found = findObjectWithMemberIn(member.value, storedName)) return found;
    }
    return nullptr;
}

_vnJsonValue* _vnJsonObject::insertMember(int index, std::string_view storedName, _vnJsonValue value, LogBase& log) {
    if (!admit(value, log)) return nullptr;
    // An insert in the middle shifts the positions held in the index; an append leaves them right.
    if (isInRange(members_, index)) dropNameIndex();
    // Declared out here because storedName may view it until the member is made. Empty can mean
    // "no repair", as a name that needs one has at least one byte.
    const std::string repaired = isEscapedName(storedName) ? std::string() : escapedName(storedName);
    if (!repaired.empty()) storedName = repaired;
    _vnJsonMember& member = insertOrAppend(members_, index, {JsonText::copyOf(storedName), std::move(value)});
    hasMemberList_ = true;
    // The appended member is the last one. If the name is already indexed, the earlier member
    // stays the one that is found.
    if (nameIndex_) nameIndex_->try_emplace(member.name.stored(), size() - 1);
    return &member.value;
}

bool _vnJsonObject::appendCopies(const _vnJsonObject& source, JsonSpelling spelling, LogBase& log) {
    // Copying before anything is inserted lets the source be this object, and checking all copies
    // before the insert makes it all or none.
    JsonMembers copies = std::move(source.copy(spelling)->members_);
    if (!std::ranges::all_of(copies, [&](const _vnJsonMember& member) { return admit(member.value, log); }))
        return false;
    dropNameIndex();
    hasMemberList_ |= !copies.empty();
    members_.insert(members_.end(), std::move_iterator(copies.begin()), std::move_iterator(copies.end()));
    return true;
}

bool _vnJsonObject::setValueAt(int index, _vnJsonValue value, LogBase& log) {
    return isInRange(members_, index) && replace(members_[index].value, std::move(value), log);
}

bool _vnJsonObject::renameMember(int index, std::string_view storedName) {
    if (!isInRange(members_, index)) return false;
    // Must come before the assignment, as a key of the index may view the old name.
    dropNameIndex();
    members_[index].name = JsonText::copyOf(isEscapedName(storedName) ? storedName : escapedName(storedName));
    return true;
}

void _vnJsonObject::deleteMemberAt(int index) {
    if (!isInRange(members_, index)) return;
    dropNameIndex();
    members_.erase(members_.begin() + index);
}

bool _vnJsonObject::moveMember(int from, int to) {
    if (to < 0) to = size() - 1;
    if (!isInRange(members_, from) || !isInRange(members_, to)) return false;
    dropNameIndex();
    _vnJsonMember member = std::move(members_[from]);
    members_.erase(members_.begin() + from);
    // The target counts positions after the removal: moving 0 to 2 in a, b, c leaves b, c, and
    // index 2 is then past the end, so a is appended.
    insertOrAppend(members_, to, std::move(member));
    return true;
}

bool _vnJsonObject::swapMembers(int first, int second) {
    dropNameIndex();
    return swapItems(members_, first, second);
}

void _vnJsonObject::setMembers(JsonMembers members, bool hasMemberList, std::unique_ptr<JsonSource> source) {
    dropNameIndex();
    // The old members go before the old source does, because their text and the lists below them
    // may lie in its memory.
    members_.clear();
    members_ = std::move(members);
    source_ = std::move(source);
    hasMemberList_ = hasMemberList;
}

std::shared_ptr<_vnJsonObject> _vnJsonObject::copy(JsonSpelling spelling) const {
    // The copied containers start at depth 1, however deep they lie, and get their true depth when
    // admit takes them into a tree.
    auto object = std::make_shared<_vnJsonObject>();
    object->members_.reserve(members_.size());
    for (const _vnJsonMember& member : members_) {
        // Missing values are dropped, and hasMemberList_ is set only once a member is kept, so a
        // copy left without members is emitted as {}.
        if (member.value.isMissing()) continue;
        object->members_.push_back({JsonText::copyOf(member.name.stored()), member.value.copy(spelling)});
        object->hasMemberList_ = true;
    }
    return object;
}

_vnJsonValue* _vnJsonArray::getValueAt(int index) {
    return isInRange(items_, index) ? &items_[index] : nullptr;
}

_vnJsonValue* _vnJsonArray::insertArrayItem(int index, _vnJsonValue value, LogBase& log) {
    return admit(value, log) ? &insertOrAppend(items_, index, std::move(value)) : nullptr;
}

bool _vnJsonArray::appendCopies(const _vnJsonArray& source, LogBase& log) {
    // As the copies are complete before the insert, an array can be appended to itself: [1,2]
    // becomes [1,2,1,2].
    JsonItems copies = std::move(source.copy(JsonSpelling::Reescaped)->items_);
    if (!std::ranges::all_of(copies, [&](const _vnJsonValue& item) { return admit(item, log); })) return false;
    items_.insert(items_.end(), std::move_iterator(copies.begin()), std::move_iterator(copies.end()));
    return true;
}

bool _vnJsonArray::deleteArrayItem(int index) {
    if (!isInRange(items_, index)) return false;
    items_.erase(items_.begin() + index);
    return true;
}

bool _vnJsonArray::swapArrayItems(int first, int second) {
    return swapItems(items_, first, second);
}

std::shared_ptr<_vnJsonArray> _vnJsonArray::copy(JsonSpelling spelling) const {
    auto array = std::make_shared<_vnJsonArray>();
    array->items_.reserve(items_.size());
    for (const _vnJsonValue& item : items_) array->items_.push_back(item.copy(spelling));
    return array;
}

}  // namespace vantrel
