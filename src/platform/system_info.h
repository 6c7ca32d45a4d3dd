// Facts about the process and its user. All texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/// Empty when the system has no name for the user of the process.
const std::string& getUserName();
const std::string& getComputerName();

std::optional<std::string> vnGetEnv(std::string_view name);

/// Empty when it cannot be told.
std::string currentDirectory();
/// The path of the running program; empty when it cannot be told.
std::string getModuleFileName();

/// Where the library keeps the user's data: $XDG_DATA_HOME/vantrel, else ~/.local/share/vantrel. It may not exist yet.
/// Empty when the user has no home.
std::string perUserFolder();

/// The system's text for an errno value.
std::string systemErrorText(int errorNumber);

int currentProcessId();

}  // namespace vantrel
