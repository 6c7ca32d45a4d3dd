// The runtime's options, and the rules for the texts that name folders and arguments.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vantrel {

class DiagnosticLog;
class SfxConfig;

/// Applies the options to the settings, opens the log, and returns the password that was given. Anything that is no
/// known option is passed over.
std::string parseCommandLine(std::span<const std::string> arguments, SfxConfig& config, DiagnosticLog& log);

/// Replaces each %NAME% by the environment variable's value, or by nothing.
std::string expandEnvironment(std::string_view text);

/// Splits at the blanks outside double quotes, and drops the quotes.
std::vector<std::string> splitArguments(std::string_view text);

/// With one '/' for every run of slashes and backslashes.
std::string withPlainSeparators(std::string_view path);

}  // namespace vantrel
