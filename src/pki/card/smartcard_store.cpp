// The certificates of a smart card or token as a certificate store, for when the operating system has no card
// providers.
#include <algorithm>
#include <vector>

#include "core/ascii.h"
#include "core/log_base.h"
#include "json/json_object.h"
#include "pki/card/card_database.h"
#include "pki/card/pcsc_context.h"
#include "pki/card/pkcs11_discovery.h"
#include "pki/card/pkcs11_module.h"
#include "pki/card/smartcard_search_internal.h"
#include "pki/store/certificate_store.h"
#include "pki/x509/certificate.h"

namespace vantrel {
namespace {

// Each module file once, however it is named: each is given the PIN.
void addOnce(std::vector<std::string>& modules, std::string module) {
    // An empty name is dropped here, so candidateModules can pass on the result of its provider
    // lookup without testing it.
    if (module.empty() ||
        std::ranges::any_of(modules, [&](const std::string& known) { return samePkcs11ModuleFile(known, module); }))
        return;
    modules.push_back(std::move(module));
}

// The modules of the card database for every card in a reader.
void addCardModules(std::vector<std::string>& modules, LogBase& log) {
    JsonObject report;
    PcscContext pcsc;
    // Without a card report nothing is added, and candidateModules goes on with its other sources.
    if (!pcsc.findSmartcards(report, false, log)) return;
    const int readers = report.sizeOfArrayPath("reader");
    // The counter is the report's own member i, because the path "reader[i].card.atr" takes its
    // index from there. A local counter would not move the path from one reader to the next.
    for (report.i = 0; report.i < readers; ++report.i) {
        const std::optional<std::string> atr = report.stringOfPath("reader[i].card.atr");
        const std::optional<CardDriverInfo> drivers = atr ? cardDataLookupAtr(*atr, log) : std::nullopt;
        if (!drivers) continue;
        for (const std::string& path : drivers->modulePaths) addOnce(modules, path);
    }
}

// The order is a priority: first the module of the preferred provider, then those that suit the
// cards in the readers, then whatever is installed. openPkcs11CardStore stops at the first module
// that works, and addOnce keeps a repeated module at its earliest place.
std::vector<std::string> candidateModules(std::string_view preferredProvider, LogBase& log) {
    std::vector<std::string> modules;
    addOnce(modules, std::string(knownProviderModule(lowerAscii(preferredProvider))));
    addCardModules(modules, log);
    for (std::string& module : installedPkcs11Modules(log)) addOnce(modules, std::move(module));
    return modules;
}

// A failure at any step gives nullopt, which tells openPkcs11CardStore to try the next module.
std::optional<SmartcardStore> storeOfModule(const std::string& path, std::string_view pin, LogBase& log) {
    LogContextExitor context(log, "openPkcs11Store");
    log.LogData("sharedLibPath", path);
    auto pkcs11 = std::make_shared<Pkcs11Module>();
    pkcs11->setSharedLibPath(path);
    if (!pkcs11->loadModule(false, log) || !pkcs11->initialize(log) || !pkcs11->openSession(-1, true, log))
        return std::nullopt;
    // An empty PIN skips the login, so the search then sees just what the token shows without one.
    if (!pin.empty() && !pkcs11->login(static_cast<int>(Pkcs11User::User), pin, false, log)) {
        (void)pkcs11->closeSession(log);
        return std::nullopt;
    }
    // A search that fails and a token without certificates are treated alike: the session is
    // closed and the next module gets its turn.
    if (!pkcs11->findAllCerts(log) || pkcs11->numCerts() == 0) {
        log.LogInfo("The token holds no certificates.");
        (void)pkcs11->closeSession(log);
        return std::nullopt;
    }
    // The module goes into the result beside the certificates. The session stays open on this
    // path, unlike on the failing ones after openSession.
    SmartcardStore opened{CertificateStore::createMemoryStore(), pkcs11};
    for (size_t i = 0; i < pkcs11->numCerts(); ++i) {
        // A certificate that cannot be read is passed over and the rest are still added, so the
        // store may hold fewer than numCerts reports.
        if (const Ref<Certificate> certificate = pkcs11->certAt(i, log))
            (void)opened.store->addCertificate(*certificate, std::nullopt, log);
    }
    return opened;
}

}  // namespace

std::optional<SmartcardStore> openPkcs11CardStore(std::string_view preferredProvider, std::string_view pin,
                                                  LogBase& log) {
    LogContextExitor context(log, "loadCertStoreFromSmartcard_pkcs11");
    for (const std::string& module : candidateModules(preferredProvider, log)) {
        if (std::optional<SmartcardStore> opened = storeOfModule(module, pin, log)) {
            opened->store->logCertificates(log);
            log.LogInfo("Successfully opened certstore using PKCS11");
            return opened;
        }
    }
    return log.fail("No PKCS#11 module reached a token with certificates.");
}

}  // namespace vantrel
