// The loaded module with its session and login state: what a Pkcs11Module and the keys it hands out share.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "core/xstring.h"
#include "pki/card/pkcs11_abi.h"
#include "pki/card/pkcs11_module.h"
#include "platform/shared_module.h"

namespace vantrel {

class JsonObject;
class LogBase;

/// Whether a PIN text holds PINs by role rather than one plain PIN.
bool holdsPinsByRole(std::string_view pin);

/// Every call into the module goes through functions() while lock() is held; the members below say which need it.
/// When the last owner lets go, a session that is still open is closed; the module is never finalised, since other
/// parts of the process may use it too.
class Pkcs11Session {
public:
    Pkcs11Session() = default;
    Pkcs11Session(const Pkcs11Session&) = delete;
    ~Pkcs11Session();

    /// Loads the module and takes its function table; false, with error lines, when either fails.
    [[nodiscard]] bool load(const std::string& path, LogBase& log);
    bool isLoaded() const { return functions_ != nullptr; }
    const std::string& path() const { return path_; }
    const ck::FunctionList& functions() const { return *functions_; }

    std::unique_lock<std::mutex> hold() { return std::unique_lock(lock_); }

    // These need the lock.

    bool isOpen() const { return open_; }
    ck::SessionHandle handle() const { return handle_; }
    /// Counts the sessions opened, so that a key found in one is not used in the next.
    uint64_t opening() const { return openings_; }
    [[nodiscard]] bool openOn(ck::SlotId slot, bool readWrite, LogBase& log);
    [[nodiscard]] bool close(LogBase& log);
    /// A plain PIN for one role; a PIN of "already logged in" counts as a login.
    [[nodiscard]] bool loginAs(ck::Ulong userType, std::string_view pin, LogBase& log);
    enum class PinLogin { Accepted, Refused, NoPinForRole };
    /// A PIN text as every login reads it (pkcs11_session_pins.cpp): text that is not a JSON object is a plain PIN
    /// (a role above the context-specific one is then the user); an object's members that apply to the role are
    /// presented in turn, a member named for no role is kept as the PIN given before each signature, and an object
    /// with no member for the role is refused before anything is sent.
    [[nodiscard]] PinLogin loginWithPinText(ck::Ulong userType, std::string_view text, LogBase& log);
    [[nodiscard]] bool logout(LogBase& log);

    /// Read without the lock too. The PINs of the last logins serve to sign again after the module forgot a login.
    std::atomic<bool> userLoggedIn = false;
    std::atomic<bool> securityOfficerLoggedIn = false;
    XBurnAfterUsing userPin;
    XBurnAfterUsing securityOfficerPin;
    /// Given before each signature.
    XBurnAfterUsing contextPin;
    /// Copied from the module's CK_INFO, for the rules of particular modules.
    std::optional<Pkcs11Info> info;
    std::string cardAtr;

    // These need no lock.

    ck::Rv lastResult() const { return lastResult_; }
    /// Keeps the module's result; true for CKR_OK.
    bool kept(ck::Rv result) {
        lastResult_ = result;
        return result == ck::kOk;
    }

private:
    PinLogin loginWithPins(ck::Ulong userType, const JsonObject& members, LogBase& log);

    SharedModule module_;
    std::string path_;
    const ck::FunctionList* functions_ = nullptr;
    std::mutex lock_;
    bool open_ = false;
    ck::SessionHandle handle_ = 0;
    uint64_t openings_ = 0;
    std::atomic<ck::Rv> lastResult_ = ck::kOk;
};

}  // namespace vantrel
