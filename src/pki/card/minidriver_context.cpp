// Finding a card's module, loading it and acquiring the card's context.
#include <malloc.h>
#include <cstdlib>
#include <cstring>

#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/utf.h"
#include "fs/file_sys.h"
#include "json/json_object.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"
#include "pki/card/pcsc_calais.h"
#include "pki/card/pcsc_context.h"
#include "pki/x509/certificate.h"

namespace vantrel {
namespace {

// Stands for a count that was never reported, which maxContainers turns into -1. The allocation
// callbacks also refuse this value as a size.
constexpr uint32_t kUnknownCount = 0xFFFFFFFF;
constexpr CARD_FREE_SPACE_INFO kUnknownFreeSpace = {1, kUnknownCount, kUnknownCount, kUnknownCount};
constexpr std::string_view kCardKeyStorageProvider = "Microsoft Smart Card Key Storage Provider";
constexpr std::string_view kCardCryptoProvider = "Microsoft Base Smart Card Crypto Provider";
constexpr std::string_view kDefaultModule = "msclmd.dll";
/// Where the known cards' modules are installed, when they are.
constexpr std::string_view kSystemModuleFolder = "/usr/lib";
// The drivers whose presence names the card of a reader.
constexpr std::string_view kEpass2003Driver = "/usr/lib/ePass2003/libes_3000gm.so";
constexpr std::string_view kHyperSecuDriver = "/usr/lib/HyperPKI/libHyperPKI11.so";
constexpr std::string_view kDnieDriver = "/usr/lib/dnie/libdnie.so";

enum class AtrCompare { Exact, Mask };

// One row of the table of known cards. The pattern and mask are upper-case hex text, two digits
// per byte, and are compared as text, so an ATR in lower case would match no row that contains
// letters.
struct KnownAtr {
    AtrCompare compare;
    std::string_view pattern;
    std::string_view mask;
    std::string_view cardName;
    std::string_view module;
    std::string_view cryptoProvider;
};

// Searched from the top, and the first matching row wins, so a broad mask must stand below any
// more specific row it could also match. For Mask rows the pattern and mask must have equal
// lengths, otherwise atrMatches rejects every ATR.
constexpr KnownAtr kKnownAtrs[] = {
    {AtrCompare::Exact, "3BFF9600008131FE4380318065B085040120120FFF829000D0", "", "PTeid (GemSafe) 4",
     "pteidmdrv64.dll", "Pteid CSP"},
    {AtrCompare::Exact, "3BD218008131FE58C90316", "", "CardOS V5.3", "cardoscm.dll", kCardCryptoProvider},
    {AtrCompare::Mask, "3B7F00000080318065B000000000120FFE829000", "FFFF00FFFFFFFFFFFFFF00000000FFFFFFFFFFFF",
     "IDPrime MD T=0", "AxaltoCM.dll", kCardCryptoProvider},
    {AtrCompare::Exact, "3BFF9400008131804380318065B0850201F3120FFF82900079", "", "#Republic of Serbia ID card",
     "nstcm.dll", kCardCryptoProvider},
    {AtrCompare::Mask, "3BBF11008131FE4545504100000000000000000000000000",
     "FFFFFFFFFFFFFFFFFFFFFF00000000000000000000000000", "A-Trust Bankcard EPA", "ASignMiniDriver.dll",
     kCardCryptoProvider},
    {AtrCompare::Mask, "3BDD96FF81B1FE451F038031B05202030000000000000000",
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0000000000000000", "A-Trust eCard G3", "ASignMiniDriver.dll",
     kCardCryptoProvider},
    {AtrCompare::Exact, "3BDF18008131FE588031B05202046405C903AC73B7B1D422", "", "A-Trust eCard G4",
     "ASignMiniDriver.dll", kCardCryptoProvider},
};

/// The module names that the first card's maker has used, newest first.
constexpr std::string_view kPteidModules[] = {"pteidmdrv64.dll", "pteidmdrv32.dll", "pteidmdrv.dll"};

// Compares digit by digit under the mask: an 'F' demands equality and any other mask digit leaves
// the position free. With pattern 3B7F00000080... and mask FFFF00FFFFFF..., an ATR starting
// 3B7F96000080 passes these digits because the third byte is free, while one starting 3B7E fails
// at the fourth digit. The lengths must agree first, since the loop indexes all three strings by
// the ATR's length.
bool atrMatches(const KnownAtr& row, std::string_view atr) {
    if (row.compare == AtrCompare::Exact) return atr == row.pattern;
    if (atr.empty() || atr.size() != row.pattern.size() || atr.size() != row.mask.size()) return false;
    for (size_t i = 0; i < atr.size(); ++i) {
        if (row.mask[i] == 'F' && atr[i] != row.pattern[i]) return false;
    }
    return true;
}

/// The first row's maker renamed its module twice; the other cards have one name.
std::span<const std::string_view> moduleNamesOf(const KnownAtr& row) {
    if (row.module == kPteidModules[0]) return kPteidModules;
    // The span points at the module field of the row itself, so the row has to outlive it. That
    // holds for the rows of kKnownAtrs, which have static storage.
    return {&row.module, 1};
}

// A matching ATR is not enough: one of the row's module files must also exist in the system
// folder. Otherwise the result is false with identity unchanged, and identifyCard goes on to its
// next source.
bool checkKnownAtrs(std::string_view atr, CardRegistration& identity, LogBase& log) {
    LogContextExitor context(log, "checkKnownAtrs");
    log.LogData("ATR", atr);
    const auto row = std::ranges::find_if(kKnownAtrs, [&](const KnownAtr& known) { return atrMatches(known, atr); });
    if (row == std::end(kKnownAtrs)) return false;
    log.LogData("cardName", row->cardName);
    const std::span<const std::string_view> names = moduleNamesOf(*row);
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) log.LogInfo("Checking " + std::string(names[i]) + "...");
        const std::string path = std::string(kSystemModuleFolder) + "/" + std::string(names[i]);
        log.LogData("checkingDllPath", path);
        if (FileSys::isFile(path)) {
            // Only the bare file name is handed on. The full path served the existence test, and
            // loadMinidriverDll later opens the module by this name.
            identity = {std::string(row->cardName), std::string(names[i]), std::string(row->cryptoProvider),
                        std::string(kCardKeyStorageProvider), true};
            return true;
        }
        log.LogError("DLL does not exist.");
    }
    return false;
}

// Logs the path, then either the caller's message or the absence, so that a chain of candidates
// leaves a readable trace.
bool driverFound(std::string_view path, std::string_view found, LogBase& log) {
    log.LogData("checkDllExists", path);
    if (!FileSys::isFile(path)) {
        log.LogInfo("DLL does not exist.");
        return false;
    }
    log.LogInfo(found);
    return true;
}

/// Some readers are tokens whose card is known by the driver that is installed for them.
bool identifyByReader(std::string_view reader, std::string_view atr, CardRegistration& identity, LogBase& log) {
    // Replaces the whole identity, leaving both provider names empty because the reader gives no
    // information about them.
    const auto take = [&](std::string_view cardName, std::string_view module) {
        identity = {std::string(cardName), std::string(module), "", "", true};
        return true;
    };
    // The whole reader name has to match, including the trailing number. Once it does, the answer
    // depends on the driver file alone and the ATR test below is not reached.
    if (reader == "FS USB Token 0") {
        if (FileSys::isFile(kEpass2003Driver)) {
            log.LogInfo("Found ePass2003 driver...");
            return take("ePass2003", "eps2003csp11.dll");
        }
        return false;
    }
    if (reader == "HYPERSECU USB Token 0") {
        log.LogInfo("Checking HYPERSECU USB Token 0...");
        // The order sets the preference: with both drivers installed, the HyperPKI module is
        // chosen.
        if (driverFound(kHyperSecuDriver, "Found HyperSECU driver...", log))
            return take("ePass2003", "HyperPKICsp11_2003.dll");
        if (driverFound(kEpass2003Driver, "Found ePass2003 driver...", log))
            return take("ePass2003", "eps2003csp11.dll");
        return false;
    }
    // The compared digits start at offset 12 and number 10, hence the minimum of 22. The length
    // test must come before substr, which throws if the offset lies past the end of the string.
    // The file lookup comes last, so it runs only for an ATR that fits.
    if (atr.starts_with("3B7F") && atr.size() >= 22 && atr.substr(12, 10) == "6A444E4965" &&
        FileSys::isFile(kDnieDriver)) {
        log.LogInfo("Found HID Global OMNIKEY 3x21 driver...");
        return take("DNIeCM", "DNIeCMx64.dll");
    }
    return false;
}

// The library's side of the card data. The allocation and padding callbacks have no context, so they are plain.

void* cspAlloc(size_t size) {
    // Allocation, reallocation and release must stay on the malloc heap together. The module frees
    // blocks from here through cspFree, and moduleBlockHolds asks malloc_usable_size about blocks
    // the module returns.
    return size == 0 || size == kUnknownCount ? nullptr : std::malloc(size);
}

void* cspReAlloc(void* block, size_t size) {
    // A refused size returns null without touching the old block, which remains the caller's to
    // free. Passing 0 on to realloc could release that block instead.
    return size == 0 || size == kUnknownCount ? nullptr : std::realloc(block, size);
}

void cspFree(void* block) {
    std::free(block);
}

// Offers no unpadding: it returns a fixed nonzero code and leaves its output arguments unwritten.
uint32_t cspUnpadData(void*, uint32_t, uint32_t*, uint8_t**) {
    return 0x16;
}

// Keeps a null tag apart from an empty one: the first gives no value, the second an empty string
// that still works as a cache key.
std::optional<std::string> tagText(const char16_t* tag) {
    if (!tag) return std::nullopt;
    return utf16ToUtf8(std::u16string_view(tag));
}

// The context is the pointer that acquireContext stores in pvCacheContext, so it is cast back to
// the Minidriver. Null data is accepted only together with size 0, which caches an empty file.
uint32_t cspCacheAddFile(void* context, const char16_t* tag, uint32_t, const uint8_t* data, size_t size) {
    const auto name = tagText(tag);
    if (!context || !name || (!data && size != 0)) return card_result::kModuleFault;
    return static_cast<Minidriver*>(context)->cacheAddFile(*name, ByteView(data, size));
}

// Hands the module its own malloc block, to be released through cspFree. A miss and a failed
// allocation return the same code as a bad argument, and in all these cases the output arguments
// are not written.
uint32_t cspCacheLookupFile(void* context, const char16_t* tag, uint32_t, uint8_t** data, size_t* size) {
    const auto name = tagText(tag);
    if (!context || !name || !data || !size) return card_result::kModuleFault;
    const auto cached = static_cast<Minidriver*>(context)->cacheLookupFile(*name);
    if (!cached) return card_result::kModuleFault;
    // A module frees what it is given, so even an empty file gets a block.
    auto* copy = static_cast<uint8_t*>(std::malloc(cached->size() + 1));
    if (!copy) return card_result::kModuleFault;
    std::memcpy(copy, cached->data(), cached->size());
    *data = copy;
    *size = cached->size();
    return card_result::kSuccess;
}

// Deleting a tag that is not in the cache still reports success, because erasing an absent key
// does nothing.
uint32_t cspCacheDeleteFile(void* context, const char16_t* tag, uint32_t) {
    const auto name = tagText(tag);
    if (!context || !name) return card_result::kModuleFault;
    static_cast<Minidriver*>(context)->cacheDeleteFile(*name);
    return card_result::kSuccess;
}

// A module can overwrite dwVersion to name the table version it wants. The extra line appears
// whenever the field differs from kCardDataVersion, which includes the versions that
// callAcquireContext sets for its own retries.
void logAcquireFailure(uint32_t code, const CARD_DATA& card, LogBase& log) {
    logCardError(code, log);
    if (card.dwVersion != kCardDataVersion) log.LogDataLong("requested_card_data_version", card.dwVersion);
}

}  // namespace

// Declared outside the unnamed namespace, unlike the other callbacks, so it has external linkage.
// prepareCardData puts its address into the table.
uint32_t cspPadData(CARD_SIGNING_INFO* info, uint32_t maxWidth, uint32_t* paddedSize, uint8_t** padded);

Ref<Minidriver> Minidriver::create() {
    return Ref<Minidriver>(new Minidriver());
}

Minidriver::Minidriver() : freeSpace_(kUnknownFreeSpace) {}

// The module is closed last because the entries in cardData_ point into its code. deleteContext
// takes lock_ itself and also drops reader_, so undoAcquire runs only when there was no delete
// entry to call, for example after a refused acquire.
Minidriver::~Minidriver() {
    LogNull log;
    if (cardData_.pfnCardDeleteContext) (void)deleteContext(log);
    if (reader_) undoAcquire(log);
    module_.close();
}

bool Minidriver::hasContext() const {
    const std::lock_guard lock(lock_);
    return contextAcquired_;
}

std::string Minidriver::atr() const {
    const std::lock_guard lock(lock_);
    return atr_;
}

std::string Minidriver::cardName() const {
    const std::lock_guard lock(lock_);
    return cardName_;
}

// Gives -1 until cacheFreeSpace has stored a real figure, and again after deleteContext.
int Minidriver::maxContainers() const {
    const std::lock_guard lock(lock_);
    return freeSpace_.dwMaxKeyContainers == kUnknownCount ? -1 : static_cast<int>(freeSpace_.dwMaxKeyContainers);
}

// Each step feeds the next: the connection yields the ATR, the ATR yields the module name, and the
// loaded module needs a table holding the ATR, card name and reader handles. Failures up to
// prepareCardData go through undoAcquire, which releases the reader and clears the names. The lock
// is held throughout, so the helpers called here take none.
bool Minidriver::acquireContext(std::string_view readerName, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "acquireContext");
    if (reader_) {
        return log.fail(
            "A context is already established. Call DeleteContext before trying to establish a new "
            "context.");
    }
    reader_ = std::make_unique<PcscContext>();
    CardRegistration identity;
    if (!connectToCard(readerName, log) || !identifyCard(readerName, identity, log)) return undoAcquire(log);
    cardName_ = identity.cardName;
    atr_ = reader_->cardAtr();
    if (!loadMinidriverDll(identity.miniDriver, log)) return undoAcquire(log);
    log.LogInfo("Loaded minidriver DLL.");
    if (!prepareCardData(log)) return undoAcquire(log);
    if (!callAcquireContext(log)) return log.fail("Failed.");
    contextAcquired_ = true;
    // prepareCardData leaves the cache fields zero, so they are filled in only once the module has
    // accepted the table. The pointer to this object is what the cache callbacks cast back.
    cardData_.pvCacheContext = this;
    cardData_.pfnCspCacheAddFile = cspCacheAddFile;
    cardData_.pfnCspCacheLookupFile = cspCacheLookupFile;
    cardData_.pfnCspCacheDeleteFile = cspCacheDeleteFile;
    if (!cacheFreeSpace(log)) return log.fail("Failed.");
    // Drops contents read from an earlier card. ensureContainerMap then reads the map afresh when
    // it is first needed.
    certFileCache_.clear();
    containerMap_.clear();
    return true;
}

// Being connected is not sufficient. Only the "specific" state, in which PC/SC has settled the
// protocol with the card, is accepted, and any other state is reported as a missing card.
bool Minidriver::connectToCard(std::string_view readerName, LogBase& log) {
    if (!reader_->establishContext("user", log)) return false;
    log.LogData("readerName", readerName);
    if (!reader_->connectToCardInReader(readerName, "shared", "no_preference", log)) return false;
    if (reader_->readerStatus() != "specific") {
        log.LogError("No card is in the reader.");
        log.LogData("readerStatus", reader_->readerStatus());
        return false;
    }
    return true;
}

// Needs a connected reader, because the ATR comes from it.
bool Minidriver::identifyCard(std::string_view readerName, CardRegistration& identity, LogBase& log) {
    const std::string& atr = reader_->cardAtr();
    log.LogData("ATR", atr);
    // The three sources are tried in order of evaluation: the built-in table, the registered
    // cards, then the reader's name and installed drivers. The first that succeeds fills identity
    // and the rest are skipped.
    if (!checkKnownAtrs(atr, identity, log) && !calaisRegLookup(atr, identity, log) &&
        !identifyByReader(readerName, atr, identity, log)) {
        return false;
    }
    log.LogData("cardName", identity.cardName);
    log.LogData("dllFilename", identity.miniDriver);
    log.LogData("cryptoProv", identity.cryptoProvider);
    log.LogData("keyStorageProv", identity.keyStorageProvider);
    if (identity.miniDriver == "lasermd.dll") {
        identity.keyStorageProvider = kCardKeyStorageProvider;
        log.LogInfo("Using Microsoft Smart Card Key Storage Provider with lasermd.dll");
    }
    if (identity.cardName == "Giesecke & Devrient Sm@rtCafe 3.2") {
        log.LogError("This card does not support the ScMinidriver API.");
        return log.fail("It supports CNG or PKCS11.");
    }
    // A name made up only of blanks becomes empty here and so falls through to the default module
    // below. The card name and providers found earlier are kept in that case.
    identity.miniDriver = std::string(trimmed(identity.miniDriver));
    if (identity.miniDriver.empty()) {
        log.LogError("This card may not not support the ScMinidriver API.");
        log.LogError("It may support CNG and/or PKCS11..");
        log.LogInfo("Using the default Windows minidriver msclmd.dll");
        identity.miniDriver = kDefaultModule;
    }
    return true;
}

// The module stays open after deleteContext, so acquiring again with the same file name reuses it
// and its entry point. A different name closes the old module first and forgets the pointer into
// it.
bool Minidriver::loadMinidriverDll(const std::string& fileName, LogBase& log) {
    LogContextExitor context(log, "loadMinidriverDll");
    if (module_.isOpen() && moduleName_ == fileName) return true;
    module_.close();
    acquireEntry_ = nullptr;
    moduleName_.clear();
    std::string error;
    if (!module_.open(fileName, error)) {
        log.LogError("LoadLibraryW failed.");
        log.LogData("loadError", error);
        log.LogData("dllFilename", fileName);
        return false;
    }
    acquireEntry_ = reinterpret_cast<PFN_CARD_ACQUIRE_CONTEXT>(module_.symbol("CardAcquireContext"));
    if (!acquireEntry_) {
        module_.close();
        return log.fail("CardAcquireContext function not found.");
    }
    // Recorded only after the entry point was found, so the shortcut at the top cannot accept a
    // module that was only partly loaded.
    moduleName_ = fileName;
    return true;
}

// Builds the table from nothing, so no entry of an earlier module survives. It expects atr_ and
// cardName_ to be set and reader_ to be connected. The table holds pointers into this object's own
// buffers, which must therefore remain unchanged while the module uses it.
bool Minidriver::prepareCardData(LogBase& log) {
    cardData_ = {};
    cardData_.dwVersion = kCardDataVersion;
    const DataBuffer atr = fromHex(atr_);
    if (atr.size() >= sizeof atrBytes_) return log.fail("Card ATR is too long");
    log.LogData("cardData_atr", atr_);
    std::memcpy(atrBytes_, atr.data(), atr.size());
    cardData_.pbAtr = atrBytes_;
    // The length counts bytes, not hex digits: the first known ATR, 50 digits long, gives 25.
    cardData_.cbAtr = static_cast<uint32_t>(atr.size());

    const std::u16string name = utf8ToUtf16(cardName_);
    // The length is counted in UTF-16 units, and a name that fills the whole buffer is refused
    // because the module needs a terminating zero.
    if (name.size() >= std::size(cardNameBuffer_)) return log.fail("Card name is too long");
    log.LogData("cardData_cardName", cardName_);
    // Zeroing the whole buffer supplies that terminator and removes the tail of a longer earlier
    // name.
    std::ranges::fill(cardNameBuffer_, u'\0');
    std::ranges::copy(name, cardNameBuffer_);
    cardData_.pwszCardName = cardNameBuffer_;

    cardData_.pfnCspAlloc = cspAlloc;
    cardData_.pfnCspReAlloc = cspReAlloc;
    cardData_.pfnCspFree = cspFree;
    cardData_.pfnCspPadData = cspPadData;
    cardData_.pfnCspUnpadData = cspUnpadData;
    // These handles belong to reader_, so the module has to be told to delete its context before
    // the reader is released, as deleteContext does.
    cardData_.hSCardCtx = static_cast<uintptr_t>(reader_->contextHandle());
    cardData_.hScard = static_cast<uintptr_t>(reader_->cardHandle());
    return true;
}

// Makes up to three attempts. If the first is refused with the version unchanged or zeroed,
// versions 6 and then 5 are tried. If the module wrote another version, say 4, there is just one
// retry with that 4. The lambda passes cardData_ itself, so each call sees the current version.
bool Minidriver::callAcquireContext(LogBase& log) {
    const auto call = [&] { return callCardModule([&] { return acquireEntry_(&cardData_, 0); }); };
    log.LogInfo("Calling CardAcquireContext with CARD_DATA version=7");
    uint32_t code = call();
    if (code != card_result::kSuccess) {
        logAcquireFailure(code, cardData_, log);
        if (cardData_.dwVersion == kCardDataVersion || cardData_.dwVersion == 0) {
            log.LogInfo("Retry CardAcquireContext with CARD_DATA version=6");
            cardData_.dwVersion = 6;
            code = call();
            if (code != card_result::kSuccess) {
                logAcquireFailure(code, cardData_, log);
                log.LogInfo("Retry CardAcquireContext with CARD_DATA version=5");
                cardData_.dwVersion = 5;
                code = call();
            }
        } else {
            log.LogInfo("Retry CardAcquireContext with requested CARD_DATA version");
            code = call();
        }
    }
    if (code == card_result::kSuccess) return true;
    logCardError(code, log);
    clearModuleTable();
    return false;
}

/// After a refusal nothing that the module wrote into the table may be called.
void Minidriver::clearModuleTable() {
    CARD_DATA prepared{};
    // Keeps the bytes in front of pfnCardDeleteContext and leaves everything from there on zero.
    // The destructor and requireEntry then find null entries and do not call into the module.
    std::memcpy(&prepared, &cardData_, offsetof(CARD_DATA, pfnCardDeleteContext));
    cardData_ = prepared;
}

bool Minidriver::cacheFreeSpace(LogBase& log) {
    LogContextExitor context(log, "cacheFreeSpace");
    if (!requireEntry(cardData_.pfnCardQueryFreeSpace != nullptr, log)) return false;
    // Reset before the query, so a field the module does not write reads as unknown instead of
    // keeping an earlier card's figure.
    freeSpace_ = kUnknownFreeSpace;
    const uint32_t code = callCardModule([&] { return cardData_.pfnCardQueryFreeSpace(&cardData_, 0, &freeSpace_); });
    log.LogDataLong("bytesAvailable", freeSpace_.dwBytesAvailable);
    log.LogDataLong("keyContainersAvailable", freeSpace_.dwKeyContainersAvailable);
    log.LogDataLong("maxKeyContainers", freeSpace_.dwMaxKeyContainers);
    if (code == card_result::kSuccess) return true;
    logCardError(code, log);
    return false;
}

// Ends in a failure result so that callers can return it directly. It takes no lock, since it runs
// under acquireContext's lock or from the destructor, and it leaves the module loaded for a later
// attempt.
bool Minidriver::undoAcquire(LogBase& log) {
    releaseReader(log);
    atr_.clear();
    cardName_.clear();
    cardData_ = {};
    return log.fail("Failed.");
}

void Minidriver::releaseReader(LogBase& log) {
    if (!reader_) return;
    // The card is left as it is, without a reset. The context is released after a successful
    // disconnect. If the disconnect fails, the second branch asks again whether the connection
    // still exists and releases the context only if it is gone. The reader object is dropped in
    // every case.
    if (reader_->isConnected() && reader_->disconnectFromReader("leave", log))
        (void)reader_->releaseContext(log);
    else if (!reader_->isConnected() && reader_->hasContext())
        (void)reader_->releaseContext(log);
    reader_.reset();
}

// The module's delete entry runs first, while the card handles and cache callbacks in the table
// are still valid. Everything is cleared afterwards even if the module reports an error, so false
// does not mean that the context is still there. The module itself stays loaded.
bool Minidriver::deleteContext(LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "deleteContext");
    bool deleted = false;
    if (cardData_.pfnCardDeleteContext) {
        const uint32_t code = callCardModule([&] { return cardData_.pfnCardDeleteContext(&cardData_); });
        deleted = code == card_result::kSuccess;
        if (!deleted) logCardError(code, log);
    } else {
        log.LogError("No context was acquired.");
    }
    if (reader_ && reader_->isConnected()) log.LogInfo("Releasing SCard context...");
    releaseReader(log);
    atr_.clear();
    cardName_.clear();
    std::ranges::fill(atrBytes_, uint8_t{0});
    std::ranges::fill(cardNameBuffer_, u'\0');
    cardData_ = {};
    contextAcquired_ = false;
    moduleFileCache_.clear();
    freeSpace_ = kUnknownFreeSpace;
    certFileCache_.clear();
    containerMap_.clear();
    return deleted;
}

// Adding a tag again replaces its contents. None of the three cache methods locks, because they
// are reached from inside module calls that are made with lock_ already held.
uint32_t Minidriver::cacheAddFile(std::string tag, ByteView data) {
    moduleFileCache_.insert_or_assign(std::move(tag), DataBuffer(data));
    return card_result::kSuccess;
}

std::optional<DataBuffer> Minidriver::cacheLookupFile(const std::string& tag) const {
    const auto found = moduleFileCache_.find(tag);
    if (found == moduleFileCache_.end()) return std::nullopt;
    return found->second;
}

void Minidriver::cacheDeleteFile(const std::string& tag) {
    moduleFileCache_.erase(tag);
}

std::string Minidriver::rsaPaddingScheme() const {
    const std::lock_guard lock(lock_);
    return rsaPaddingScheme_;
}

void Minidriver::setRsaPaddingScheme(std::string_view scheme) {
    const std::lock_guard lock(lock_);
    rsaPaddingScheme_ = scheme;
}

std::string Minidriver::rsaPaddingHash() const {
    const std::lock_guard lock(lock_);
    return rsaPaddingHash_;
}

void Minidriver::setRsaPaddingHash(std::string_view hash) {
    const std::lock_guard lock(lock_);
    rsaPaddingHash_ = hash;
}

// Shared by the operations of the card object.

void logCardError(uint32_t code, LogBase& log) {
    log.LogError(pcscResultName(code));
    log.LogHex("scardError", code);
}

// Checks a length claimed by the module before anything is read. The block must come from the
// malloc heap. The usable size may exceed the requested one, so this keeps reads inside the heap
// block rather than inside the exact size requested. A null block holds nothing, not even a claim
// of 0.
bool moduleBlockHolds(const void* block, size_t claimed) {
    return block && malloc_usable_size(const_cast<void*>(block)) >= claimed;
}

// The table is zeroed before an acquire and after a delete, so a null entry usually means there is
// no context. An entry that the module does not offer gives the same message.
bool requireEntry(bool offered, LogBase& log) {
    return offered || log.fail("Must first AcquireContext.");
}

// Identifier 0 and those above 7 give an empty name: 1 is "user", 8 is "".
std::string_view pinRoleName(uint32_t pinId) {
    constexpr std::string_view kNames[] = {"", "user", "admin", "role3", "role4", "role5", "role6", "role7"};
    return pinId < std::size(kNames) ? kNames[pinId] : "";
}

// Bit n of the set stands for identifier n, and bit 0 is ignored. The array index counts the roles
// found, not the identifiers, so the array has no gaps: a set of 0x0A has bits 1 and 3 and writes
// "user" at index 0 and "role3" at index 1.
void addPinRolesToJson(uint32_t pinSet, std::string_view path, JsonObject& json) {
    const std::string element = std::string(path) + "[i]";
    int index = 0;
    for (uint32_t pinId = 1; pinId <= 7; ++pinId) {
        if ((pinSet & (1u << pinId)) == 0) continue;
        json.i = index++;
        json.updateString(element, pinRoleName(pinId));
    }
}

}  // namespace vantrel
