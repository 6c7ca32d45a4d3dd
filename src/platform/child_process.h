// Starting other programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

namespace os {
/// Leads to the file of the running program, even after that was renamed or deleted.
inline constexpr std::string_view kOwnExecutable = "/proc/self/exe";
}  // namespace os

/// A program that shares this process's environment, current directory and standard streams. It goes on running when
/// the object ends.
class ChildProcess {
public:
    /// No shell and no search path is involved. Nothing when the program cannot be run.
    static std::optional<ChildProcess> start(const std::string& path, std::vector<std::string> arguments);
    static std::optional<ChildProcess> startShell(const std::string& command);

    /// The exit code, or 128 plus the number of the signal that ended the program.
    std::optional<int> wait();

private:
    explicit ChildProcess(int id) : id_(id) {}

    int id_;
};

}  // namespace vantrel
