// What the card module reports about its card, as JSON.
#include <set>

#include "core/hex.h"
#include "core/log_base.h"
#include "core/utf.h"
#include "json/json_object.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"

namespace vantrel {
namespace {

// One bit of a flag word and the text that stands for it in the JSON. flag is the mask itself, not
// a bit number, because appendFlags tests it with AND.
struct FlagName {
    uint32_t flag;
    std::string_view name;
};

// The order of the rows is the order of the names in the JSON array. A bit without a row here is
// dropped without a log line.
constexpr FlagName kImportSupport[] = {{1, "plainText"}, {2, "rsaKeyest"}, {4, "eccKeyest"}, {8, "symmetric"}};
// Starts at 2 because bit 1 is handled apart: addAlgorithms asks for it in a query of its own and
// writes it as "block".
constexpr FlagName kPaddingSchemes[] = {{2, "pkcs1"}, {4, "pss"}, {8, "oaep"}};

// Appends the name of each set bit that has a row. The index is taken by reference, so a caller
// can continue an array that it has already begun. With flags 5 and kImportSupport from index 0,
// element 0 becomes "plainText", element 1 "eccKeyest", and index ends at 2.
void appendFlags(uint32_t flags, std::span<const FlagName> names, std::string_view array, int& index,
                 JsonObject& json) {
    // The path keeps a literal [i]; the position comes from json.i, which therefore has to be set
    // before each update.
    const std::string element = std::string(array) + "[i]";
    for (const FlagName& row : names) {
        if ((flags & row.flag) == 0) continue;
        json.i = index++;
        json.updateString(element, row.name);
    }
}

/// Zero-terminated UTF-16 names ended by an empty name, or by the data.
std::vector<std::string> utf16Names(ByteView data) {
    std::vector<std::string> names;
    std::u16string name;
    // Comparing at + 1 with the size skips an odd last byte and also holds for empty data, where
    // size() - 1 would wrap around. A last name without its zero unit is not returned.
    for (size_t at = 0; at + 1 < data.size(); at += 2) {
        // The low byte comes first: 41 00 gives 0x0041. The shift binds tighter than the OR, so no
        // brackets are needed.
        const char16_t unit = static_cast<char16_t>(data[at] | data[at + 1] << 8);
        if (unit != 0) {
            name.push_back(unit);
            continue;
        }
        // A zero unit with nothing collected is the empty name that ends the list: A 0 B 0 0 gives
        // "A" and "B", and whatever follows is ignored.
        if (name.empty()) break;
        names.push_back(utf16ToUtf8(name));
        name.clear();
    }
    return names;
}

/// The GUID as its record is laid out: the first three fields are little-endian.
std::string guidText(ByteView bytes) {
    // The fixed offsets below need all 16 bytes, so addIdentity checks the length before it calls
    // this.
    DataBuffer ordered(bytes);
    // Bytes 33 22 11 00 55 44 77 66 come out as 00112233-4455-6677; the last eight bytes keep
    // their order.
    std::reverse(ordered.begin(), ordered.begin() + 4);
    std::swap(ordered[4], ordered[5]);
    std::swap(ordered[6], ordered[7]);
    const std::string hex = toHexLower(ordered.view());
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

}  // namespace

// Hands back the module's own code and leaves logging to the caller, so that addIdentity can word
// the failure of an optional property differently. The length in returned is passed on as the
// module gave it, without a check against size.
uint32_t Minidriver::getProperty(const char16_t* name, void* buffer, uint32_t size, uint32_t& returned,
                                 uint32_t flags) {
    returned = 0;
    return callCardModule([&] {
        return cardData_.pfnCardGetProperty(&cardData_, name, static_cast<uint8_t*>(buffer), size, &returned, flags);
    });
}

/// False, with the message, when the module does not give the property.
bool Minidriver::readProperty(const char16_t* name, void* buffer, uint32_t size, uint32_t& returned, uint32_t flags,
                              std::string_view failure, LogBase& log) {
    const uint32_t code = getProperty(name, buffer, size, returned, flags);
    if (code == card_result::kSuccess) {
        // Callers build views of this length over their buffers, so a module that claims 600 bytes
        // for a 512-byte buffer must not carry the view past its end.
        returned = std::min(returned, size);
        return true;
    }
    log.LogError(failure);
    logCardError(code, log);
    return false;
}

// Asks for the properties one by one under the lock. One that fails is logged and its member is
// left out, and the rest are still read. The result follows the free space query alone, so false
// can come with a partly filled object.
bool Minidriver::getCardProperties(JsonObject& json, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "GetCardProperties");
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    // Emptied before the entry point is checked, so a module that cannot answer leaves no members
    // from an earlier call.
    json.resetToEmpty();
    if (!requireEntry(cardData_.pfnCardGetProperty != nullptr, log)) return false;
    uint32_t returned = 0;
    // For properties that are a single 32-bit word. The optional keeps a failed query apart from a
    // valid answer of 0, such as a card that is not read-only.
    const auto word = [&](const char16_t* name, uint32_t flags, std::string_view failure) -> std::optional<uint32_t> {
        uint32_t value = 0;
        if (!readProperty(name, &value, sizeof value, returned, flags, failure, log)) return std::nullopt;
        return value;
    };

    CARD_FREE_SPACE_INFO space = {1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const bool gotFreeSpace =
        readProperty(u"Free Space", &space, sizeof space, returned, 0, "Unable to get CP_CARD_FREE_SPACE", log);
    if (gotFreeSpace) {
        json.updateInt("bytesAvailable", space.dwBytesAvailable);
        json.updateInt("containersAvailable", space.dwKeyContainersAvailable);
        json.updateInt("maxKeyContainers", space.dwMaxKeyContainers);
    }
    CARD_CAPABILITIES capabilities = {1, 0, 0};
    if (readProperty(u"Capabilities", &capabilities, sizeof capabilities, returned, 0,
                     "Unable to get CP_CARD_CAPABILITIES", log)) {
        json.updateBool("capabilities.fCertificateCompression", capabilities.fCertificateCompression != 0);
        json.updateBool("capabilities.fKeyGen", capabilities.fKeyGen != 0);
    }
    CARD_KEY_SIZES sizes = {1, 0, 0, 0, 0};
    if (readProperty(u"Key Sizes", &sizes, sizeof sizes, returned, 1, "Unable to get CP_CARD_KEYSIZES", log)) {
        json.updateInt("keySizes.minimumBitlen", sizes.dwMinimumBitlen);
        json.updateInt("keySizes.defaultBitlen", sizes.dwDefaultBitlen);
        json.updateInt("keySizes.maximumBitlen", sizes.dwMaximumBitlen);
        json.updateInt("keySizes.incrementalBitlen", sizes.dwIncrementalBitlen);
    }
    if (const auto readOnly = word(u"Read Only Mode", 0, "Unable to get CP_CARD_READ_ONLY")) {
        json.updateBool("readOnly", *readOnly != 0);
    }
    if (const auto mode = word(u"Cache Mode", 0, "Unable to get CP_CARD_CACHE_MODE")) {
        // The empty first entry lets the mode serve as the index: 2 gives "session". The range
        // test keeps the index inside the table, and a mode outside 1 to 3 leaves the member out.
        constexpr std::string_view kModes[] = {"", "global", "session", "none"};
        if (*mode >= 1 && *mode <= 3) json.updateString("cacheMode", kModes[*mode]);
    }
    if (const auto enrollment =
            word(u"Supports Windows x.509 Enrollment", 0, "Unable to get CP_SUPPORTS_WIN_X509_ENROLLMENT")) {
        json.updateBool("supportsWinX509Enrollment", *enrollment != 0);
    }
    // addIdentity, addPins and addAlgorithms neither take the lock nor test the entry point; they
    // rely on both having been done above.
    addIdentity(json, log);
    addPins(json, log);
    if (const auto support = word(u"Key Import Support", 0, "Unable to get CP_KEY_IMPORT_SUPPORT")) {
        int index = 0;
        appendFlags(*support, kImportSupport, "importSupport", index, json);
    }
    addAlgorithms(json, log);
    return gotFreeSpace;
}

void Minidriver::addIdentity(JsonObject& json, LogBase& log) {
    uint8_t buffer[512];
    uint32_t returned = 0;
    if (readProperty(u"Card Identifier", buffer, sizeof buffer, returned, 0, "Unable to get CP_CARD_GUID", log)) {
        // Another length is logged rather than formatted, because guidText reads 16 bytes at fixed
        // offsets.
        if (returned == 16) {
            json.updateString("guid", guidText(ByteView(buffer, 16)));
        } else {
            log.LogError("GUID is not 16 bytes");
            log.LogDataLong("guidLen", returned);
        }
    }
    const uint32_t code = getProperty(u"Card Serial Number", buffer, sizeof buffer, returned, 0);
    if (code == card_result::kSuccess) {
        // This value came through getProperty, not readProperty, so its length still has to be
        // limited to the buffer here.
        json.updateString("serial", toHexLower(ByteView(buffer, std::min<size_t>(returned, sizeof buffer))));
    } else {
        log.LogError("Unable to get CP_CARD_SERIAL_NO.");
        log.LogError("The serial number is an optional property not supported by all cards.");
        logCardError(code, log);
    }
}

void Minidriver::addPins(JsonObject& json, LogBase& log) {
    uint32_t pins = 0;
    uint32_t returned = 0;
    if (readProperty(u"PIN List", &pins, sizeof pins, returned, 0, "Unable to get CP_CARD_LIST_PINS", log)) {
        addPinRolesToJson(pins, "pins", json);
        // Bit n of the list stands for PIN n, so 0x06 asks about PINs 1 and 2. Bit 0 is not
        // queried.
        for (uint32_t pinId = 1; pinId <= 7; ++pinId) {
            // The result is dropped on purpose: one PIN without information must not stop the
            // others.
            if (pins & (1u << pinId)) (void)getPinInfo(pinId, pinRoleName(pinId), json, log);
        }
    }
    uint32_t authenticated = 0;
    if (readProperty(u"Authenticated State", &authenticated, sizeof authenticated, returned, 0,
                     "Unable to get CP_CARD_AUTHENTICATED_STATE", log)) {
        addPinRolesToJson(authenticated, "authenticatedState", json);
    }
}

void Minidriver::addAlgorithms(JsonObject& json, LogBase& log) {
    uint8_t buffer[1024];
    uint32_t returned = 0;
    // The two queries below can name the same algorithm; the set lets the first mention stand and
    // drops the repeats.
    std::set<std::string> listed;
    int index = 0;
    for (const uint32_t flags : {1u, 2u}) {
        if (!readProperty(u"Algorithms", buffer, sizeof buffer, returned, flags, "Unable to get CP_ENUM_ALGORITHMS.",
                          log)) {
            // A failed query costs only its own names; the other flag is still tried.
            continue;
        }
        for (const std::string& name : utf16Names(ByteView(buffer, returned))) {
            // Skipped before index moves on, so repeats leave no gaps in the array.
            if (!listed.insert(name).second) continue;
            json.i = index++;
            json.updateString("algorithms[i]", name);
        }
    }
    // Restarts for paddingSchemes and then runs on through both queries. If the first gives 1 and
    // the second 6, the array is "block", "pkcs1", "pss".
    index = 0;
    uint32_t schemes = 0;
    if (readProperty(u"Padding Schemes", &schemes, sizeof schemes, returned, 1, "Unable to get CP_PADDING_SCHEMES",
                     log) &&
        (schemes & 1)) {
        json.i = index++;
        json.updateString("paddingSchemes[i]", "block");
    }
    if (readProperty(u"Padding Schemes", &schemes, sizeof schemes, returned, 2, "Unable to get CP_PADDING_SCHEMES",
                     log)) {
        appendFlags(schemes, kPaddingSchemes, "paddingSchemes", index, json);
    }
    uint8_t modes[512];
    if (readProperty(u"Chaining Modes", modes, sizeof modes, returned, 0, "Unable to get CP_CHAINING_MODES .", log)) {
        index = 0;
        for (const std::string& name : utf16Names(ByteView(modes, returned))) {
            json.i = index++;
            json.updateString("chainingModes[i]", name);
        }
    }
}

}  // namespace vantrel
