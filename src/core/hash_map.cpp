#include "core/hash_map.h"

#include <algorithm>

#include "core/json_escape.h"
#include "core/url_encode.h"
#include "core/xml_escape.h"

namespace vantrel {
namespace {

constexpr uint32_t kDefaultBucketCount = 521;
constexpr uint32_t kMinBucketCount = 101;
constexpr ByteSet kKeptInUrlValue = ByteSet::alphanumeric().with("-.,_~");

uint32_t djb2(std::string_view key) {
    uint32_t hash = 5381;
    for (const char c : key) hash = hash * 33 + static_cast<uint32_t>(static_cast<signed char>(c));
    return hash;
}

void appendVariable(std::string& out, std::string_view name, const _vnHashMap& variables, ValueEscaping escaping) {
    if (name.size() >= 2 && name[1] == '.') name.remove_prefix(2);
    const std::string_view value = variables.hashLookupString(name).value_or("");
    switch (escaping) {
        case ValueEscaping::None: out += value; break;
        case ValueEscaping::Json: appendJsonEscaped(out, value); break;
        case ValueEscaping::Url: appendPercentEncoded(out, value, kKeptInUrlValue, false); break;
    }
}

}  // namespace

_vnHashMap::_vnHashMap(uint32_t bucketCount)
    : bucketCount_(bucketCount == 0 ? kDefaultBucketCount : std::max(bucketCount, kMinBucketCount)) {}

void _vnHashMap::hashInsertString(std::string_view key, std::string_view value) {
    entries_.try_emplace(std::string(key), Entry{{}, nextSerial_++}).first->second.value = value;
}

std::optional<std::string_view> _vnHashMap::hashLookupString(std::string_view key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second.value;
}

bool _vnHashMap::hashDelete(std::string_view key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

std::vector<_vnHashMap::Item> _vnHashMap::items() const {
    struct Placed {
        uint32_t bucket;
        uint64_t serial;
        Item item;
    };
    std::vector<Placed> placed;
    placed.reserve(size());
    for (const auto& [key, entry] : entries_)
        placed.push_back({djb2(key) % bucketCount_, entry.serial, {key, entry.value}});
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.serial > b.serial;
    });

    std::vector<Item> result;
    result.reserve(size());
    for (const Placed& entry : placed) result.push_back(entry.item);
    return result;
}

void _vnHashMap::toXml(std::string& out) const {
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<hashtable>\r\n";
    for (const auto& [key, value] : items()) {
        out += "<e><k>";
        appendXmlEscaped(out, key, XmlEscapes::All);
        out += "</k><v>";
        appendXmlEscaped(out, value, XmlEscapes::All);
        out += "</v></e>\r\n";
    }
    out += "</hashtable>\r\n";
}

void substituteVars(std::string& text, const _vnHashMap& variables, ValueEscaping escaping) {
    const std::string_view source = text;
    std::string result;
    size_t copied = 0;
    for (size_t open = 0; (open = source.find('{', open)) != std::string_view::npos;) {
        if (!source.substr(open).starts_with("{$")) {
            open += escaping == ValueEscaping::Json ? 1 : 2;  // Only in JSON does "{{$name}" hold a placeholder.
            continue;
        }
        const size_t close = source.find('}', open);
        if (close == std::string_view::npos) break;
        result.append(source, copied, open - copied);
        appendVariable(result, source.substr(open + 2, close - open - 2), variables, escaping);
        open = copied = close + 1;
    }
    if (copied != 0) text = std::move(result.append(source, copied));
}

}  // namespace vantrel
