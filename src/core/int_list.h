// Lists of integers as delimited text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// A field that is no number gives 0. A separator that ends the text adds nothing.
void appendFromList(std::vector<int32_t>& values, std::string_view text, char separator);
void toDelimitedSb(std::span<const int32_t> values, std::string& out, char separator);

}  // namespace vantrel
