// The readers report: every reader's state and, for a card that may be shared, what the reader and this system know
// of it.
#include "core/log_base.h"
#include "fs/file_sys.h"
#include "json/json_object.h"
#include "pki/card/card_database.h"
#include "pki/card/pcsc_calais.h"
#include "pki/card/pcsc_context.h"
#include "pki/card/pcsc_names.h"

namespace vantrel {
namespace {

// An upper limit for the single state query of findSmartcards, which does not go on to wait for a
// change.
constexpr pcsc::Word kFirstStatesWaitMs = 5000;

void reportDrivers(JsonObject& result, const std::string& atr, LogBase& log) {
    const std::optional<CardDriverInfo> drivers = cardDataLookupAtr(atr, log);
    if (!drivers) return;
    // j numbers all modules, k only those found as files, so the second list has no gaps: if only
    // the last two of three paths exist, they are possible[1] and possible[2] but exists[0] and
    // exists[1].
    result.k = 0;
    for (size_t j = 0; j < drivers->modulePaths.size(); ++j) {
        // The database names modules by their paths on this system, or by bare file names.
        const std::string& path = drivers->modulePaths[j];
        result.j = static_cast<int>(j);
        result.updateString("reader[i].card.pkcs11_driver.possible[j]", path);
        if (!FileSys::isFile(path)) continue;
        result.updateString("reader[i].card.pkcs11_driver.exists[k]", path);
        ++result.k;
    }
}

// Adds only what the lookup supplies: a card without a registration gets no entries here, and an
// empty provider or driver name is left out instead of being reported as blank.
void reportRegistration(JsonObject& result, const std::string& atr, LogBase& log) {
    CardRegistration registration;
    if (!calaisRegLookup(atr, registration, log)) return;
    if (!registration.miniDriver.empty())
        result.updateString("reader[i].card.windows.miniDriver", registration.miniDriver);
    if (!registration.cryptoProvider.empty())
        result.updateString("reader[i].card.windows.cryptoProvider", registration.cryptoProvider);
    if (!registration.keyStorageProvider.empty())
        result.updateString("reader[i].card.windows.keyStorageProvider", registration.keyStorageProvider);
}

}  // namespace

// The caller has set result.i to the reader's index.
void PcscContext::reportCard(JsonObject& result, const std::string& reader, LogBase& log) {
    // Failures are written into this reader's part of the report and not returned, so one unusable
    // reader does not stop the others from being reported.
    if (!connectToCardInReader(reader, "shared", "", log)) {
        result.updateString("reader[i].error", "Failed to connect to reader.");
        return;
    }
    struct Member {
        std::string_view attribute;
        std::string_view path;
    };
    constexpr Member kMembers[] = {
        {"VENDOR_NAME", "reader[i].vendorName"},
        {"VENDOR_IFD_SERIAL_NO", "reader[i].serialNumber"},
        {"DEVICE_SYSTEM_NAME", "reader[i].systemName"},
        {"ATR_STRING", "reader[i].card.atr"},
    };
    std::string atr;
    for (const Member& member : kMembers) {
        std::string value;
        // An attribute that cannot be read is merely missing from the report, and the remaining
        // ones are still tried.
        if (!getAttribStr(member.attribute, value, log)) continue;
        result.updateString(member.path, value);
        if (member.attribute == "ATR_STRING") atr = value;
    }
    reportRegistration(result, atr, log);
    // Must come before the next reader's turn, since a new connection is refused while card_ is
    // set. The driver lookup below needs only the ATR, so the card is not held during it.
    if (!disconnectFromReader("leave", log)) {
        result.updateString("reader[i].error", "Failed to disconnect from reader.");
        return;
    }
    if (!atr.empty()) reportDrivers(result, atr, log);
}

bool PcscContext::findSmartcards(JsonObject& result, bool statesOnly, LogBase& log) {
    LogContextExitor context(log, "findSmartcards");
    result.resetToEmpty();
    // A missing context is established for the user's scope and stays open afterwards; one that
    // already exists is used as it is.
    if (!hasContext() && !establishContext("user", log)) return false;
    std::vector<std::string> readers;
    if (!listReaders(readers, log)) return false;
    const Waiting waiting(*this);
    scardError_.clear();
    result.resetToEmpty();
    if (!pcsc::functionFound(pcsc::library()->getStatusChange, "SCardGetStatusChange", log)) return false;
    if (readers.empty()) return log.fail("There are no connected smart card readers.");

    std::vector<pcsc::ReaderState> states(readers.size());
    for (size_t i = 0; i < readers.size(); ++i) {
        result.i = static_cast<int>(i);
        result.updateString("reader[i].name", readers[i]);
        states[i].reader = readers[i].c_str();
    }
    // A single call is enough: the entries carry no known state yet, so the service answers with
    // the present one.
    if (!waitForChange(kFirstStatesWaitMs, states, "First call to get current states failed.", log)) {
        // The reader names are already in the report; clearing it keeps a failed call from leaving
        // half a result.
        result.resetToEmpty();
        return false;
    }
    for (size_t i = 0; i < readers.size(); ++i) {
        const pcsc::Word state = states[i].eventState;
        result.i = static_cast<int>(i);
        result.updateString("reader[i].state", readerStateNames(state));
        // Only a present card that no other application holds exclusively is opened, because the
        // shared connection made by reportCard would be refused otherwise. The reader's name and
        // state are in the report either way.
        if (statesOnly || (state & pcsc::state::present) == 0 || (state & pcsc::state::exclusive) != 0) continue;
        if (state & pcsc::state::mute) log.LogInfo("Connecting to card in mute state...");
        reportCard(result, readers[i], log);
    }
    return true;
}

}  // namespace vantrel
