// The Disallow rules of a robots.txt file, read once and then asked about each link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/// Rules are plain prefixes of the path, compared in lower case; Allow, Crawl-delay and the like are passed over.
class RobotsRules {
public:
    /// Replaces the rules with those of the text.
    void parse(std::string_view robotsText);
    void clear() { rules_.clear(); }

    /// Whether a rule of the group "*", or of the group named for the user agent (in any case), forbids the path.
    bool excludes(std::string_view path, std::string_view userAgent) const;

private:
    struct Rule {
        std::string group;
        std::string prefix;  ///< in lower case, never empty
    };

    std::vector<Rule> rules_;
};

}  // namespace vantrel
