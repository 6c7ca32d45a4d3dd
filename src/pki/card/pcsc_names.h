// The words of the SCard type and the reader service's values they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pcsc_library.h"

namespace vantrel {
class LogBase;
}

namespace vantrel::pcsc {

[[nodiscard]] bool functionPresent(bool present, std::string_view name, LogBase& log);
/// Logs that the library lacks the function, and fails, when it is null.
template <class Function>
[[nodiscard]] bool functionFound(Function* function, std::string_view name, LogBase& log) {
    return functionPresent(function != nullptr, name, log);
}

Word scopeOf(std::string_view trimmedLowerScope);
/// For Connect: the whole text, case ignored. For Reconnect the caller lower-cases and trims first.
Word shareModeOf(std::string_view shareMode);
/// For Connect the three words ignore case; Reconnect's lower-cased text gives the same.
Word preferredProtocolsOf(std::string_view protocol);
Word dispositionOf(std::string_view disposition);
/// For Reconnect: the first of reset, unpower and eject that the lower-cased text contains.
Word initializationOf(std::string_view action);
Word sendProtocolOf(std::string_view protocol);
std::string_view protocolName(Word protocol);
/// A status read's card state, a bit mask here.
std::string cardStateName(Word state, Word protocol);
/// The first attribute whose name the text contains, case ignored.
std::optional<Word> attributeIdOf(std::string_view name);

}  // namespace vantrel::pcsc
