#include "archive/sfx/runtime/terminal_dialogues.h"

#include <cstdio>
#include <utility>

#include "platform/terminal.h"

namespace vantrel {
namespace {

void print(std::string_view text, std::FILE* stream = stdout) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

std::optional<std::string> TerminalDialogues::askFolder(const Question& question, std::string_view offered) {
    introduce(question);
    const std::string offer = offered.empty() ? " " : " [" + std::string(offered) + "] ";
    const std::optional<std::string> answer = os::promptLine(question.label + offer, os::Echo::on);
    return answer == "" ? std::string(offered) : answer;
}

std::optional<std::string> TerminalDialogues::askPassword(const Question& question) {
    introduce(question);
    return os::promptLine(question.label + " ", os::Echo::off);
}

void TerminalDialogues::introduce(const Question& question) {
    showHeading(question.heading);
    showStatus("(Enter: " + question.acceptText + ", Ctrl-D: " + question.declineText + ")");
}

void TerminalDialogues::showHeading(const Heading& heading) {
    showStatus(heading.title);
    showStatus(heading.caption);
}

void TerminalDialogues::showPercent(unsigned percent) {
    print("\r" + std::to_string(percent) + "%");
    inPercentLine_ = true;
    if (percent == 100) endPercentLine();
}

void TerminalDialogues::showStatus(std::string_view text) {
    endPercentLine();
    print(std::string(text) + "\n");
}

void TerminalDialogues::showFinished(const Heading& heading) {
    showStatus(heading.title == heading.caption ? heading.title : heading.title + " " + heading.caption);
}

void TerminalDialogues::showMessage(std::string_view title, std::string_view text) {
    endPercentLine();
    print(std::string(title) + ": " + std::string(text) + "\n", stderr);
}

void TerminalDialogues::endPercentLine() {
    if (std::exchange(inPercentLine_, false)) print("\n");
}

}  // namespace vantrel
