/*
 * Holds the small steps that the JOSE classes share; checkJoseIndex, parseHeader and
 * decodeJosePart log what is wrong and report it as false or as an empty optional, which callers
 * can pass straight on.
 */
#include "jose/jose_common.h"

#include "core/base64.h"

#include "core/string_edit.h"

namespace vantrel {

bool checkJoseIndex(int index, LogBase& log) {
    // Both ends count, so 0 to 1000 allows 1001 slots, and joseSlot can grow a vector no further
    // than that.
    return (index >= 0 && index <= kMaxJoseIndex) || failWith(log, "invalid index", "index", index);
}

JsonObject copyOfHeader(const JsonObject& header) {
    // A header that cannot be cloned gives an empty object.
    JsonObject copy = header.clone().value_or(JsonObject());
    copy.checkInitNewDoc();
    return copy;
}

JoseHeader parseHeader(std::string_view json, LogBase& log) {
    // An array would load as an empty object, and all that it holds be lost.
    if (trimmed(json).starts_with('[')) return log.fail("Expected a JSON object, not an array.");
    JsonObject header;
    return header.loadJson(json, log) ? JoseHeader(std::move(header)) : std::nullopt;
}

std::optional<std::string> headerParam(const JoseHeader& header, std::string_view name) {
    // The name is read as a path, so Jwe can ask for "recipients[2].encrypted_key" here.
    return header ? header->stringOfPath(name) : std::nullopt;
}

std::string encodeHeader(const JoseHeader& header) {
    return header ? header->emitBase64Url() : "";
}

std::optional<DataBuffer> decodeJosePart(std::string_view text, LogBase& log) {
    if (isBase64Url(text)) return decodeBase64Url(text);
    log.LogError("Failed to base64url decode.");
    // Only the length is logged, which keeps the content of the part out of the log.
    log.LogDataLong("partLength", text.size());
    return std::nullopt;
}

Failure failWith(LogBase& log, std::string_view message, std::string_view tag, std::string_view value) {
    log.LogError(message);
    log.LogData(tag, value);
    return {};
}

Failure failWith(LogBase& log, std::string_view message, std::string_view tag, int64_t value) {
    return failWith(log, message, tag, std::to_string(value));
}

}  // namespace vantrel
