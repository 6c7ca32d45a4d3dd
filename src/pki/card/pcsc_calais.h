// The smart cards that the machine's settings register, found by ATR: the card's name, its card module and its
// Windows-style providers. A card that is not registered gets the generic identity-device registration.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

struct CardRegistration {
    std::string cardName;
    std::string miniDriver;          ///< the file name of the card module
    std::string cryptoProvider;      ///< a legacy provider name
    std::string keyStorageProvider;  ///< a key storage provider name
    bool found = false;              ///< a registered card matched; otherwise the generic registration is given
};

/// False, with empty fields, when the machine registers no smart cards at all.
[[nodiscard]] bool calaisRegLookup(std::string_view atrHex, CardRegistration& registration, LogBase& log);

}  // namespace vantrel
