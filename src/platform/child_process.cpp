#include "platform/child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel {

std::optional<ChildProcess> ChildProcess::start(const std::string& path, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), path);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t id = 0;
    if (posix_spawn(&id, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    return ChildProcess(id);
}

std::optional<ChildProcess> ChildProcess::startShell(const std::string& command) {
    return start("/bin/sh", {"-c", command});
}

std::optional<int> ChildProcess::wait() {
    constexpr int kSignalBase = 128;
    int status = 0;
    while (waitpid(id_, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    return WIFSIGNALED(status) ? kSignalBase + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace vantrel
