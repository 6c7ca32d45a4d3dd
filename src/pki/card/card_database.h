// The smart cards we know by their ATR, and the PKCS#11 modules that drive them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class LogBase;

struct CardDriverInfo {
    std::string cardName;  ///< as stored; some names end with a blank
    bool readOnly = false;
    /// In the order to try. Each is the path where the module file was found in a module folder (see
    /// pkcs11_discovery.h), or else its bare file name.
    std::vector<std::string> modulePaths;
};

/// The ATR as hex, in any case, with blanks or line ends around it. Nothing for a card that is not known, without a
/// line in the log; an error line when the card's driver record is missing.
std::optional<CardDriverInfo> cardDataLookupAtr(std::string_view atrHex, LogBase& log);

}  // namespace vantrel
