// The access token in the JSON answer of a token endpoint.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

/// The "access_token" member, unescaped; the answer itself is never logged.
std::optional<std::string> accessTokenOf(std::string_view answer, LogBase& log);

}  // namespace vantrel
