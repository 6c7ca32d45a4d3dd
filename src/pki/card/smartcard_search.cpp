/*
 * Looks for one certificate on the cards and tokens present and ends at the first hit.
 * loadFromSmartcard builds a SmartcardLoader for one call, and run() picks the route. A "cn=",
 * "serial=" or "policyoid=" argument goes reader by reader, card module before PKCS#11, and then
 * to the card providers. Other arguments go to the module known for that name, the PKCS#11 modules
 * of the cards present, the card modules, the configured PKCS#11 modules and last the providers.
 * The steps share found_ for the result, cardAtr_ for the card at hand and pinGivenTo_, which
 * limits PIN attempts.
 */
#include "pki/card/smartcard_search.h"

#include <algorithm>
#include <vector>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "fs/paths.h"
#include "json/json_object.h"
#include "pki/card/card_database.h"
#include "pki/card/minidriver.h"
#include "pki/card/pcsc_context.h"
#include "pki/card/pkcs11_discovery.h"
#include "pki/card/pkcs11_module.h"
#include "pki/card/smartcard_search_internal.h"
#include "pki/x509/certificate.h"
#include "platform/file_status.h"

namespace vantrel {
namespace {

// Cards whose card module is known not to give their certificates.
constexpr std::string_view kAtrsWithoutMinidriver[] = {
    "3BFF1300008131FE450031B9640444ECC17394018082900012",
    "3B7F96000080318065B0850300EF120268829000",
    "3B9F958131FE9F006646530501001171DF000046000055",
    "3B9F958131FE9F006646530540081871DF000046000015",
};

// The whole ATR must match an entry, in either letter case; a shared beginning is not enough.
bool skipsMinidriver(std::string_view atr) {
    return std::ranges::any_of(kAtrsWithoutMinidriver,
                               [&](std::string_view known) { return equalsIgnoreCase(atr, known); });
}

/// Provider names given to the search, and the PKCS#11 module that stands for each.
struct KnownProvider {
    // When true, the name must begin with `text`; when false, `text` may stand anywhere in it.
    bool prefixOnly;
    std::string_view text;
    std::string_view otherText;  ///< also matches, when not empty
    std::string_view module;
};

// The texts must be in lower case, because they are compared byte by byte with a name already
// lowered. The first matching row wins, so order matters if a name could fit two rows. For example
// "athena asecard crypto csp" contains the text of the fifth row and gives "acpkcs211.dll", as
// does a name containing "activclient".
constexpr KnownProvider kKnownProviders[] = {
    {true, "safesign standard", "", "aetpkss1.dll"},
    {false, "epass3003", "", "ShuttleCsp11_3003.dll"},
    {false, "bit4id", "", "bit4xpki.dll"},
    {false, "gemplus gemsafe", "", "gtop11dotnet.dll"},
    {false, "athena asecard", "activclient", "acpkcs211.dll"},
    {false, "schlumberger", "", "slbcsp.dll"},
    {false, "pteid", "", "pteidpkcs11.dll"},
};

}  // namespace

// Compares the located paths first, and only when they differ asks the file system. A name with a
// slash is taken as it is; a bare name is looked up in the module folders and stays bare when it
// is not found there. If the status of either file cannot be read, the two count as different.
bool samePkcs11ModuleFile(std::string_view first, std::string_view second) {
    const auto located = [](std::string_view module) {
        std::string path(module);
        if (path.find('/') != std::string::npos) return path;
        std::string found = locatePkcs11Module(path);
        return found.empty() ? path : found;
    };
    const std::string a = located(first);
    const std::string b = located(second);
    if (a == b) return true;
    // A link, or a folder reached two ways, names the same file.
    FileStatus statusA, statusB;
    // queryStatus returns a false value on success, so the identities are compared only after both
    // files were read.
    return !os::queryStatus(a, Links::follow, statusA) && !os::queryStatus(b, Links::follow, statusB) &&
           statusA.identity == statusB.identity;
}

// The caller must lower the name first; a name in mixed case matches no row.
std::string_view knownProviderModule(std::string_view lowerName) {
    for (const KnownProvider& row : kKnownProviders) {
        const bool matches =
            row.prefixOnly ? lowerName.starts_with(row.text)
                           : lowerName.find(row.text) != std::string_view::npos ||
                                 (!row.otherText.empty() && lowerName.find(row.otherText) != std::string_view::npos);
        if (matches) return row.module;
    }
    return {};
}

namespace {

// Takes out one occurrence wherever it stands, and leaves the text alone when there is none.
void removeFirst(std::string& text, std::string_view part) {
    if (const size_t at = text.find(part); at != std::string::npos) text.erase(at, part.size());
}

// With `found`, found_ holds the result; `notFound` lets the caller try its next way; `stop`
// leaves found_ empty.
enum class Outcome { found, notFound, stop };

/// One run of the search. `stop` is set when a module took the PIN but had no such certificate: no other module is
/// tried then.
class SmartcardLoader {
public:
    // Keeps references to both arguments, so they must outlive the loader.
    SmartcardLoader(const SmartcardSearch& search, LogBase& log) : search_(search), log_(log) {}

    std::optional<SmartcardCert> run(std::string_view argument);

private:
    Outcome fromModule(std::string_view module, const CertSpec& spec);
    Outcome fromModules(const std::vector<std::string>& paths, const CertSpec& spec);
    /// `acquired` tells whether the card module opened a context.
    Outcome fromMinidriver(const std::string& reader, const CertSpec& spec, bool anyContainer, bool& acquired);
    Outcome bySpec(const CertSpec& spec);
    Outcome fromReaders(std::string_view argument, std::string& rememberedCsp);
    Outcome fromReader(JsonObject& report, std::string_view argument, std::string& rememberedCsp,
                       std::vector<std::string>& minidriverReaders);
    Outcome fromMinidriverReaders(const std::vector<std::string>& readers);
    Outcome fromInstalledModules();
    bool pinIsSet();

    const SmartcardSearch& search_;
    LogBase& log_;
    // Filled just before a step returns Outcome::found, and moved out by run().
    std::optional<SmartcardCert> found_;
    // ATR of the card being tried, copied into the result. It must be set before fromModule()
    // runs, and is empty when the module was not chosen by way of a card.
    std::string cardAtr_;
    /// The module files that were given the PIN: a module named twice, by its path and by its file name, or by the
    /// card database and by the system's configuration, must not count a wrong PIN twice against the card.
    std::vector<std::string> pinGivenTo_;
};

bool SmartcardLoader::pinIsSet() {
    if (!search_.pin.isEmpty()) return true;
    log_.LogError("SmartCardPin must be set prior to calling LoadFromSmartcard.");
    return log_.fail("Failed because not smart card PIN has been set.");
}

// Opens a session on the module's first token, logs in and takes the first certificate that answers.
Outcome SmartcardLoader::fromModule(std::string_view module, const CertSpec& spec) {
    LogContextExitor context(log_, "loadFromPkcs11Lib");
    log_.LogData("sharedLibPath", module);
    std::string path(module);
    // Leaves the bare file name of a module listed under a Windows system folder:
    // "%WINDIR/System32/a.dll" becomes "a.dll". What remains is also the name kept in pinGivenTo_.
    removeFirst(path, "%WINDIR/System32/");
    removeFirst(path, "%WINDIR/SysWOW64/");
    auto pkcs11 = std::make_shared<Pkcs11Module>();
    pkcs11->setSharedLibPath(path);
    if (!pkcs11->loadModule(false, log_) || !pkcs11->initialize(log_)) return Outcome::notFound;
    if (!pinIsSet()) return Outcome::notFound;
    // Checked after loading but before a session is opened, so one run sends the PIN to a module
    // file at most once, whatever came of the first attempt. The comparison is by file and not by
    // text, since fromModules() tries a module by its path and then by its bare name.
    if (std::ranges::any_of(pinGivenTo_, [&](const std::string& given) { return samePkcs11ModuleFile(given, path); })) {
        log_.LogInfo("This module was given the PIN already.");
        return Outcome::notFound;
    }
    if (!pkcs11->openSession(-1, true, log_)) return Outcome::notFound;
    log_.LogInfo("Trying to PKCS11 login with smart card PIN...");
    // Recorded before the login, so that a refused PIN counts as given too. Moving this below the
    // login would let a second name of the same module use up another of the card's PIN tries.
    pinGivenTo_.push_back(path);
    if (!pkcs11->login(static_cast<int>(Pkcs11User::User), search_.pin, false, log_)) {
        (void)pkcs11->closeSession(log_);
        return Outcome::notFound;
    }
    if (Ref<Certificate> certificate = pkcs11->findCert(spec.part, spec.value, log_)) {
        // Has to come before the next statement, which moves pkcs11 into the result. The session
        // is left open and logged in here, because the key of the certificate is used through it.
        pkcs11->setCardAtr(cardAtr_);
        found_ = SmartcardCert{std::move(certificate), std::move(pkcs11), nullptr, cardAtr_};
        return Outcome::found;
    }
    (void)pkcs11->logout(log_);
    (void)pkcs11->closeSession(log_);
    // The PIN was right but the certificate is not on this token, so the session is ended and the
    // caller is told to try no further modules.
    return Outcome::stop;
}

// Each path in order, then the bare file names of those given with a folder.
Outcome SmartcardLoader::fromModules(const std::vector<std::string>& paths, const CertSpec& spec) {
    LogContextExitor context(log_, "loadFromPkcs11Lib2");
    // Checked up front so that no module is loaded when there is no PIN to give it.
    if (!pinIsSet()) return Outcome::notFound;
    log_.LogData("certPart", spec.part);
    log_.LogData("partValue", spec.value);
    std::vector<std::string> tried;
    // Skips empty names and names already tried in this call. With the paths "/usr/lib/a.so" and
    // "b.so", the first pass tries both; the second tries "a.so" and skips "b.so", which is
    // already in the list.
    const auto tryOnce = [&](const std::string& path) {
        if (path.empty() || std::ranges::find(tried, path) != tried.end()) return Outcome::notFound;
        tried.push_back(path);
        return fromModule(path, spec);
    };
    for (const std::string& path : paths) {
        // Both found and stop end the loop; a module that merely failed lets the next path have
        // its turn.
        if (const Outcome outcome = tryOnce(path); outcome != Outcome::notFound) return outcome;
    }
    for (const std::string& path : paths) {
        if (const Outcome outcome = tryOnce(getFilenamePart(path)); outcome != Outcome::notFound) return outcome;
    }
    return Outcome::notFound;
}

// With anyContainer the specification is ignored and the first certificate that the card module
// offers is taken. `acquired` is set before the certificate is looked for, so it can be true
// although the outcome is notFound.
Outcome SmartcardLoader::fromMinidriver(const std::string& reader, const CertSpec& spec, bool anyContainer,
                                        bool& acquired) {
    LogContextExitor context(log_, "findLoadCertFromSmartcard");
    Ref<Minidriver> card = Minidriver::create();
    acquired = card && card->acquireContext(reader, log_);
    if (!acquired) return Outcome::notFound;
    Ref<Certificate> certificate =
        anyContainer ? card->getCert(-1, "any", log_) : card->findCert(spec.part, spec.value, log_);
    if (!certificate) {
        // The context is given up only on failure; on success the card goes into the result, whose
        // key depends on it.
        card->deleteContext(log_);
        return Outcome::notFound;
    }
    log_.LogData("chosenReaderName", reader);
    log_.LogData("loadedCertSubjectDN", certificate->getSubjectDN(log_));
    log_.LogData("loadedCertSerial", certificate->getSerialNumber());
    cardAtr_ = card->atr();
    found_ = SmartcardCert{std::move(certificate), nullptr, card, cardAtr_};
    return Outcome::found;
}

// The card in each reader, through its card module and then the PKCS#11 modules of the card database.
Outcome SmartcardLoader::bySpec(const CertSpec& spec) {
    LogContextExitor context(log_, "findLoadCertFromSmartcard");
    log_.LogData("certSpec", spec.value);
    JsonObject report;
    PcscContext pcsc;
    {
        LogContextExitor finding(log_, "findingSmartcards2");
        if (!pcsc.findSmartcards(report, false, log_)) return Outcome::notFound;
    }
    {
        LogContextExitor choosing(log_, "choosingSmartcardReader2");
        log_.LogData("cardStates", report.emit());
    }
    const int readers = report.sizeOfArrayPath("reader");
    // The loop counter is the report's own `i`, which the "reader[i]" paths below refer to.
    for (report.i = 0; report.i < readers; ++report.i) {
        LogContextExitor context(log_, "reader");
        const std::string name = report.stringOfPath("reader[i].name").value_or("");
        const std::string state = report.stringOfPath("reader[i].state").value_or("");
        log_.LogData("readerName", name);
        log_.LogData("readerState", state);
        // Only a hint for the log; whether the reader is used depends on the "present" test that
        // follows.
        if (state.find("mute") != std::string::npos)
            log_.LogInfo(
                "The card in this reader is mute, meaning that it is in an unresponsive state.  Try removing "
                "and re-inserting the card.");
        if (state.find("present") == std::string::npos) continue;
        // Set before any module is tried, because fromModule() copies it into the result.
        cardAtr_ = report.stringOfPath("reader[i].card.atr").value_or("");
        log_.LogData("ATR", cardAtr_);
        bool acquired = false;
        // The ATR list and the option are tested first, so no context is opened for a card that is
        // to skip its card module.
        if (!skipsMinidriver(cardAtr_) && !search_.noMinidriver &&
            fromMinidriver(name, spec, false, acquired) == Outcome::found) {
            log_.LogInfo("Success. Using ScMinidriver.");
            return Outcome::found;
        }
        if (search_.noPkcs11) continue;
        const std::optional<CardDriverInfo> drivers = cardDataLookupAtr(cardAtr_, log_);
        if (!drivers) continue;
        log_.LogInfo("Found ATR in known PKCS11 card data...");
        log_.LogData("name", drivers->cardName);
        log_.LogDataBool("readOnly", drivers->readOnly);
        for (const std::string& path : drivers->modulePaths) log_.LogData("libPaths", path);
        // Compared with found alone, so notFound and stop both lead on to the next reader.
        if (fromModules(drivers->modulePaths, spec) == Outcome::found) {
            log_.LogInfo("Success. Using PKCS11.");
            return Outcome::found;
        }
    }
    cardAtr_.clear();
    log_.LogInfo("Did not find the certificate yet...");
    return Outcome::notFound;
}

// Expects report.i to point at the reader. The PKCS#11 modules of its card are tried at once,
// while a reader whose card has a card module is only added to minidriverReaders, for
// fromReaders() to try after all the readers were seen.
Outcome SmartcardLoader::fromReader(JsonObject& report, std::string_view argument, std::string& rememberedCsp,
                                    std::vector<std::string>& minidriverReaders) {
    LogContextExitor context(log_, "reader");
    const std::string name = report.stringOfPath("reader[i].name").value_or("");
    const std::string state = report.stringOfPath("reader[i].state").value_or("");
    const std::string miniDriver = report.stringOfPath("reader[i].card.windows.miniDriver").value_or("");
    const std::string csp = report.stringOfPath("reader[i].card.windows.cryptoProvider").value_or("");
    log_.LogData("name", name);
    log_.LogData("state", state);
    if (state.find("present") == std::string::npos) return Outcome::notFound;
    // Keeps the provider of the first present card that has one but no card module. run() falls
    // back on it when the caller named no provider.
    if (miniDriver.empty() && rememberedCsp.empty() && !csp.empty()) {
        rememberedCsp = csp;
        log_.LogData("csp_for_non_minidriver_card_in_reader", csp);
    }
    const std::string atr = report.stringOfPath("reader[i].card.atr").value_or("");
    log_.LogData("vendor", report.stringOfPath("reader[i].vendorName").value_or(""));
    log_.LogData("serial", report.stringOfPath("reader[i].serialNumber").value_or(""));
    log_.LogData("systemName", report.stringOfPath("reader[i].systemName").value_or(""));
    log_.LogData("cardAtr", atr);
    log_.LogData("minidriver", miniDriver);
    log_.LogData("csp", csp);
    log_.LogData("ksp", report.stringOfPath("reader[i].card.windows.keyStorageProvider").value_or(""));
    if (!skipsMinidriver(atr) && !miniDriver.empty()) {
        // A reader whose card belongs to the provider asked for goes to the front, ignoring case
        // and outer blanks. If A and B are queued in that order and only B matches, the list
        // becomes B, A.
        const bool preferred = !argument.empty() && lowerAscii(trimmed(argument)) == lowerAscii(trimmed(csp));
        minidriverReaders.insert(preferred ? minidriverReaders.begin() : minidriverReaders.end(), name);
    }
    if (search_.noPkcs11) return Outcome::notFound;
    LogContextExitor check(log_, "check_pkcs11");
    const std::optional<CardDriverInfo> drivers = cardDataLookupAtr(atr, log_);
    if (!drivers) {
        log_.LogInfo("ATR not found in the JSON card data.");
        log_.LogInfo("This means the card vendor likely does not support PKCS11.");
        return Outcome::notFound;
    }
    log_.LogInfo("Found ATR in known cards...");
    log_.LogData("name", drivers->cardName);
    log_.LogDataBool("readOnly", drivers->readOnly);
    for (const std::string& path : drivers->modulePaths) log_.LogData("libPaths", path);
    // Set only now that modules are about to be tried; fromInstalledModules() clears it again if
    // nothing here succeeds.
    cardAtr_ = atr;
    const Outcome outcome = fromModules(drivers->modulePaths, CertSpec{});
    // The comma expression logs and then returns stop, which also ends the loop over the readers
    // in fromReaders().
    if (outcome == Outcome::stop) return log_.LogError("The desired certificate is not present."), Outcome::stop;
    if (outcome == Outcome::notFound) log_.LogInfo("Failed to load PKCS11 lib.");
    return outcome;
}

// Takes the first certificate of the first card that offers one, in the order fromReader() queued
// them.
Outcome SmartcardLoader::fromMinidriverReaders(const std::vector<std::string>& readers) {
    LogContextExitor context(log_, "check_scminidriver");
    int checked = 0;
    for (const std::string& reader : readers) {
        bool acquired = false;
        const Outcome outcome = fromMinidriver(reader, CertSpec{}, true, acquired);
        // Counts opened contexts, not readers: with three readers of which two open but hold
        // nothing usable, the log shows 2. With a count of zero nothing is logged.
        checked += acquired ? 1 : 0;
        if (outcome != Outcome::found) continue;
        log_.LogData("chosenReader", reader);
        log_.LogData("chosenCert", found_->certificate->getSubjectDN(log_));
        log_.LogInfo("Success.");
        return Outcome::found;
    }
    if (checked > 0) {
        log_.LogDataLong("numScmContextsChecked", checked);
        log_.LogError("Checked one or more cards via ScMinidriver, but no desired certs found.");
        log_.LogInfo("trying other possible solutions...");
    }
    return Outcome::notFound;
}

// The readers report, then each card in it.
Outcome SmartcardLoader::fromReaders(std::string_view argument, std::string& rememberedCsp) {
    JsonObject report;
    PcscContext pcsc;
    {
        LogContextExitor finding(log_, "findingSmartcards");
        if (!pcsc.findSmartcards(report, false, log_)) return Outcome::notFound;
    }
    std::vector<std::string> minidriverReaders;
    {
        LogContextExitor choosing(log_, "choosingSmartcardReader");
        log_.LogData("findSmartCards", report.emit());
        const int readers = report.sizeOfArrayPath("reader");
        for (report.i = 0; report.i < readers; ++report.i) {
            const Outcome outcome = fromReader(report, argument, rememberedCsp, minidriverReaders);
            // Either outcome ends the search of the readers, and the queued card modules are then
            // not tried.
            if (outcome != Outcome::notFound) return outcome;
        }
    }
    // The card modules come after the PKCS#11 modules of all readers, the reverse of the order in
    // bySpec().
    return search_.noMinidriver ? Outcome::notFound : fromMinidriverReaders(minidriverReaders);
}

// The modules that the system's configuration names stand for the installed card providers.
Outcome SmartcardLoader::fromInstalledModules() {
    LogContextExitor context(log_, "pkcs11_csp_check");
    // These modules are not tied to a reader, so the ATR left by the last card must not end up in
    // the result.
    cardAtr_.clear();
    for (const std::string& module : installedPkcs11Modules(log_)) {
        if (const Outcome outcome = fromModule(module, CertSpec{}); outcome != Outcome::notFound) return outcome;
    }
    return Outcome::notFound;
}

// Returns an empty optional on stop as well, since found_ is then unset; the card providers are
// not asked in that case.
std::optional<SmartcardCert> SmartcardLoader::run(std::string_view argument) {
    log_.LogInfo("Using internal smartcard PKCS11 database.");
    const std::string lowerArgument = lowerAscii(argument);
    if (search_.noMinidriver) log_.LogInfo("NoScminidriver present in UncommonOptions");
    if (search_.noPkcs11) log_.LogInfo("NoPkcs11 present in UncommonOptions");

    const CertSpec spec = parseCertSpec(argument);
    std::string rememberedCsp;
    // With a specification, neither the known provider names nor the configured modules are tried;
    // after the readers the search goes straight to the card providers.
    if (spec.given) {
        if (bySpec(spec) == Outcome::found) return std::move(found_);
        return loadThroughCardProviders(argument, spec, search_, log_);
    }
    // The table is matched against the lowered name, while later steps get the argument as the
    // caller wrote it.
    if (const std::string_view module = knownProviderModule(lowerArgument);
        !module.empty() && !search_.noPkcs11 && !argument.empty()) {
        const Outcome outcome = fromModule(module, spec);
        // A stop here ends the whole search: the module accepted the PIN but had no certificate
        // with a key.
        if (outcome != Outcome::notFound) {
            log_.LogInfo(outcome == Outcome::found ? "Success." : "Failed.");
            return std::move(found_);
        }
    }
    if (const Outcome outcome = fromReaders(argument, rememberedCsp); outcome != Outcome::notFound)
        return std::move(found_);
    log_.LogInfo("Did not find a reader with a smart card present.");
    if (!search_.noPkcs11) {
        if (const Outcome outcome = fromInstalledModules(); outcome != Outcome::notFound) {
            log_.LogInfo(outcome == Outcome::found ? "Success." : "Failed.");
            return std::move(found_);
        }
    }
    std::string provider(argument);
    // A provider named by the caller is never replaced by the one seen in a reader.
    if (provider.empty() && !rememberedCsp.empty()) {
        provider = rememberedCsp;
        log_.LogData("autoDetectedPreferredCSP", provider);
    }
    return loadThroughCardProviders(provider, spec, search_, log_);
}

}  // namespace

// The prefix is matched in either case and the value is kept unchanged: "Serial=01ab" gives part
// "serial", value "01ab" and given = true. A prefix with nothing after it still counts as given,
// with an empty value. The part refers to a string literal, so it outlives this call.
CertSpec parseCertSpec(std::string_view argument) {
    struct Prefix {
        std::string_view text;
        std::string_view part;
    };
    constexpr Prefix kPrefixes[] = {{"cn=", "subjectCN"}, {"serial=", "serial"}, {"policyoid=", "policyOid"}};
    for (const Prefix& prefix : kPrefixes) {
        if (beginsWithIgnoreCase(argument, prefix.text))
            return CertSpec{prefix.part, std::string(argument.substr(prefix.text.size())), true};
    }
    return CertSpec{};
}

// Logs nothing for the default part "privateKey", which has no value to look for.
void logCertSpec(const CertSpec& spec, LogBase& log) {
    if (spec.part == "subjectCN") log.LogData("lookingForSubjectCN", spec.value);
    if (spec.part == "serial") log.LogData("lookingForSerial", spec.value);
    if (spec.part == "policyOid") log.LogData("lookingForPolicyOid", spec.value);
}

// The loader lives for this call only, so the record of modules that were given the PIN starts
// empty each time.
std::optional<SmartcardCert> loadFromSmartcard(std::string_view argument, const SmartcardSearch& search, LogBase& log) {
    SmartcardLoader loader(search, log);
    return loader.run(argument);
}

}  // namespace vantrel
