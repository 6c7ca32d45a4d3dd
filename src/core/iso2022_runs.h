// The two-byte runs of ISO-2022-JP text (RFC 1468), whose bytes look like ASCII punctuation. A writer of headers takes
// them out before it quotes and encodes, and puts them back afterwards.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr std::string_view kIso2022RunStart = "\x1B$B";
inline constexpr std::string_view kIso2022RunEnd = "\x1B(B";

/// Returns the complete runs, with their escape sequences, and leaves a numbered placeholder for each.
std::vector<std::string> cutOutIso2022Runs(std::string& text);
void restoreIso2022Runs(std::string& text, std::span<const std::string> runs);

}  // namespace vantrel
