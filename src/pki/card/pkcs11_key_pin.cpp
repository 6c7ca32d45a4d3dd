// Trying a PIN on the token of a key, without losing the login that the key signs with.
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
    if (!session_->userLoggedIn) {
        if (session_->loginAs(ck::kUser, pin, log)) return kAccepted;
    } else {
        // A logout would make the token forget the handles of its private objects, this key's among them. Setting
        // the PIN to itself makes the token check it as well.
        const auto* bytes = reinterpret_cast<const ck::Byte*>(pin.data());
        if (session_->kept(session_->functions().C_SetPIN(session_->handle(), bytes, pin.size(), bytes, pin.size()))) {
            session_->userPin = XBurnAfterUsing(pin);
            return kAccepted;
        }
        logCallFailed("C_SetPIN failed.", session_->lastResult(), log);
    }
    if (session_->lastResult() != kPinIncorrect) return kCannotTell;
    log.LogInfo("Incorrect PIN.");
    return kRefused;
}

}  // namespace vantrel
