// Trying a PIN on the card of a key that its card module reaches.
#include "core/log_base.h"
#include "pki/card/minidriver_key.h"

namespace vantrel {

int MinidriverKey::checkCardPin(std::string_view pin, LogBase& log) {
    constexpr int kAccepted = 1;
    constexpr int kRefused = 0;
    constexpr int kCannotTell = -1;
    LogContextExitor context(log, "checkCardModulePin");
    log.LogInfo("Checking the smartcard PIN...");
    if (pin.empty()) return log.LogError("no smart card PIN."), kCannotTell;
    const std::lock_guard lock(card_->cardLock());
    // Presented as a signature presents it: a JSON PIN set role by role, any other text as the user's PIN.
    const int answer = card_->authenticatePinText(pin, log);
    if (answer == pin_result::kAccepted) return kAccepted;
    // A positive answer counts the attempts left; a blocked PIN cannot be tried.
    if (answer < 0) return kCannotTell;
    log.LogInfo("Incorrect PIN.");
    return kRefused;
}

}  // namespace vantrel
