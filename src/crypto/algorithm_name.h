// Recognising the names that callers type for hashes, MACs and ciphers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

/// The name trimmed, in lower case and without the `ignored` characters.
std::string normalizeAlgorithmName(std::string_view name, std::string_view ignored = "-");

enum class NameMatch { Equals, BeginsWith, Contains };

template <class Id>
struct NameRule {
    NameMatch match;
    std::string_view text;
    Id id;
};

bool nameMatches(std::string_view name, NameMatch match, std::string_view text);

/// The identifier of the first rule that the normalized name meets.
template <class Id>
std::optional<Id> matchName(std::string_view name, std::span<const NameRule<Id>> rules) {
    for (const NameRule<Id>& rule : rules) {
        if (nameMatches(name, rule.match, rule.text)) return rule.id;
    }
    return std::nullopt;
}

}  // namespace vantrel
