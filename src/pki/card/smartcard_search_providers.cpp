// The last way of the smart-card search: the certificate stores of the operating system's card providers.
#include <atomic>
#include <vector>

#include "core/ascii.h"
#include "core/log_base.h"
#include "pki/card/minidriver.h"
#include "pki/card/pkcs11_module.h"
#include "pki/card/smartcard_search_internal.h"
#include "pki/store/card_providers.h"
#include "pki/store/certificate_store.h"
#include "pki/store/key_provider.h"
#include "pki/store/store_keys.h"
#include "pki/x509/certificate.h"

namespace vantrel {
namespace {

constexpr std::string_view kStandardLegacyProvider = "Microsoft Base Smart Card Crypto Provider";
// Takes the place of the standard legacy name when that one reaches loadThroughCng().
constexpr std::string_view kStandardCngProvider = "Microsoft Smart Card Key Storage Provider";

// Which kind of provider the search of any object tries first; a failure of one kind makes the other first.
std::atomic<bool> cngFirst = true;

std::vector<std::string_view> installedProviderNames() {
    std::vector<std::string_view> names;
    for (const KeyProvider* provider : installedKeyProviders()) names.push_back(provider->name());
    return names;
}

// Null when the provider cannot be opened or gives no store; callers treat both as a failure of
// that kind of provider.
std::unique_ptr<CertificateStore> openCardStore(std::string_view provider, std::string_view pin, LogBase& log) {
    const KeyProvider* keys = openKeyProvider(provider, log);
    return keys ? keys->openCardStore(pin, log) : nullptr;
}

// Any part other than the three named takes the first entry of the store, or null when the store
// is empty.
StoreEntryPtr chooseEntry(const CertificateStore& store, const CertSpec& spec, LogBase& log) {
    if (spec.part == "subjectCN") {
        StoreEntryPtr entry = store.findBySubjectPart("CN", spec.value, StoreFilter{}, log);
        if (!entry) log.LogError("Failed to find certificate by subject CN.");
        return entry;
    }
    if (spec.part == "serial") {
        StoreEntryPtr entry = store.findCertBySerial(spec.value);
        if (!entry) log.LogError("Failed to find certificate by serial number.");
        return entry;
    }
    if (spec.part == "policyOid") {
        log.LogInfo("Searching smart card certificate store for cert with policyOid using MS CNG...");
        return store.findCertByPolicyOid(spec.value, log);
    }
    log.LogInfo("Choosing 1st certificate...");
    return store.entries().empty() ? nullptr : store.entries().front();
}

// The result carries neither a PKCS#11 module nor a card module, and no ATR: a certificate from a
// provider store comes alone.
std::optional<SmartcardCert> takeFrom(const CertificateStore& store, const CertSpec& spec, LogBase& log) {
    Ref<Certificate> certificate = createFromStoreEntry(chooseEntry(store, spec, log), log);
    if (!certificate) return std::nullopt;
    return SmartcardCert{std::move(certificate), nullptr, nullptr, {}};
}

// Takes the provider by value because it may swap the name. No PIN is passed to the store, unlike
// in loadThroughLegacy().
std::optional<SmartcardCert> loadThroughCng(std::string provider, const CertSpec& spec, LogBase& log) {
    LogContextExitor context(log, "loadFromSmartcard_cng");
    log.LogData("cspName", provider);
    log.LogData("specCert", spec.given ? spec.value : "");
    logCertSpec(spec, log);
    if (provider == kStandardLegacyProvider) provider = kStandardCngProvider;
    const std::unique_ptr<CertificateStore> store = openCardStore(provider, "", log);
    std::optional<SmartcardCert> found = store ? takeFrom(*store, spec, log) : std::nullopt;
    // Changes the order for later searches in the process too, including after a search by
    // specification that found nothing.
    if (!found) cngFirst = false;
    return found;
}

// Takes no specification and picks the first certificate, so it must be called only when none was
// given.
std::optional<SmartcardCert> loadThroughLegacy(const std::string& provider, const SmartcardSearch& search,
                                               LogBase& log) {
    LogContextExitor context(log, "loadFromSmartcard_capi");
    const std::unique_ptr<CertificateStore> store = openCardStore(provider, search.pin, log);
    std::optional<SmartcardCert> found = store ? takeFrom(*store, CertSpec{}, log) : std::nullopt;
    if (!found) {
        log.LogError("Unable to get the key provider certificate.");
        cngFirst = true;
    }
    return found;
}

std::string choose(ProviderKind kind, std::string_view provider, LogBase& log) {
    const std::vector<std::string_view> installed = installedProviderNames();
    return chooseSmartcardProvider(kind, provider, installed, log);
}

}  // namespace

// The kind that fails puts the other first for the next search. Starting from cngFirst = true
// without a specification, a CNG failure sets it to false and the legacy provider is tried; if
// that succeeds, the next search starts with the legacy one, and if it fails too, the flag is true
// again.
std::optional<SmartcardCert> loadThroughCardProviders(std::string_view provider, const CertSpec& spec,
                                                      const SmartcardSearch& search, LogBase& log) {
    // These names set the shared flag itself, so the choice lasts beyond this call. A name holding
    // both texts ends with CNG first.
    if (containsSubstringNoCase(provider, "epass3003")) cngFirst = false;
    if (containsSubstringNoCase(provider, "safesign standard")) cngFirst = true;
    // A search by specification goes to CNG whatever the flag says, because only that way looks at
    // the specification.
    if (!cngFirst && !spec.given) {
        if (auto found = loadThroughLegacy(choose(ProviderKind::Legacy, provider, log), search, log)) return found;
        log.LogError("Unable to load the cert on the smartcard using CryptoAPI.  Retrying with MS CNG...");
        return loadThroughCng(choose(ProviderKind::Cng, provider, log), spec, log);
    }
    if (auto found = loadThroughCng(choose(ProviderKind::Cng, provider, log), spec, log)) return found;
    // Falling back to the legacy way here could return a certificate other than the one asked for.
    if (spec.given) return std::nullopt;
    log.LogError("Unable to load the cert on the smartcard using MS CNG.  Retrying with CryptoAPI...");
    return loadThroughLegacy(choose(ProviderKind::Legacy, provider, log), search, log);
}

}  // namespace vantrel
