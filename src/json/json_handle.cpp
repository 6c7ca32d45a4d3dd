/*
 * Supplies one log per thread for lines nobody reads, and reads a value's text as a number, true
 * or null, where absent text gives 0 or false.
 */
#include "json/json_handle.h"

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_number.h"

namespace vantrel {

LogBase& discardingLog() {
    thread_local LogNull log;
    return log;
}

int jsonTextToInt(const std::optional<std::string>& text) {
    return text ? intValue(*text) : 0;
}

bool jsonTextIsTrue(const std::optional<std::string>& text) {
    return text && equalsIgnoreCase(*text, "true");
}

bool jsonTextIsNull(const std::optional<std::string>& text) {
    return text && equalsIgnoreCase(*text, "null");
}

}  // namespace vantrel
