// Finds a certificate with a usable key on whatever smart card or token is present, trying the ways to reach cards in
// a fixed order: the card module of each card, the PKCS#11 modules that the card database names for it, the PKCS#11
// modules that the system's configuration names, and last the operating system's card providers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ref_counted.h"
#include "core/xstring.h"

namespace vantrel {

class Certificate;
class CertificateStore;
class LogBase;
class Minidriver;
class Pkcs11Module;

struct SmartcardSearch {
    XBurnAfterUsing pin;
    bool noMinidriver = false;  ///< no card module is tried
    bool noPkcs11 = false;      ///< no PKCS#11 module is tried
};

/// What holds the key of a certificate found on a card: a PKCS#11 module with its logged-in session, or the card
/// module's context. Either stays open as long as this is kept.
struct SmartcardCert {
    Ref<Certificate> certificate;
    std::shared_ptr<Pkcs11Module> pkcs11;
    Ref<Minidriver> minidriver;
    std::string cardAtr;  ///< hexadecimal
};

/// The argument is a provider name, a certificate specification ("cn=", "serial=" or "policyoid=" and a value), or
/// empty for the first certificate with a key.
std::optional<SmartcardCert> loadFromSmartcard(std::string_view argument, const SmartcardSearch& search, LogBase& log);

/// The certificates of the first token that a PKCS#11 module reaches, in a store of their own. Without a PIN those
/// certificates have no keys.
struct SmartcardStore {
    std::unique_ptr<CertificateStore> store;
    std::shared_ptr<Pkcs11Module> pkcs11;  ///< its certificates carry the keys
};

/// Tries the module that the provider name stands for, those that the card database names for the cards in the
/// readers, and those of the system's configuration (smartcard_store.cpp).
std::optional<SmartcardStore> openPkcs11CardStore(std::string_view preferredProvider, std::string_view pin,
                                                  LogBase& log);

}  // namespace vantrel
