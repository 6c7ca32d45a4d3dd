#include "crypto/algorithm_name.h"

#include "core/cp1252.h"
#include "core/string_edit.h"

namespace vantrel {

std::string normalizeAlgorithmName(std::string_view name, std::string_view ignored) {
    std::string plain(name);
    std::erase_if(plain, [ignored](char letter) { return ignored.find(letter) != std::string_view::npos; });
    trim2(plain);
    toLowerCase(plain);
    return plain;
}

bool nameMatches(std::string_view name, NameMatch match, std::string_view text) {
    if (match == NameMatch::Equals) return name == text;
    if (match == NameMatch::BeginsWith) return name.starts_with(text);
    return name.find(text) != std::string_view::npos;
}

}  // namespace vantrel
