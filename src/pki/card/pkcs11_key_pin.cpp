// Trying a PIN on the token of a key, without touching the login that the key signs with.
#include "core/log_base.h"
#include "pki/card/pkcs11_key.h"
#include "pki/card/pkcs11_names.h"
#include "pki/card/pkcs11_session.h"

namespace vantrel {
namespace {

constexpr ck::Rv kPinIncorrect = 0xA0;
constexpr int kAccepted = 1;
constexpr int kRefused = 0;
constexpr int kCannotTell = -1;

}  // namespace

int Pkcs11Key::checkCardPin(std::string_view pin, LogBase& log) {
    LogContextExitor context(log, "checkPkcs11Pin");
    log.LogInfo("Checking the smartcard PIN...");
    if (pin.empty()) return log.LogError("no smart card PIN."), kCannotTell;
    const auto held = session_->hold();
    if (!session_->isOpen() || session_->opening() != opening_)
        return log.LogError("The session of the key has been closed."), kCannotTell;
    // The token checks a PIN only at a login, and a second login is refused unseen: checking would mean ending
    // the login, and with it the handles of the token's private objects, this key's among them.
    if (session_->userLoggedIn) {
        log.LogInfo("The token is logged in already: the PIN is not presented again.");
        return kCannotTell;
    }
    switch (session_->loginWithPinText(ck::kUser, pin, log)) {
        case Pkcs11Session::PinLogin::Accepted:
            // Logged in through another session of the token: the module did not look at this PIN.
            return session_->lastResult() == ck::kUserAlreadyLoggedIn ? kCannotTell : kAccepted;
        case Pkcs11Session::PinLogin::NoPinForRole: return kCannotTell;
        case Pkcs11Session::PinLogin::Refused: break;
    }
    if (session_->lastResult() != kPinIncorrect) return kCannotTell;
    log.LogInfo("Incorrect PIN.");
    return kRefused;
}

}  // namespace vantrel
