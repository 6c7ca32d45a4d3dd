// All that the runtime shows to its user or asks of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class Dialogues {
public:
    struct Heading {
        std::string title;
        std::string caption;
    };

    struct Question {
        Heading heading;
        std::string label;
        std::string acceptText;
        std::string declineText;
    };

    virtual ~Dialogues() = default;

    /// These two give nothing when the user declines.
    virtual std::optional<std::string> askFolder(const Question& question, std::string_view offered) = 0;
    virtual std::optional<std::string> askPassword(const Question& question) = 0;

    virtual void showHeading(const Heading& heading) = 0;
    virtual void showPercent(unsigned percent) = 0;
    virtual void showStatus(std::string_view text) = 0;
    virtual void showFinished(const Heading& heading) = 0;
    virtual void showMessage(std::string_view title, std::string_view text) = 0;
};

}  // namespace vantrel
