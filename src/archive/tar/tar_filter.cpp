#include "archive/tar/tar_filter.h"

#include "core/string_search.h"

namespace vantrel {

bool TarFilter::isExcludedByMatch(std::string_view path) const {
    const auto matches = [&](std::string_view pattern) {
        const bool isBareName = !containsAnyOf(pattern, "*/\\");
        return vnMatchesWildcard(isBareName ? path.substr(path.rfind('/') + 1) : path, pattern, caseSensitive);
    };
    return (!mustMatch.empty() && !matches(mustMatch)) || (!mustNotMatch.empty() && matches(mustNotMatch));
}

}  // namespace vantrel
