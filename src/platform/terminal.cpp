#include "platform/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace vantrel::os {
namespace {

constexpr size_t kLongestLine = 64 * 1024;

/// Hides what is typed at a terminal until the end of the scope, or until the user interrupts the program.
class HiddenInput {
public:
    HiddenInput() {
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        previousHandler_ = std::signal(SIGINT, restoreAndInterrupt);
        termios hidden = saved_;
        hidden.c_lflag &= ~ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
    HiddenInput(const HiddenInput&) = delete;
    ~HiddenInput() {
        if (previousHandler_ == SIG_ERR) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        std::signal(SIGINT, previousHandler_);
    }

private:
    static void restoreAndInterrupt(int signal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }

    static inline termios saved_;
    void (*previousHandler_)(int) = SIG_ERR;
};

std::optional<std::string> readLine() {
    std::string line;
    while (line.size() < kLongestLine) {
        char character = 0;
        const ssize_t count = read(STDIN_FILENO, &character, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 && line.empty()) break;
        if (count <= 0 || character == '\n') {
            if (line.ends_with('\r')) line.pop_back();
            return line;
        }
        line += character;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> promptLine(std::string_view prompt, Echo echo) {
    std::optional<HiddenInput> hidden;
    if (echo == Echo::off) hidden.emplace();
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    std::fflush(stdout);

    std::optional<std::string> line = readLine();
    const bool lineEndWasShown = line && echo == Echo::on && isatty(STDIN_FILENO);
    if (!lineEndWasShown) std::fputc('\n', stdout);
    std::fflush(stdout);
    return line;
}

}  // namespace vantrel::os
