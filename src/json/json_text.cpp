/*
 * Builds JSON text values that are slices or owned copies: string() escapes and then copies,
 * copyOf() takes text already in JSON spelling, and decoded() resolves escapes only for quoted
 * text.
 */
#include "json/json_text.h"

#include "core/json_escape.h"

namespace vantrel {

JsonText JsonText::string(std::string_view plain) {
    std::string escaped;
    appendJsonEscaped(escaped, plain);
    return copyOf(escaped);
}

JsonText JsonText::copyOf(std::string_view stored, bool quoted) {
    // No allocation for empty text: the slice of a literal is not owned, so the destructor frees
    // nothing.
    if (stored.empty()) return sliceOf("", quoted);
    char* copy = std::allocator<char>().allocate(stored.size());
    stored.copy(copy, stored.size());
    return {copy, Form{.size = stored.size(), .quoted = quoted, .owned = true}};
}

std::string JsonText::decoded() const {
    if (!isQuoted()) return std::string(stored());
    std::string plain;
    vnJsonUnescapeToSb(stored(), plain);
    return plain;
}

}  // namespace vantrel
