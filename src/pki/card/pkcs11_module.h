// One PKCS#11 module with at most one session on one of its slots: what the Pkcs11 type drives, and what the
// smart-card loading of certificates uses without it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ref_counted.h"

namespace vantrel {

class Certificate;
class JsonObject;
class LogBase;
class Pkcs11Session;
struct Pkcs11PrivateKey;
class SystemCerts;

/// The standard's user types. Other numbers are taken for the user.
enum class Pkcs11User : int { SecurityOfficer = 0, User = 1, ContextSpecific = 2 };

/// The module's CK_INFO, texts trimmed.
struct Pkcs11Info {
    uint8_t cryptokiMajor = 0;
    uint8_t cryptokiMinor = 0;
    std::string manufacturerId;
    std::string libraryDescription;
    uint8_t libraryMajor = 0;
    uint8_t libraryMinor = 0;
};

/// Modules known not to sign RSA-PSS.
bool signsWithoutPss(const Pkcs11Info& info);

/// Not for use from two threads at once: the owner's lock serialises its calls. The certificates it hands out sign
/// through its session from any thread (see pkcs11_key.h), and keep the session open after this object is gone; the
/// session is logged out and closed when neither remains. Closing the session here, or changing the module, unlinks
/// every certificate handed out from it.
class Pkcs11Module {
public:
    Pkcs11Module();
    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;
    ~Pkcs11Module();

    // The module

    const std::string& sharedLibPath() const { return sharedLibPath_; }
    /// Loads nothing; the next call that needs the module loads it, and if it is another, ends the session.
    void setSharedLibPath(std::string_view path) { sharedLibPath_ = path; }
    /// With fileNameOnly the directory part is dropped and the bare name is looked for in the module folders first
    /// (pkcs11_discovery.h), then by the system's library search. A module of another path is released first, with the
    /// session and the initialised state.
    [[nodiscard]] bool loadModule(bool fileNameOnly, LogBase& log);
    /// The path as given, and then its bare file name.
    [[nodiscard]] bool ensureLoaded(LogBase& log);
    /// C_Initialize, then C_GetInfo. A module that some other part of the process initialised counts as initialised.
    [[nodiscard]] bool initialize(LogBase& log);
    /// Only for the module that SharedLibPath names now.
    bool isInitialized() const;
    const std::optional<Pkcs11Info>& info() const { return info_; }
    /// major × 100 + minor, from the last C_GetInfo.
    int cryptokiVersion() const { return cryptokiVersion_; }
    /// The result of the last module call whose result is kept.
    uint64_t lastResult() const;
    /// Some modules are known not to sign RSA-PSS.
    bool pssNotSupported() const;

    /// The card this module was opened for, as hex; signers log it.
    void setCardAtr(std::string_view atr);
    const std::string& cardAtr() const { return cardAtr_; }
    /// Certificates read from the token are added here too, so that chains can be built through them.
    void setCertSink(Ref<SystemCerts> sink);

    // Sessions and logins

    std::optional<uint64_t> firstSlotWithToken(LogBase& log);
    /// A negative slot ID means the first slot with a token present.
    [[nodiscard]] bool openSession(int64_t slotId, bool readWrite, LogBase& log);
    [[nodiscard]] bool closeSession(LogBase& log);
    bool hasSession() const;
    /// The PIN is plain text, or a JSON object of PINs by role ("user", "so" or "admin", any other name for the
    /// PIN given before each signature). With relogin a role that is logged in logs in again.
    [[nodiscard]] bool login(int userType, std::string_view pin, bool relogin, LogBase& log);
    [[nodiscard]] bool logout(LogBase& log);
    bool userLoggedIn() const;
    [[nodiscard]] bool setPin(std::string_view oldPin, std::string_view newPin, LogBase& log);
    [[nodiscard]] bool initPin(std::string_view pin, LogBase& log);
    /// Needs no session. The label is cut or padded with blanks to 32 bytes.
    [[nodiscard]] bool initToken(uint64_t slotId, std::string_view securityOfficerPin, std::string_view label,
                                 LogBase& log);

    // Reports (pkcs11_report.cpp)

    /// "cryptokiVersion", "manufacturerID", "libraryDescription" and "libraryVersion".
    [[nodiscard]] bool getCryptokiInfo(JsonObject& out, LogBase& log);
    /// "slot[i]" with its token and mechanisms. `out` is not emptied first.
    [[nodiscard]] bool getSlotsInfo(bool onlyWithTokens, JsonObject& out, LogBase& log);
    /// With a module path, the two reports above; without one, scanPkcs11Modules. `out` is emptied first.
    [[nodiscard]] bool discover(bool onlyWithTokens, JsonObject& out, LogBase& log);

    // Certificates (pkcs11_search.cpp)

    /// Reads every certificate on the token, and links those whose private key is found (after a user login) to it.
    [[nodiscard]] bool findAllCerts(LogBase& log);
    /// Reads the token first if that has not been done in this session. The criterion is one of card_cert_criteria.h;
    /// "privateKey" (or none) picks the first certificate that has a key. Null when none answers.
    Ref<Certificate> findCert(std::string_view criterion, std::string_view value, LogBase& log);
    /// From what was read; reads nothing. Null, with an error line, outside the range.
    Ref<Certificate> certAt(size_t index, LogBase& log) const;
    size_t numCerts() const { return certificates_.size(); }

private:
    [[nodiscard]] bool loadFrom(const std::string& text, LogBase& log);
    /// Whether the module loaded is the one that SharedLibPath names.
    bool isCurrent() const;
    [[nodiscard]] bool openOnSlot(uint64_t slotId, bool readWrite, LogBase& log);
    /// Without a session: an error line, and false.
    [[nodiscard]] bool needSession(LogBase& log) const;
    void releaseModule(LogBase& log);
    void clearCertCache();
    // Search steps (pkcs11_search.cpp)
    [[nodiscard]] bool readCertificates(LogBase& log);
    [[nodiscard]] bool cacheRsaPrivateKeys(LogBase& log);
    uint64_t findPrivateKeyHandle(const Certificate& certificate, int& keyType, size_t& signatureSize, LogBase& log);
    void linkCertificates(LogBase& log);

    std::string sharedLibPath_;
    std::string loadedAs_;                    ///< the text that the loaded module was loaded from
    std::shared_ptr<Pkcs11Session> session_;  ///< the module, its session and login state, shared with the keys
    std::optional<Pkcs11Info> info_;
    int cryptokiVersion_ = 0;
    bool initialized_ = false;
    std::string cardAtr_;
    Ref<SystemCerts> certSink_;
    std::vector<Ref<Certificate>> certificates_;
    bool certificatesLoaded_ = false;
    std::vector<Pkcs11PrivateKey> privateKeys_;
    bool privateKeysCached_ = false;
};

}  // namespace vantrel
