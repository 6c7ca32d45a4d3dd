#include "web/spider/robots_rules.h"

#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_split.h"

namespace vantrel {
namespace {

constexpr std::string_view kAnyAgent = "*";

/// The trimmed text after the first ':'.
std::string_view valueOf(std::string_view line) {
    const size_t colon = line.find(':');
    return trimmed(line.substr(colon + 1));
}

}  // namespace

void RobotsRules::parse(std::string_view robotsText) {
    rules_.clear();
    std::string group(kAnyAgent);
    for (std::string_view line : split(trimmed(robotsText), '\n')) {
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (containsSubstringNoCase(line, "user-agent:")) {
            group = valueOf(line);
        } else if (containsSubstringNoCase(line, "disallow:")) {
            std::string prefix = lowerAscii(valueOf(line));
            if (!prefix.empty()) rules_.push_back({group, std::move(prefix)});
        }
    }
}

bool RobotsRules::excludes(std::string_view path, std::string_view userAgent) const {
    const std::string lowerPath = lowerAscii(path);
    for (const Rule& rule : rules_) {
        const bool applies = rule.group == kAnyAgent || equalsIgnoreCase(rule.group, userAgent);
        if (applies && std::string_view(lowerPath).starts_with(rule.prefix)) return true;
    }
    return false;
}

}  // namespace vantrel
