// The process-wide cache of resolved host names. It does nothing unless Global.EnableDnsCaching is on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

std::optional<std::string> dnsCacheLookup(std::string_view host);
void dnsCacheInsert(std::string_view host, std::string_view address);
void dnsCacheClear();

}  // namespace vantrel
