// The self-extractor runtime: unpacks the payload that follows it in its own file.
#include <array>

#include "archive/sfx/runtime/self_extractor.h"
#include "archive/sfx/runtime/terminal_dialogues.h"
#include "archive/sfx/version_block.h"

namespace vantrel {
namespace {

/// The placeholders in UTF-16LE, each followed by a zero.
consteval auto makeVersionBlock() {
    std::array<char, 512> block{};
    size_t end = 0;
    for (const VersionItem& item : kVersionItems) {
        for (const char character : item.placeholder) {
            block.at(end) = character;
            end += sizeof(char16_t);
        }
        end += sizeof(char16_t);
    }
    return block;
}

// No code reads it, so the compiler and the linker have to be told to keep it.
[[gnu::used, gnu::retain, gnu::section(".vantrel.version")]] constexpr auto kVersionBlock = makeVersionBlock();

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0), argv + argc);
    vantrel::TerminalDialogues dialogues;
    return vantrel::SelfExtractor(dialogues).run(arguments);
}
