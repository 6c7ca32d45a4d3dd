#include "core/case_mapping.h"

#include <algorithm>
#include <array>
#include <span>

namespace vantrel {
namespace {

// Every `step`-th character from `first` to `last` maps to itself plus `offset`.
struct CaseRange {
    char32_t first;
    char32_t last;
    char32_t step;
    int offset;
};

#include "core/case_ranges.inc"

constexpr char32_t searchRanges(std::span<const CaseRange> ranges, char32_t c) {
    const auto range =
        std::partition_point(ranges.begin(), ranges.end(), [=](const CaseRange& r) { return r.last < c; });
    if (range == ranges.end() || c < range->first || (c - range->first) % range->step != 0) return c;
    return c + static_cast<char32_t>(range->offset);
}

// Latin, Greek and Cyrillic are looked up directly.
using DirectTable = std::array<char16_t, 0x530>;

constexpr DirectTable makeDirectTable(std::span<const CaseRange> ranges) {
    DirectTable table{};
    for (char32_t c = 0; c < table.size(); ++c) table[c] = static_cast<char16_t>(searchRanges(ranges, c));
    return table;
}

constexpr DirectTable kDirectLower = makeDirectTable(kToLowerRanges);
constexpr DirectTable kDirectUpper = makeDirectTable(kToUpperRanges);

}  // namespace

char32_t unicodeToLower(char32_t c) {
    return c < kDirectLower.size() ? kDirectLower[c] : searchRanges(kToLowerRanges, c);
}

char32_t unicodeToUpper(char32_t c) {
    return c < kDirectUpper.size() ? kDirectUpper[c] : searchRanges(kToUpperRanges, c);
}

}  // namespace vantrel
