#include "archive/sfx/runtime/command_line.h"

#include <algorithm>

#include "archive/sfx/runtime/diagnostic_log.h"
#include "archive/sfx/sfx_config.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "platform/system_info.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

constexpr std::pair<std::string_view, std::string_view> kSwitches[] = {
    {"-cleanup", "Cleanup"}, {"-verbose", "Verbose"}, {"-debug", "Debug"}};
constexpr std::string_view kOptionsWithValue[] = {"-unzipDir", "-pwd", "-ap", "-log"};

bool isOption(std::string_view argument, std::string_view option) {
    return equalsIgnoreCase(trimmed(argument), option);
}

std::string withoutQuotes(std::string_view value) {
    std::string result(trimmed(value));
    std::erase_if(result, [](char character) { return character == '"' || character == '\''; });
    return result;
}

/// Only a double quote with a backslash before it stays.
std::string withEscapedQuotesOnly(std::string_view value) {
    std::string result;
    for (size_t index = 0; index < value.size(); ++index) {
        if (value.substr(index).starts_with("\\\"")) {
            result += value[++index];
        } else if (value[index] != '"') {
            result += value[index];
        }
    }
    return result;
}

std::string describeWithoutPasswords(std::span<const std::string> arguments) {
    std::string text;
    for (size_t index = 0; index < arguments.size(); ++index) {
        if (index > 0 && isOption(arguments[index - 1], "-pwd")) continue;
        text += (index > 0 ? " " : "") + arguments[index];
    }
    return text;
}

}  // namespace

std::string parseCommandLine(std::span<const std::string> arguments, SfxConfig& config, DiagnosticLog& log) {
    std::string password;
    std::string notes;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const auto isGiven = [&argument = arguments[index]](std::string_view name) { return isOption(argument, name); };
        for (const auto& [name, key] : kSwitches) {
            if (isGiven(name)) config.setBool(key, true);
        }
        const auto* option = std::ranges::find_if(kOptionsWithValue, isGiven);
        if (option == std::end(kOptionsWithValue)) continue;
        if (++index == arguments.size()) {
            if (*option != "-log") notes += "Missing argument for " + std::string(*option) + "\n";
            break;
        }

        const std::string& value = arguments[index];
        if (*option == "-unzipDir") {
            notes += "-unzipDir " + value + "\nquoted-printable: ";
            encodeQuotedPrintable(asBytes(value), notes);
            notes += "\n";
            config.setText("DefaultDir", withoutQuotes(value));
            config.setText("UnzipDir", withoutQuotes(value));
        } else if (*option == "-pwd") {
            password = withoutQuotes(value);
        } else if (*option == "-ap") {
            notes += "-ap " + value + "\n";
            config.setText("SetupExeArgs", expandEnvironment(withEscapedQuotesOnly(trimmed(value))));
        } else {
            log.open(trimmed(value));
            log.line("command line: " + describeWithoutPasswords(arguments));
        }
    }
    log.write(notes);
    return password;
}

std::string expandEnvironment(std::string_view text) {
    std::string result;
    while (true) {
        const size_t open = text.find('%');
        const size_t close = open == text.npos ? open : text.find('%', open + 1);
        if (close == text.npos) return result.append(text);
        result += text.substr(0, open);
        result += vnGetEnv(text.substr(open + 1, close - open - 1)).value_or("");
        text.remove_prefix(close + 1);
    }
}

std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    bool inArgument = false;
    bool inQuotes = false;
    for (const char character : text) {
        if (isSpaceOrTab(character) && !inQuotes) {
            inArgument = false;
            continue;
        }
        if (!std::exchange(inArgument, true)) arguments.emplace_back();
        if (character == '"') {
            inQuotes = !inQuotes;
        } else {
            arguments.back() += character;
        }
    }
    return arguments;
}

std::string withPlainSeparators(std::string_view path) {
    std::string result;
    for (const char character : path) {
        if (character != '/' && character != '\\') {
            result += character;
        } else if (!result.ends_with('/')) {
            result += '/';
        }
    }
    return result;
}

}  // namespace vantrel
