#include "fs/file_matching.h"

#include <algorithm>

#include "core/case_mapping.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/utf.h"

namespace vantrel {
namespace {

/// On a mismatch only the latest '*' takes one more character, which keeps the time bounded.
bool matchesGlob(std::string_view name, std::string_view pattern) {
    size_t inName = 0;
    size_t inPattern = 0;
    size_t afterStar = std::string_view::npos;
    size_t starEnd = 0;
    while (inName < name.size()) {
        if (inPattern < pattern.size()) {
            const char32_t wanted = nextCodePoint(pattern, inPattern);
            if (wanted == U'*') {
                afterStar = inPattern;
                starEnd = inName;
                continue;
            }
            const char32_t found = nextCodePoint(name, inName);
            if (wanted == U'?' || wanted == found || unicodeToUpper(wanted) == unicodeToUpper(found)) continue;
        }
        if (afterStar == std::string_view::npos) return false;
        nextCodePoint(name, starEnd);
        inName = starEnd;
        inPattern = afterStar;
    }
    return pattern.find_first_not_of('*', inPattern) == std::string_view::npos;
}

bool skips(const PatternList& required, const PatternList& forbidden, std::string_view name) {
    return (!required.empty() && !required.matches(name)) || forbidden.matches(name);
}

}  // namespace

bool matchesSearchPattern(std::string_view name, std::string_view pattern) {
    constexpr std::string_view kAnyExtension = ".*";
    if (pattern == "*" || pattern == "*.*") return true;
    if (pattern.ends_with(kAnyExtension) && name.find('.') == std::string_view::npos) {
        pattern.remove_suffix(kAnyExtension.size());
    }
    return matchesGlob(name, pattern);
}

PatternList& PatternList::operator=(std::string_view text) {
    text_ = text;
    patterns_ = toStrings(splitAndTrim(text_, ';', {.quotes = true, .escapes = true}));
    return *this;
}

bool PatternList::matches(std::string_view name) const {
    return std::any_of(patterns_.begin(), patterns_.end(), [name](const std::string& pattern) {
        return !pattern.empty() && vnMatchesWildcard(name, pattern, false);
    });
}

bool FileMatchingSpec::skipFile(std::string_view name) const {
    return skips(mustMatch, mustNotMatch, name);
}

bool FileMatchingSpec::skipDirectory(std::string_view name) const {
    return skips(mustMatchDir, mustNotMatchDir, name);
}

}  // namespace vantrel
