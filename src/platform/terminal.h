// Asking the user of a command-line program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::os {

enum class Echo { on, off };

/// Writes the prompt to standard output and reads a line, without its end, from standard input. Nothing at the end of
/// the input. Never reads ahead, so the rest is left for a child process.
std::optional<std::string> promptLine(std::string_view prompt, Echo echo);

}  // namespace vantrel::os
