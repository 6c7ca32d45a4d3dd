/*
 * Drives one PKCS#11 module: loads the library, initialises it, opens and closes a session on a
 * slot, logs in and out, and sets PINs and token labels. The loaded functions, the login state and
 * the last result sit in a Pkcs11Session shared with the keys, while the path text, the module
 * info and the certificate and key caches stay here. Methods that call the module first make sure
 * that the right one is loaded, then take the session's lock with hold(), and pass results through
 * kept() for lastResult(). That order matters, because loading may put another session object in
 * place of the old one.
 */
#include "pki/card/pkcs11_module.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "pki/card/pkcs11_discovery.h"
#include "pki/card/pkcs11_names.h"
#include "pki/card/pkcs11_search_types.h"
#include "pki/card/pkcs11_session.h"
#include "pki/x509/certificate.h"
#include "pki/x509/system_certs.h"

namespace vantrel {
namespace {

// Bounds the count that the module reports before a vector of that size is allocated.
constexpr size_t kMaxSlots = 1000;

// Cuts at the last separator of either kind: "/opt/lib/a.so" gives "a.so", and a name without one
// comes back whole. A path that ends in a separator gives an empty name, which loadModule rejects.
std::string_view fileNamePart(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The standard's text fields have a fixed width, padded with blanks and without a terminating
// null, so the size has to come from the caller.
std::string trimmedText(const ck::Byte* bytes, size_t size) {
    return std::string(trimmed(std::string_view(reinterpret_cast<const char*>(bytes), size)));
}

}  // namespace

// The session object exists before any module is loaded and is only ever replaced, so the methods
// use session_ without a null check.
Pkcs11Module::Pkcs11Module() : session_(std::make_shared<Pkcs11Session>()) {}

// Defined here because the header only declares Pkcs11PrivateKey and Certificate, and destroying
// the vectors needs the full types.
Pkcs11Module::~Pkcs11Module() = default;

uint64_t Pkcs11Module::lastResult() const {
    return session_->lastResult();
}

// The manufacturer must match whole, which works only because the blanks were trimmed; the
// description need only begin with the text, so whatever follows it does not matter.
bool signsWithoutPss(const Pkcs11Info& info) {
    return info.manufacturerId == "bit4id srl" || info.libraryDescription.starts_with("AKD eID Middleware");
}

// False also means not known: info_ is empty until C_GetInfo has succeeded, and again after
// releaseModule.
bool Pkcs11Module::pssNotSupported() const {
    return info_ && signsWithoutPss(*info_);
}

void Pkcs11Module::setCertSink(Ref<SystemCerts> sink) {
    certSink_ = std::move(sink);
}

void Pkcs11Module::setCardAtr(std::string_view atr) {
    // Kept here as well as in the session, since releaseModule has to hand it on to the next
    // session object.
    cardAtr_ = atr;
    const auto held = session_->hold();
    session_->cardAtr = atr;
}

bool Pkcs11Module::loadModule(bool fileNameOnly, LogBase& log) {
    LogContextExitor context(log, "loadPkcs11Dll");
    std::string text = sharedLibPath_;
    if (fileNameOnly) {
        text = fileNamePart(sharedLibPath_);
        if (text != sharedLibPath_) log.LogData("filename", text);
    }
    // Compares the texts asked for, not the files: after a load by full path, a call with
    // fileNameOnly has a different text and releases the module with its session.
    if (session_->isLoaded() && loadedAs_ == text) return true;
    if (session_->isLoaded()) releaseModule(log);
    if (text.empty()) return log.fail("The SharedLibPath property is not yet set.");
    return loadFrom(text, log);
}

// A bare file name is looked for where modules are installed before the system's library search, which does not
// reach the pkcs11 folders.
bool Pkcs11Module::loadFrom(const std::string& text, LogBase& log) {
    std::string path = text;
    if (!containsChar(text, '/')) {
        // When nothing is found the bare name stays as it is, and the system's library search gets
        // its turn.
        if (std::string found = locatePkcs11Module(text); !found.empty()) path = std::move(found);
    }
    if (path != text) log.LogData("modulePath", path);
    if (!session_->load(path, log)) return false;
    // Remembers the text asked for and not the path found, because loadModule and isCurrent
    // compare it with SharedLibPath.
    loadedAs_ = text;
    return true;
}

// Another module: whatever was reached through the old one is gone.
void Pkcs11Module::releaseModule(LogBase& log) {
    {
        // The inner block gives up the lock before session_ is replaced below; otherwise the old
        // session could be destroyed while its own lock is still held.
        const auto held = session_->hold();
        if (session_->isOpen()) (void)session_->close(log);
    }
    clearCertCache();
    privateKeys_.clear();
    privateKeysCached_ = false;
    // A new object instead of a reset one: keys still holding the old session keep it alive and
    // never reach the new module with their old handles.
    session_ = std::make_shared<Pkcs11Session>();
    session_->cardAtr = cardAtr_;
    loadedAs_.clear();
    initialized_ = false;
    info_.reset();
}

bool Pkcs11Module::isCurrent() const {
    // Both forms count, because ensureLoaded may have had to fall back to the bare file name.
    return session_->isLoaded() && (loadedAs_ == sharedLibPath_ || loadedAs_ == fileNamePart(sharedLibPath_));
}

bool Pkcs11Module::isInitialized() const {
    return initialized_ && isCurrent();
}

bool Pkcs11Module::ensureLoaded(LogBase& log) {
    // Stops at the first that succeeds, so the bare name is tried only after the full path failed.
    // If SharedLibPath has changed, this releases the old module and ends its session.
    return isCurrent() || loadModule(false, log) || loadModule(true, log);
}

bool Pkcs11Module::initialize(LogBase& log) {
    LogContextExitor context(log, "pkcs11_initialize");
    if (!ensureLoaded(log)) return false;
    const auto held = session_->hold();
    const ck::FunctionList& calls = session_->functions();
    // The module is to use the system's locks: our callers may sign from several threads.
    ck::InitializeArgs args{};
    args.flags = ck::kOsLockingOk;
    const ck::Rv result = calls.C_Initialize(&args);
    // Recorded without a look at the answer, since "already initialised" is not a plain success
    // yet is accepted below.
    session_->kept(result);
    if (result != ck::kOk && result != ck::kCryptokiAlreadyInitialized) {
        logCallFailed("C_Initialize failed.", result, log);
        initialized_ = false;
        return log.fail("Failed.");
    }
    ck::Info info{};
    if (!session_->kept(calls.C_GetInfo(&info))) {
        logCallFailed("C_GetInfo failed.", session_->lastResult(), log);
        initialized_ = false;
        return log.fail("Failed.");
    }
    info_ = Pkcs11Info{info.cryptokiVersion.major,
                       info.cryptokiVersion.minor,
                       trimmedText(info.manufacturerId, sizeof info.manufacturerId),
                       trimmedText(info.libraryDescription, sizeof info.libraryDescription),
                       info.libraryVersion.major,
                       info.libraryVersion.minor};
    session_->info = info_;
    log.LogDataLong("cryptoki_version_major", info.cryptokiVersion.major);
    log.LogDataLong("cryptoki_version_minor", info.cryptokiVersion.minor);
    log.LogData("manufactureID", info_->manufacturerId);
    log.LogData("libraryDescrip", info_->libraryDescription);
    log.LogDataLong("library_version_major", info.libraryVersion.major);
    log.LogDataLong("library_version_minor", info.libraryVersion.minor);
    // Major 3 with minor 5 gives 3 × 100 + 5 = 305.
    cryptokiVersion_ = info.cryptokiVersion.major * 100 + info.cryptokiVersion.minor;
    log.LogDataLong("cryptoki_version", cryptokiVersion_);
    log.LogInfo("Success.");
    initialized_ = true;
    return true;
}

// Sessions

bool Pkcs11Module::hasSession() const {
    return session_->isOpen();
}

bool Pkcs11Module::needSession(LogBase& log) const {
    if (session_->isOpen()) return true;
    return log.fail("No PKCS11 session is open.");
}

std::optional<uint64_t> Pkcs11Module::firstSlotWithToken(LogBase& log) {
    LogContextExitor context(log, "getFirstSlotIdWithTokenPresent");
    if (!ensureLoaded(log)) return std::nullopt;
    const auto held = session_->hold();
    const ck::FunctionList& calls = session_->functions();
    ck::Ulong count = 0;
    // Without a buffer the call only reports how many slots have a token; the second call fetches
    // their IDs.
    if (!session_->kept(calls.C_GetSlotList(ck::kTrue, nullptr, &count))) {
        logCallFailed("C_GetSlotList failed.", session_->lastResult(), log);
        return std::nullopt;
    }
    log.LogDataLong("slotCount", count);
    if (count == 0 || count > kMaxSlots) return log.fail("Unexpected slot count.");
    std::vector<ck::SlotId> slots(count);
    if (!session_->kept(calls.C_GetSlotList(ck::kTrue, slots.data(), &count))) {
        logCallFailed("C_GetSlotList failed (2)", session_->lastResult(), log);
        return std::nullopt;
    }
    // The count went in as the capacity and comes back as the number written. A token pulled out
    // between the two calls can leave it at zero, and slots[0] would then be just the vector's
    // initial 0, which looks like a real slot ID.
    if (count == 0 || count > slots.size()) return log.fail("Unexpected slot count.");
    log.LogDataLong("slotId", slots[0]);
    return slots[0];
}

bool Pkcs11Module::openSession(int64_t slotId, bool readWrite, LogBase& log) {
    LogContextExitor context(log, "openSession");
    // Slot 0 is a valid ID and is used as given; only a negative number starts the search.
    if (slotId >= 0) return openOnSlot(static_cast<uint64_t>(slotId), readWrite, log);
    const std::optional<uint64_t> first = firstSlotWithToken(log);
    if (!first) return log.fail("Failed to get the first slot ID");
    return openOnSlot(*first, readWrite, log);
}

bool Pkcs11Module::openOnSlot(uint64_t slotId, bool readWrite, LogBase& log) {
    LogContextExitor context(log, "openPkcs11Session");
    // Comes before the caches are dropped and the module is checked, so a refused second opening
    // leaves the current session and its keys untouched.
    if (session_->isOpen()) return log.fail("PKCS11 session is already open.");
    privateKeys_.clear();
    privateKeysCached_ = false;
    log.LogDataLong("slotId", slotId);
    log.LogDataBool("readWrite", readWrite);
    if (!ensureLoaded(log)) return false;
    const auto held = session_->hold();
    return session_->openOn(slotId, readWrite, log);
}

bool Pkcs11Module::closeSession(LogBase& log) {
    LogContextExitor context(log, "closePkcs11Session");
    // The caches go first, even if the checks below then fail, so no certificate stays linked to a
    // session that is about to end.
    privateKeys_.clear();
    privateKeysCached_ = false;
    clearCertCache();
    if (!needSession(log) || !ensureLoaded(log)) return false;
    const auto held = session_->hold();
    return session_->close(log);
}

// Certificates handed out no longer sign through this session; those the caller still holds keep their fields.
void Pkcs11Module::clearCertCache() {
    for (const Ref<Certificate>& certificate : certificates_) {
        // Emptying the list would not be enough: callers hold references to the same objects,
        // whose keys would go on using the session.
        if (certificate->privateKey()) certificate->setPrivateKey(_vnPublicKey{});
    }
    certificates_.clear();
    certificatesLoaded_ = false;
}

// Logins

bool Pkcs11Module::userLoggedIn() const {
    return session_->userLoggedIn;
}

bool Pkcs11Module::login(int userType, std::string_view pin, bool relogin, LogBase& log) {
    LogContextExitor context(log, "pkcs11Login");
    if (userType < 0) userType = static_cast<int>(ck::kUser);
    if (!needSession(log)) return false;
    // Only the user and the security officer are checked here; a context-specific login may be
    // repeated, as it belongs to a single operation.
    if (!relogin && userType == static_cast<int>(ck::kUser) && session_->userLoggedIn) {
        return log.fail("User already logged in.  Must first logout.");
    }
    if (!relogin && userType == static_cast<int>(ck::kSecurityOfficer) && session_->securityOfficerLoggedIn) {
        return log.fail("Security officer already logged in.  Must first logout.");
    }
    if (!ensureLoaded(log)) return false;
    const auto held = session_->hold();
    const bool plain = !holdsPinsByRole(pin);
    // A refused PIN and a PIN object without an entry for the role both end in false here.
    if (session_->loginWithPinText(static_cast<ck::Ulong>(userType), pin, log) != Pkcs11Session::PinLogin::Accepted)
        return false;
    if (plain) log.LogInfo("Success.");
    return true;
}

bool Pkcs11Module::logout(LogBase& log) {
    LogContextExitor context(log, "pkcs11Logout");
    if (!needSession(log)) return false;
    // Either role is enough, as one logout serves both.
    if (!session_->userLoggedIn && !session_->securityOfficerLoggedIn) return log.fail("Not logged in.");
    if (!ensureLoaded(log)) return false;
    const auto held = session_->hold();
    return session_->logout(log);
}

bool Pkcs11Module::setPin(std::string_view oldPin, std::string_view newPin, LogBase& log) {
    LogContextExitor context(log, "pkcs11SetPin");
    if (!needSession(log) || !ensureLoaded(log)) return false;
    const auto held = session_->hold();
    const auto* oldBytes = reinterpret_cast<const ck::Byte*>(oldPin.data());
    const auto* newBytes = reinterpret_cast<const ck::Byte*>(newPin.data());
    if (!session_->kept(
            session_->functions().C_SetPIN(session_->handle(), oldBytes, oldPin.size(), newBytes, newPin.size()))) {
        logCallFailed("C_SetPIN failed.", session_->lastResult(), log);
        return false;
    }
    // The stored PIN serves to log in again when the module has forgotten the login, so it must
    // follow the change, or a key would present the old one. Under a security officer's login the
    // PIN changed is the officer's and must not be stored as the user's.
    if (session_->userLoggedIn) session_->userPin = XBurnAfterUsing(newPin);
    log.LogInfo("Success.");
    return true;
}

bool Pkcs11Module::initPin(std::string_view pin, LogBase& log) {
    LogContextExitor context(log, "pkcs11InitPin");
    if (!needSession(log) || !ensureLoaded(log)) return false;
    const auto held = session_->hold();
    const auto* bytes = reinterpret_cast<const ck::Byte*>(pin.data());
    // The standard allows this only in a read-write session with the security officer logged in.
    // That is not checked beforehand; the module's refusal is logged as the failure.
    if (!session_->kept(session_->functions().C_InitPIN(session_->handle(), bytes, pin.size()))) {
        logCallFailed("C_InitPIN failed.", session_->lastResult(), log);
        return false;
    }
    log.LogInfo("Success.");
    return true;
}

bool Pkcs11Module::initToken(uint64_t slotId, std::string_view securityOfficerPin, std::string_view label,
                             LogBase& log) {
    LogContextExitor context(log, "pkcs11InitToken");
    if (!ensureLoaded(log)) return false;
    // The standard's label is exactly 32 bytes, blank-padded and without a terminator: "Card" gets
    // 28 blanks, and a label of 40 bytes loses its last 8.
    std::string padded(label.substr(0, 32));
    padded.resize(32, ' ');
    const auto held = session_->hold();
    const auto* pin = reinterpret_cast<const ck::Byte*>(securityOfficerPin.data());
    // By the standard a token with an open session cannot be initialised, so such a call ends in
    // the failure branch.
    if (!session_->kept(session_->functions().C_InitToken(slotId, pin, securityOfficerPin.size(),
                                                          reinterpret_cast<const ck::Byte*>(padded.data())))) {
        logCallFailed("C_InitToken failed.", session_->lastResult(), log);
        return false;
    }
    log.LogInfo("Success.");
    return true;
}

}  // namespace vantrel
