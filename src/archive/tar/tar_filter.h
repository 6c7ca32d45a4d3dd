// Which paths go into an archive or come out of one.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/// An empty pattern filters nothing, and one that is a bare name also matches a path's last component.
struct TarFilter {
    std::string mustMatch;
    std::string mustNotMatch;
    bool caseSensitive = false;

    bool isExcludedByMatch(std::string_view path) const;
};

}  // namespace vantrel
