/*
 * Finds the registration of a smart card by comparing its ATR with those registered in the Windows
 * registry, each under its own mask. calaisRegLookup walks the subkeys and gives each to
 * examineCard, which on a match has readProviders fill in the module and provider names. The walk
 * ends at the first match, or at a subkey that cannot be opened. Without a match the caller gets
 * generic names and a true result, so only the found field tells the two apart.
 */
#include "pki/card/pcsc_calais.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/data_buffer.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/registry.h"
#include "core/string_edit.h"

namespace vantrel {
namespace {

constexpr std::string_view kSmartCards = "SOFTWARE/Microsoft/Cryptography/Calais/SmartCards";

// Registered values hold their bytes in groups, and may be broken over lines.
DataBuffer bytesOf(std::string_view hexText) {
    // White space is dropped before decoding, so "3B 8F" and "80 01" on two lines give four bytes.
    std::string digits;
    for (const char c : hexText) {
        if (!isWhitespace(c)) digits += c;
    }
    return fromHex(digits);
}

bool atrMatches(const DataBuffer& registered, const DataBuffer& mask, const DataBuffer& sought) {
    // The loop indexes all three buffers by one counter, so their lengths must agree. An empty
    // registered value is refused, or it would match an empty ATR.
    if (registered.empty() || registered.size() != mask.size() || mask.size() != sought.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i) {
        // Bits that are 0 in the mask do not count: registered 05 and sought 07 agree under mask
        // F0, but not under FF.
        if ((registered[i] & mask[i]) != (sought[i] & mask[i])) return false;
    }
    return true;
}

// A missing value becomes an empty string. cardName must already be set, because the fallback for
// the module name compares it.
void readProviders(const RegistryKey& card, CardRegistration& registration, LogBase& log) {
    registration.miniDriver = trimmed(card.queryValue("80000001", log).value_or(""));
    registration.cryptoProvider = card.queryValue("Crypto Provider", log).value_or("");
    registration.keyStorageProvider = card.queryValue("Smart Card Key Storage Provider", log).value_or("");
    if (registration.miniDriver.empty() && registration.cardName == "ePass2003")
        registration.miniDriver = "eps2003csp11";
    log.LogData("dllFilename", registration.miniDriver);
    if (registration.miniDriver.empty())
        log.LogInfo("The missing 80000001 entry indicates this card may not have a Minidriver interface...");
    log.LogData("cryptoProvider", registration.cryptoProvider);
    log.LogData("smartCardKeyStorageProvider", registration.keyStorageProvider);
}

// False ends the walk.
bool examineCard(const RegistryKey& smartCards, const std::string& name, const DataBuffer& sought,
                 CardRegistration& registration, LogBase& log) {
    const std::optional<RegistryKey> card = smartCards.openSubKey(name);
    if (!card) {
        log.LogError("Failed to open SmartCards subkey");
        log.LogData("subKey", name);
        return false;
    }
    LogNull quiet;
    const std::optional<std::string> atr = card->queryValue("ATR", quiet);
    const std::optional<std::string> mask = card->queryValue("ATRMask", log);
    // An entry without an ATR or a mask is passed over like one that does not match, and the walk
    // goes on.
    if (!atr || !mask || !atrMatches(bytesOf(*atr), bytesOf(*mask), sought)) return true;
    registration.cardName = name;
    readProviders(*card, registration, log);
    registration.found = true;
    return false;
}

void setGenericRegistration(CardRegistration& registration) {
    registration.cardName = "Identity Device (NIST SP 800-73 [PIV])";
    registration.miniDriver = "msclmd.dll";
    registration.cryptoProvider = "Microsoft Base Smart Card Crypto Provider";
    registration.keyStorageProvider = "Microsoft Smart Card Key Storage Provider";
}

}  // namespace

bool calaisRegLookup(std::string_view atrHex, CardRegistration& registration, LogBase& log) {
    LogContextExitor context(log, "calaisRegLookup");
    // Clears what an earlier lookup left, so the fields are empty if the registry key cannot be
    // opened.
    registration = CardRegistration{};
    const std::string atrText = lowerAscii(trimmed(atrHex));
    const DataBuffer sought = fromHex(atrText);
    log.LogData("atrToFind", atrText);
    const std::optional<RegistryKey> smartCards = RegistryKey::open(RegistryRoot::LocalMachine, kSmartCards);
    if (!smartCards) return log.fail("Failed to open SOFTWARE/Microsoft/Cryptography/Calais/SmartCards");
    log.LogInfo("Opened SOFTWARE/Microsoft/Cryptography/Calais/SmartCards");
    for (const std::string& name : smartCards->subKeyNames()) {
        if (!examineCard(*smartCards, name, sought, registration, log)) break;
    }
    if (!registration.found) setGenericRegistration(registration);
    return true;
}

}  // namespace vantrel
