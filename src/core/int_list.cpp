#include "core/int_list.h"

#include "core/string_number.h"
#include "core/string_split.h"

namespace vantrel {

void appendFromList(std::vector<int32_t>& values, std::string_view text, char separator) {
    for (const std::string_view field : split(text, separator)) values.push_back(intValue(field));
    if (text.ends_with(separator)) values.pop_back();
}

void toDelimitedSb(std::span<const int32_t> values, std::string& out, char separator) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += separator;
        appendInt(out, values[i]);
    }
}

}  // namespace vantrel
