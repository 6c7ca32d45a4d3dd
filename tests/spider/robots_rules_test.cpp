#include "web/spider/robots_rules.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct Case {
    const char* robots;
    const char* path;
    const char* agent;
    bool excluded;
};

constexpr Case kCases[] = {
    {"User-agent: *\nDisallow: /Private", "/private/x", "Bot", true},
    {"User-agent: *\nDisallow: /Private", "/public", "Bot", false},
    {"User-agent: Other\nDisallow: /", "/a", "Bot", false},
    {"User-agent: other\nDisallow: /", "/a", "OTHER", true},
    // Of two user-agent lines in a row, the second names the group.
    {"User-agent: Bot\nUser-agent: Other\nDisallow: /a", "/a", "Bot", false},
    {"User-agent: Bot\nUser-agent: *\nDisallow: /a", "/a", "Bot", true},
    // Rules before any user-agent line are the group "*"'s.
    {"Disallow: /a", "/a/b", "Bot", true},
    {"User-agent: *\nDisallow:\nAllow: /a", "/a", "Bot", false},
    {"User-agent: *\r\nDisallow: /a # comment\r\n", "/a", "Bot", true},
    {"# User-agent: Bot\nUser-agent: *\nDisallow: /a*b", "/axb", "Bot", false},
    {"  \n\n", "/", "Bot", false},
};

TEST(RobotsRulesTest, DisallowLinesArePrefixesForTheirGroup) {
    for (const Case& each : kCases) {
        RobotsRules rules;
        rules.parse(each.robots);
        EXPECT_EQ(rules.excludes(each.path, each.agent), each.excluded) << each.robots << " for " << each.path;
    }
}

}  // namespace
}  // namespace vantrel
