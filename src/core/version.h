// What the library says about itself in logs.
#pragma once

#include <string_view>

namespace vantrel {

inline constexpr std::string_view kVersion = "1.0.0.0";
inline constexpr std::string_view kBuildDate = "Dec 26 2026";

/// The language that the library is used from.
std::string_view hostDescription();
/// Called once, before any object exists. A description of 256 bytes or more is ignored.
void setHostDescription(std::string_view description);

}  // namespace vantrel
