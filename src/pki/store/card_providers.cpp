/*
 * Finds the key provider for a smart card by matching names against tables, and opens the card's
 * store through it. openSmartcardStore goes through the two kinds of provider, has
 * chooseSmartcardProvider pick a name for each, and opens that name through CNG or the legacy
 * interface until one gives a store. The names of all installed providers are offered to both
 * kinds. Which kind comes first is remembered in triedFirst, shared by the whole process, so one
 * call influences the next.
 */
#include "pki/store/card_providers.h"

#include <algorithm>
#include <atomic>

#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/unicode_text.h"
#include "pki/store/certificate_store.h"
#include "pki/store/key_provider.h"

namespace vantrel {
namespace {

constexpr std::string_view kStandardCngProvider = "Microsoft Smart Card Key Storage Provider";
constexpr std::string_view kStandardLegacyProvider = "Microsoft Base Smart Card Crypto Provider";
constexpr std::string_view kYubiHsm = "YubiHSM";

enum Match { Equals, Begins, Contains, ContainsAnyCase };

struct NameTest {
    Match match;
    std::string_view text;

    // Tests the name of an installed provider. Case counts except for ContainsAnyCase, so
    // "Gemalto" does not pass for a provider that writes itself "GEMALTO".
    bool passes(std::string_view name) const {
        if (match == Equals) return name == text;
        if (match == Begins) return name.starts_with(text);
        return match == Contains ? containsSubstring(name, text) : containsSubstringNoCaseUtf8(name, text);
    }
    // The reverse direction: whether a caller's wish contains the vendor's text, in any case.
    // "luna sa" mentions Luna, but "my luna" does not, because that vendor is tested with Begins.
    bool isMentionedIn(std::string_view wish) const {
        return match == Begins ? beginsWithNoCaseUtf8(wish, text) : containsSubstringNoCaseUtf8(wish, text);
    }
};

// The last is known to legacy providers only.
constexpr NameTest kVendors[] = {
    {Contains, "EnterSafe"}, {Contains, "Bit4id"},   {Contains, "SecureStore"}, {Contains, "Gemalto"}, {Begins, "Luna"},
    {Contains, "Safenet"},   {Contains, "SafeSign"}, {Contains, "nCipher"},     {Contains, "Yubi"},
};

// Used only to tell whether a name passes at all, so the order has no effect. A trailing blank is
// part of the test: "Luna " passes "Luna Key Storage" but not "LunaKey".
constexpr NameTest kCngCards[] = {
    {Contains, "Bit4id"},    {Begins, "eToken "},       {Begins, "FTSafe "},           {Begins, "Chave M"},
    {Contains, "ePass1000"}, {Begins, "SecureStore"},   {Begins, "EnterSafe"},         {Contains, "ePass2003"},
    {Contains, "Gemalto"},   {Contains, "ID Prime"},    {Contains, "PROXKey"},         {Contains, "TRUST KEY"},
    {Contains, "Watchdata"}, {Begins, "Luna "},         {ContainsAnyCase, "Safenet "}, {Begins, "nCipher "},
    {Begins, "SafeSign "},   {Begins, "MySmartLogon"},  {Begins, "CryptoPlus"},        {Begins, "Gemplus"},
    {Begins, "Infineon"},    {Begins, "NFC Connector"}, {Begins, "ActivClient"},       {Begins, "Oberthur"},
    {Begins, "OpenSC"},      {Begins, "Athena"},
};

constexpr NameTest kLegacyCards[] = {
    {Equals, "Bit4id Universal Middleware Provider"},
    {Equals, "Bit4id Key Storage Provider"},
    {Equals, "eToken Base Cryptographic Provider"},
    {Begins, "Chave M"},
    {Equals, "FTSafe ePass1000 RSA Cryptographic Service Provider"},
    {Equals, "SecureStoreCSP"},
    {Contains, "Yubi"},
    {Contains, "EnterSafe"},
    {Contains, "ePass2003"},
    {Contains, "Gemalto"},
    {Contains, "ID Prime"},
    {Equals, "PROXKey CSP India V1.0"},
    {Equals, "PROXKey CSP India V2.0"},
    {Equals, "TRUST KEY CSP V1.0"},
    {Equals, "Watchdata Brazil CSP V1.0"},
    {Equals, "Luna Cryptographic Services for Microsoft Windows"},
    {Equals, "Luna SChannel Cryptographic Services for Microsoft Windows"},
    {ContainsAnyCase, "Safenet"},
    {Equals, "nCipher Enhanced Cryptographic Provider"},
    {Equals, "SafeSign Standard Cryptographic Service Provider"},
    {Equals, "SafeSign Standard RSA and AES Cryptographic Service Provider"},
    {Equals, "MySmartLogon NFC CSP"},
    {Contains, "CryptoPlus CS CSP"},
    {Contains, "Gemplus GemSAFE Card CSP"},
    {Contains, "Infineon SICRYPT Base Smart Card CSP"},
    {Equals, "NFC Connector Enterprise"},
    {Equals, "ActivClient Cryptographic Service Provider"},
    {Equals, "Oberthur Card Systems Cryptographic Provider"},
    {Equals, "OpenSC CSP"},
    {Equals, "Athena ASECard Crypto CSP"},
};

// Atomic because calls on different threads may read and change it at once.
std::atomic<ProviderKind> triedFirst = ProviderKind::Cng;

ProviderKind otherThan(ProviderKind kind) {
    return kind == ProviderKind::Cng ? ProviderKind::Legacy : ProviderKind::Cng;
}

// Returns a pointer into the table itself, which lets vendorProvider recognise a vendor by its
// address. Null when no test passes.
const NameTest* firstPassed(std::span<const NameTest> tests, std::string_view name) {
    const auto passed = std::ranges::find_if(tests, [&](const NameTest& test) { return test.passes(name); });
    return passed == tests.end() ? nullptr : &*passed;
}

// The last installed provider of the first vendor that the wish mentions and that has one.
std::string_view vendorProvider(ProviderKind kind, std::string_view wish, std::span<const std::string_view> installed) {
    const bool isCng = kind == ProviderKind::Cng;
    // The order of kVendors decides which vendor is tried first when the wish mentions several.
    // For CNG the span stops one short, leaving eight of the nine entries. A vendor without an
    // installed provider is passed over and the search goes on.
    for (const NameTest& vendor : std::span(kVendors).first(std::size(kVendors) - (isCng ? 1 : 0))) {
        if (!vendor.isMentionedIn(wish)) continue;
        // A legacy provider belongs to one vendor at most.
        const auto found = std::find_if(installed.rbegin(), installed.rend(), [&](std::string_view name) {
            // A legacy name containing both "Gemalto" and "Safenet" counts as Gemalto, which
            // stands earlier in the table, so a wish for Safenet does not find it. For CNG the
            // same name would serve either wish.
            return isCng ? vendor.passes(name) : firstPassed(kVendors, name) == &vendor;
        });
        if (found != installed.rend()) return *found;
    }
    return {};
}

// Goes from the exact to the general: the full name in any case, then the vendor, then the
// standard provider. An empty wish takes the first installed card of the table and mentions no
// vendor, so it falls through to the standard one. The result is never empty.
std::string_view choose(ProviderKind kind, std::string_view wish, std::span<const std::string_view> installed) {
    const bool isCng = kind == ProviderKind::Cng;
    for (const std::string_view name : installed) {
        const bool isCard = firstPassed(isCng ? std::span<const NameTest>(kCngCards) : kLegacyCards, name) != nullptr;
        // A wish that names an installed provider in full is met even if no table lists that
        // provider.
        if (wish.empty() ? isCard : equalsIgnoreCaseUtf8(name, wish)) return name;
    }
    if (const std::string_view name = vendorProvider(kind, wish, installed); !name.empty()) return name;
    return isCng ? kStandardCngProvider : kStandardLegacyProvider;
}

std::unique_ptr<CertificateStore> openCardOf(std::string_view name, std::string_view pin, LogBase& log) {
    const KeyProvider* provider = openKeyProvider(name, log);
    return provider ? provider->openCardStore(pin, log) : nullptr;
}

// Takes no PIN: the one given to openSmartcardStore reaches the legacy path only.
std::unique_ptr<CertificateStore> openThroughCng(std::string_view name, LogBase& log) {
    LogContextExitor context(log, "loadCertStoreFromSmartcard_cng");
    // The list of installed names is not split by kind, so a wish for the legacy standard provider
    // can be chosen for CNG too. Its CNG counterpart takes its place.
    if (name == kStandardLegacyProvider) name = kStandardCngProvider;
    auto store = openCardOf(name, "", log);
    // The second attempt is left out when it would repeat the first, and for a YubiHSM, which the
    // standard card provider is not to stand in for.
    if (store || name == kStandardCngProvider || name.starts_with(kYubiHsm)) return store;
    log.LogInfo("Retrying with Microsoft Smart Card Key Storage Provider...");
    return openCardOf(kStandardCngProvider, "", log);
}

std::unique_ptr<CertificateStore> openThroughLegacy(std::string_view name, std::string_view pin, LogBase& log) {
    LogContextExitor context(log, "loadCertStoreFromSmartcard_capi");
    return openCardOf(name, pin, log);
}

}  // namespace

// The tests are case-sensitive, and names that pass only in kLegacyCards are not recognised.
bool isSmartCardProviderName(std::string_view name) {
    return containsSubstring(name, "Smart Card") || name.starts_with(kYubiHsm) || firstPassed(kCngCards, name);
}

std::string chooseSmartcardProvider(ProviderKind kind, std::string_view preferred,
                                    std::span<const std::string_view> installed, LogBase& log) {
    LogContextExitor context(log, kind == ProviderKind::Cng ? "msCng_chooseSmartcardCsp" : "chooseSmartcardLegacyCsp");
    log.LogData("preferredCsp", trimmed(preferred));
    {
        LogContextExitor list(log, "listOfProvidersOnThisSystem");
        for (const std::string_view name : installed) log.LogData("cspName", name);
    }
    // The chosen name may be a view into the caller's list or its wish, which is why a copy is
    // returned.
    const std::string_view chosen = choose(kind, trimmed(preferred), installed);
    log.LogData("chosenCsp", chosen);
    return std::string(chosen);
}

std::unique_ptr<CertificateStore> openSmartcardStore(std::string_view preferredProvider, std::string_view pin,
                                                     LogBase& log) {
    std::vector<std::string_view> installed;
    for (const KeyProvider* provider : installedKeyProviders()) installed.push_back(provider->name());
    // This changes the order for later calls as well, not just for this one.
    if (containsSubstringNoCaseUtf8(preferredProvider, "ePass3003")) triedFirst = ProviderKind::Legacy;

    // Read once, so that the loop visits two different kinds even if another thread changes
    // triedFirst meanwhile.
    const ProviderKind first = triedFirst;
    for (const ProviderKind kind : {first, otherThan(first)}) {
        const bool isCng = kind == ProviderKind::Cng;
        // The choice is made anew for each kind, as the tables and the standard provider differ.
        const std::string chosen = chooseSmartcardProvider(kind, preferredProvider, installed, log);
        if (auto store = isCng ? openThroughCng(chosen, log) : openThroughLegacy(chosen, pin, log)) {
            store->logCertificates(log);
            log.LogInfo(isCng ? "Successfully opened certstore using MS CNG"
                              : "Successfully opened certstore using MS CryptoAPI");
            return store;
        }
        // When CNG fails, Legacy becomes first; if Legacy then opens the card, the next call
        // starts there. If Legacy fails too, CNG is first again, so a call in which both fail
        // leaves the order as it found it.
        triedFirst = otherThan(kind);
        // Ends the loop after the second kind, and after the first when a YubiHSM was tried
        // through CNG, for which there is no legacy attempt.
        if (kind != first || (isCng && chosen.starts_with(kYubiHsm))) break;
        log.LogError(isCng ? "Unable to load the certstore on the smartcard using MS CNG.  Retrying with CryptoAPI..."
                           : "Unable to load the certstore on the smartcard using CryptoAPI.  Retrying with MS CNG...");
    }
    return nullptr;
}

}  // namespace vantrel
