// What JWE, JWS and JWT share: headers as JSON and as base64url, and the range of recipient and signature indexes.
#pragma once

#include <vector>

#include "core/log_base.h"
#include "json/json_object.h"

namespace vantrel {

using JoseHeader = std::optional<JsonObject>;

constexpr int kMaxJoseIndex = 1000;

[[nodiscard]] bool checkJoseIndex(int index, LogBase& log);

/// The slot at an index, made if need be; null for an index out of range.
template <class Slot>
Slot* joseSlot(std::vector<Slot>& slots, int index, LogBase& log) {
    if (!checkJoseIndex(index, log)) return nullptr;
    if (index >= std::ssize(slots)) slots.resize(static_cast<size_t>(index) + 1);
    return &slots[static_cast<size_t>(index)];
}

/// The number of slots up to the last one that is `used`.
template <class Slot, class Predicate>
size_t countJoseSlots(const std::vector<Slot>& slots, Predicate used) {
    size_t count = slots.size();
    while (count > 0 && !used(slots[count - 1])) --count;
    return count;
}

/// A header in a document of its own, which emits compactly.
JsonObject copyOfHeader(const JsonObject& header);
JoseHeader parseHeader(std::string_view json, LogBase& log);
std::optional<std::string> headerParam(const JoseHeader& header, std::string_view name);
/// Empty when there is no header.
std::string encodeHeader(const JoseHeader& header);

/// The bytes of a base64url part of a JWS, JWE or JWT; nothing, with a log line, when the text is not base64url in its
/// one spelling.
std::optional<DataBuffer> decodeJosePart(std::string_view text, LogBase& log);

/// Logs an error and one value, and gives the caller's failure value.
Failure failWith(LogBase& log, std::string_view message, std::string_view tag, std::string_view value);
Failure failWith(LogBase& log, std::string_view message, std::string_view tag, int64_t value);

}  // namespace vantrel
