/*
 * Helpers for structured SSH fields: name lookup without regard to case, the bar-delimited
 * password pair, and the terminal modes of a "pty-req". Mode names are turned into opcodes by
 * their position in a table, which serves both the name check and the encoder.
 */
#include "net/ssh/ssh_fields.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/string_search.h"
#include "core/string_split.h"

namespace vantrel {
namespace {

constexpr uint8_t kEndOfModes = 0;

// Modes with consecutive opcodes.
struct ModeRun {
    uint8_t firstOpcode;
    std::string_view names;
};

// A name's opcode is the run's first opcode plus its position, so inserting or removing a name
// shifts those after it. ECHO is fourth in the run from 50 and gets 53.
constexpr ModeRun kModeRuns[] = {
    {1, "VINTR VQUIT VERASE VKILL VEOF VEOL VEOL2 VSTART VSTOP VSUSP VDSUSP VREPRINT VWERASE VLNEXT"},
    {15, "VFLUSH VSWTCH VSTATUS VDISCARD"},
    {30, "IGNPAR PARMRK INPCK ISTRIP INLCR IGNCR ICRNL IUCLC IXON IXANY IXOFF IMAXBEL"},
    {50, "ISIG ICANON XCASE ECHO ECHOE ECHOK ECHONL NOFLSH TOSTOP IEXTEN ECHOCTL ECHOKE PENDIN"},
    {70, "OPOST OLCUC ONLCR OCRNL ONOCR ONLRET"},
    {90, "CS7 CS8 PARENB PARODD"},
    {128, "TTY_OP_ISPEED TTY_OP_OSPEED"},
};

std::optional<uint8_t> opcodeOf(std::string_view name) {
    for (const ModeRun& run : kModeRuns) {
        uint8_t opcode = run.firstOpcode;
        for (const std::string_view known : split(run.names, ' ')) {
            if (equalsIgnoreCase(name, known)) return opcode;
            ++opcode;
        }
    }
    return std::nullopt;
}

}  // namespace

bool nameListContains(std::string_view name, std::span<const std::string_view> names) {
    return std::ranges::any_of(names, [&](std::string_view listed) { return equalsIgnoreCase(name, listed); });
}

// For "|ab|cd|" the outer bars are cut off and "ab|cd" is split at the one left. The parts are
// views, so `text` must outlive them.
std::optional<std::pair<std::string_view, std::string_view>> splitPipePair(std::string_view text) {
    const bool isPair =
        text.size() > 4 && text.starts_with('|') && text.ends_with('|') && countCharOccurances(text, '|') == 3;
    return isPair ? splitAtChar(text.substr(1, text.size() - 2), '|') : std::nullopt;
}

bool isTtyModeName(std::string_view name) {
    return opcodeOf(name).has_value();
}

// Each known mode takes five bytes: ECHO with value 1 becomes 53, 0, 0, 0, 1. An empty list still
// gives the end byte.
DataBuffer encodeTtyModes(std::span<const TtyMode> modes) {
    DataBuffer out;
    for (const TtyMode& mode : modes) {
        if (const auto opcode = opcodeOf(mode.name)) {
            out.appendChar(*opcode);
            out.appendUint32_be(mode.value);
        }
    }
    out.appendChar(kEndOfModes);
    return out;
}

}  // namespace vantrel
