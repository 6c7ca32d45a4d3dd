// The runtime's dialogues on the standard streams. The end of the input declines every question.
#pragma once

#include "archive/sfx/runtime/dialogues.h"

namespace vantrel {

class TerminalDialogues final : public Dialogues {
public:
    std::optional<std::string> askFolder(const Question& question, std::string_view offered) override;
    std::optional<std::string> askPassword(const Question& question) override;

    void showHeading(const Heading& heading) override;
    void showPercent(unsigned percent) override;
    void showStatus(std::string_view text) override;
    void showFinished(const Heading& heading) override;
    void showMessage(std::string_view title, std::string_view text) override;

private:
    /// Shows all of the question but its label.
    void introduce(const Question& question);
    void endPercentLine();

    bool inPercentLine_ = false;
};

}  // namespace vantrel
