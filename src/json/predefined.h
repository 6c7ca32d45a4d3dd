// JSON texts kept by name for the life of the process, for all threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

void vnJsonPredefinedStore(std::string_view name, std::string text);
std::optional<std::string> vnJsonPredefinedLookup(std::string_view name);

}  // namespace vantrel
