#pragma once

// The name filters of the directory walkers.

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// The rule of directory searches: '*' is any run of characters, '?' is one, and case is ignored. A closing ".*" also
/// matches a name without a dot, so "*.*" matches every name.
bool matchesSearchPattern(std::string_view name, std::string_view pattern);

/// Wildcard patterns that a user gave as one text, separated by ';'. Only '*' is special; ASCII case is ignored.
class PatternList {
public:
    PatternList& operator=(std::string_view text);

    const std::string& text() const { return text_; }
    bool empty() const { return patterns_.empty(); }
    bool matches(std::string_view name) const;

private:
    std::string text_;
    std::vector<std::string> patterns_;
};

/// Which files and directories a walk takes, by their bare names. An empty list filters nothing.
struct FileMatchingSpec {
    PatternList mustMatch;
    PatternList mustNotMatch;
    PatternList mustMatchDir;
    PatternList mustNotMatchDir;

    bool skipFile(std::string_view name) const;
    bool skipDirectory(std::string_view name) const;
};

}  // namespace vantrel
