/*
 * Turns the reader service's numbers into words for logs and callers, and callers' words into the
 * numbers the service takes. The code is table lookups and short comparisons that keep no state,
 * so the functions can be called in any order. Result codes are found by their distance from the
 * first code of a range, while explanations, attributes and state bits are found by scanning a
 * table, where the order of entries can decide the answer. Most words that are not recognised
 * quietly give a default; an unknown attribute name gives an empty optional, and an unknown code
 * or card state gives hex digits.
 */
#include "pki/card/pcsc_names.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/ascii.h"
#include "core/log_base.h"
#include "pki/card/pcsc_context.h"

namespace vantrel {
namespace {

// The code of the first entry in kErrorNames; pcscResultName subtracts it to get the index.
constexpr uint32_t kFirstError = 0x80100001;
constexpr uint32_t kFirstWarning = 0x80100065;
// Here the client library reports "unsupported feature" with the code the published set gives "unexpected".
constexpr uint32_t kUnsupportedFeature = 0x8010001F;

// Found by position, so entries must follow the codes without a gap: 0x80100009 - 0x80100001 = 8
// gives SCARD_E_UNKNOWN_READER. A name left out would shift all the later ones.
// SCARD_E_UNEXPECTED, at index 30, keeps its place although pcscResultName answers that code
// earlier.
constexpr std::string_view kErrorNames[] = {
    "SCARD_F_INTERNAL_ERROR",
    "SCARD_E_CANCELLED",
    "SCARD_E_INVALID_HANDLE",
    "SCARD_E_INVALID_PARAMETER",
    "SCARD_E_INVALID_TARGET",
    "SCARD_E_NO_MEMORY",
    "SCARD_F_WAITED_TOO_LONG",
    "SCARD_E_INSUFFICIENT_BUFFER",
    "SCARD_E_UNKNOWN_READER",
    "SCARD_E_TIMEOUT",
    "SCARD_E_SHARING_VIOLATION",
    "SCARD_E_NO_SMARTCARD",
    "SCARD_E_UNKNOWN_CARD",
    "SCARD_E_CANT_DISPOSE",
    "SCARD_E_PROTO_MISMATCH",
    "SCARD_E_NOT_READY",
    "SCARD_E_INVALID_VALUE",
    "SCARD_E_SYSTEM_CANCELLED",
    "SCARD_F_COMM_ERROR",
    "SCARD_F_UNKNOWN_ERROR",
    "SCARD_E_INVALID_ATR",
    "SCARD_E_NOT_TRANSACTED",
    "SCARD_E_READER_UNAVAILABLE",
    "SCARD_P_SHUTDOWN",
    "SCARD_E_PCI_TOO_SMALL",
    "SCARD_E_READER_UNSUPPORTED",
    "SCARD_E_DUPLICATE_READER",
    "SCARD_E_CARD_UNSUPPORTED",
    "SCARD_E_NO_SERVICE",
    "SCARD_E_SERVICE_STOPPED",
    "SCARD_E_UNEXPECTED",
    "SCARD_E_ICC_INSTALLATION",
    "SCARD_E_ICC_CREATEORDER",
    "SCARD_E_UNSUPPORTED_FEATURE",
    "SCARD_E_DIR_NOT_FOUND",
    "SCARD_E_FILE_NOT_FOUND",
    "SCARD_E_NO_DIR",
    "SCARD_E_NO_FILE",
    "SCARD_E_NO_ACCESS",
    "SCARD_E_WRITE_TOO_MANY",
    "SCARD_E_BAD_SEEK",
    "SCARD_E_INVALID_CHV",
    "SCARD_E_UNKNOWN_RES_MNG",
    "SCARD_E_NO_SUCH_CERTIFICATE",
    "SCARD_E_CERTIFICATE_UNAVAILABLE",
    "SCARD_E_NO_READERS_AVAILABLE",
    "SCARD_E_COMM_DATA_LOST",
    "SCARD_E_NO_KEY_CONTAINER",
    "SCARD_E_SERVER_TOO_BUSY",
    "SCARD_E_PIN_CACHE_EXPIRED",
    "SCARD_E_NO_PIN_CACHE",
    "SCARD_E_READ_ONLY_CARD",
};

// Found by position like the errors, from 0x80100065: 0x80100069 is index 4, SCARD_W_REMOVED_CARD.
constexpr std::string_view kWarningNames[] = {
    "SCARD_W_UNSUPPORTED_CARD",
    "SCARD_W_UNRESPONSIVE_CARD",
    "SCARD_W_UNPOWERED_CARD",
    "SCARD_W_RESET_CARD",
    "SCARD_W_REMOVED_CARD",
    "SCARD_W_SECURITY_VIOLATION",
    "SCARD_W_WRONG_CHV",
    "SCARD_W_CHV_BLOCKED",
    "SCARD_W_EOF",
    "SCARD_W_CANCELLED_BY_USER",
    "SCARD_W_CARD_NOT_AUTHENTICATED",
    "SCARD_W_CACHE_ITEM_NOT_FOUND",
    "SCARD_W_CACHE_ITEM_STALE",
    "SCARD_W_CACHE_ITEM_TOO_BIG",
};

struct Explanation {
    uint32_t result;
    std::string_view text;
};

// Searched by value, so the order is free and gaps are allowed. Unsupported feature is listed
// under both its published code and the one this platform's library uses, so either gets the same
// sentence.
constexpr Explanation kExplanations[] = {
    {0x80100069,
     "The smart card has been removed, so that further communication is not possible (SCARD_W_REMOVED_CARD)"},
    {0x80100002, "The action was cancelled by an SCardCancel request. (SCARD_E_CANCELLED)"},
    {0x80100008,
     "cbRecvLength was not large enough for the reader response. The expected size is now in lpBytesReturned (SCARD_E_INSUFFICIENT_BUFFER)"},
    {0x80100003, "Invalid hCard handle (SCARD_E_INVALID_HANDLE)"},
    {0x80100004,
     "pbSendBuffer is NULL or cbSendLength is null and the IFDHandler is version 2.0 (without dwControlCode) (SCARD_E_INVALID_PARAMETER)"},
    {0x80100011, "Invalid value was presented (SCARD_E_INVALID_VALUE)"},
    {0x8010001D, "The server is not running (SCARD_E_NO_SERVICE)"},
    {0x80100016, "Data exchange not successful (SCARD_E_NOT_TRANSACTED)"},
    {0x80100017, "The reader has been removed(SCARD_E_READER_UNAVAILABLE)"},
    {0x80100022, "Driver does not support (SCARD_E_UNSUPPORTED_FEATURE)"},
    {kUnsupportedFeature, "Driver does not support (SCARD_E_UNSUPPORTED_FEATURE)"},
    {0x80100013, "An internal communications error has been detected (SCARD_F_COMM_ERROR)"},
    {0x80100068, "The card has been reset by another application (SCARD_W_RESET_CARD)"},
    {0x80100009, "The specified reader name is not recognized. (SCARD_E_UNKNOWN_READER)"},
    {0x8010000C,
     "The operation requires a Smart Card, but no Smart Card is currently in the device. (SCARD_E_NO_SMARTCARD)"},
    {0x8010002E, "Cannot find a smart card reader. (SCARD_E_NO_READERS_AVAILABLE)"},
    {0x80100067,
     "Power has been removed from the smart card, so that further communication is not possible. (SCARD_W_UNPOWERED_CARD)"},
};

struct Attribute {
    std::string_view name;
    pcsc::Word id;
};

// The first name that the caller's text contains wins, so a name that lies inside another must
// come after it. "ASYNC_PROTOCOL_TYPES" contains "SYNC_PROTOCOL_TYPES": with the two swapped, a
// request for 0x30120 would get 0x30126.
constexpr Attribute kAttributes[] = {
    {"ASYNC_PROTOCOL_TYPES", 0x30120},
    {"ATR_STRING", 0x90303},
    {"CHANNEL_ID", 0x20110},
    {"CHARACTERISTICS", 0x60150},
    {"CURRENT_BWT", 0x80209},
    {"CURRENT_CLK", 0x80202},
    {"CURRENT_CWT", 0x8020A},
    {"CURRENT_D", 0x80204},
    {"CURRENT_EBC_ENCODING", 0x8020B},
    {"CURRENT_F", 0x80203},
    {"CURRENT_IFSC", 0x80207},
    {"CURRENT_IFSD", 0x80208},
    {"CURRENT_IO_STATE", 0x90302},
    {"CURRENT_N", 0x80205},
    {"CURRENT_PROTOCOL_TYPE", 0x80201},
    {"CURRENT_W", 0x80206},
    {"DEFAULT_CLK", 0x30121},
    {"DEFAULT_DATA_RATE", 0x30123},
    {"DEVICE_FRIENDLY_NAME", 0x7FFF0003},
    {"DEVICE_IN_USE", 0x7FFF0002},
    {"DEVICE_SYSTEM_NAME", 0x7FFF0004},
    {"DEVICE_UNIT", 0x7FFF0001},
    {"ESC_AUTHREQUEST", 0x7A005},
    {"ESC_CANCEL", 0x7A003},
    {"ESC_RESET", 0x7A000},
    {"EXTENDED_BWT", 0x8020C},
    {"ICC_INTERFACE_STATUS", 0x90301},
    {"ICC_PRESENCE", 0x90300},
    {"ICC_TYPE_PER_ATR", 0x90304},
    {"MAX_CLK", 0x30122},
    {"MAX_DATA_RATE", 0x30124},
    {"MAX_IFSD", 0x30125},
    {"MAXINPUT", 0x7A007},
    {"POWER_MGMT_SUPPORT", 0x40131},
    {"SUPRESS_T1_IFS_REQUEST", 0x7FFF0007},
    {"SYNC_PROTOCOL_TYPES", 0x30126},
    {"USER_AUTH_INPUT_DEVICE", 0x50142},
    {"USER_TO_CARD_AUTH_DEVICE", 0x50140},
    {"VENDOR_IFD_SERIAL_NO", 0x10103},
    {"VENDOR_IFD_TYPE", 0x10101},
    {"VENDOR_IFD_VERSION", 0x10102},
    {"VENDOR_NAME", 0x10100},
};

// The flag is tested with a bitwise and, so an entry with flag 0 could never match; that is why
// "unaware" is not in the reader table.
struct StateName {
    pcsc::Word flag;
    std::string_view name;
};

// The order here is the order of the words in readerStateNames' result.
constexpr StateName kReaderStates[] = {
    {pcsc::state::ignore, "ignore"}, {pcsc::state::unknown, "unknown"}, {pcsc::state::unavailable, "unavailable"},
    {pcsc::state::empty, "empty"},   {pcsc::state::present, "present"}, {pcsc::state::exclusive, "exclusive"},
    {pcsc::state::inUse, "inuse"},   {pcsc::state::mute, "mute"},       {pcsc::state::atrMatch, "atrMatch"},
};

// Highest first: a status read sets every bit that holds.
constexpr StateName kCardStates[] = {
    {pcsc::card::specific, "specific"},   {pcsc::card::negotiable, "negotiable"}, {pcsc::card::powered, "powered"},
    {pcsc::card::swallowed, "swallowed"}, {pcsc::card::present, "present"},       {pcsc::card::absent, "absent"},
};

}  // namespace

// Tries the special cases first, then the two ranges, and falls back to hex digits, so the result
// is never empty.
std::string pcscResultName(uint32_t result) {
    if (result == 0) return "SCARD_S_SUCCESS";
    // Must come before the range test: 0x8010001F also lies in the error range and would come out
    // as SCARD_E_UNEXPECTED.
    if (result == kUnsupportedFeature) return "SCARD_E_UNSUPPORTED_FEATURE";
    // The bound comes from the table's size: 52 names cover 0x80100001 to 0x80100034, and a name
    // added at the end widens the range by itself.
    if (result >= kFirstError && result < kFirstError + std::size(kErrorNames))
        return std::string(kErrorNames[result - kFirstError]);
    if (result >= kFirstWarning && result < kFirstWarning + std::size(kWarningNames))
        return std::string(kWarningNames[result - kFirstWarning]);
    // The mask leaves at most four digits, so they and the terminator fit: 0x80100073, just past
    // the last warning, gives "0073".
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", result & 0xFFFF);
    return digits;
}

// The code is logged in hex for every result; the sentence follows only for a code in
// kExplanations.
void logScardError(pcsc::Result result, LogBase& log) {
    const uint32_t code = pcsc::resultCode(result);
    log.LogHex("PcscErrorCode", code);
    const auto found = std::ranges::find(kExplanations, code, &Explanation::result);
    if (found != std::end(kExplanations)) log.LogError(found->text);
}

// Joins the word of each set bit with commas, with none before the first: present and inUse
// together give "present,inuse".
std::string readerStateNames(pcsc::Word state) {
    std::string names;
    for (const StateName& entry : kReaderStates) {
        if ((state & entry.flag) == 0) continue;
        if (!names.empty()) names += ',';
        names += entry.name;
    }
    // Bits outside the table add no word, so a mask holding only such bits also reads "unaware".
    return names.empty() ? "unaware" : names;
}

namespace pcsc {

// Takes the outcome of the null test rather than the pointer, so this one body serves
// functionFound for every function type.
bool functionPresent(bool present, std::string_view name, LogBase& log) {
    if (present) return true;
    log.LogError("Function not found in winscard.dll");
    log.LogData("functionName", name);
    return log.fail("Failed.");
}

// Compares exactly: "System" would give the user scope, so the caller has to trim and lower-case
// first.
Word scopeOf(std::string_view scope) {
    if (scope == "system") return scope::system;
    return scope == "terminal" ? scope::terminal : scope::user;
}

// Any other text, the empty one included, means shared.
Word shareModeOf(std::string_view shareMode) {
    if (equalsIgnoreCase(shareMode, "exclusive")) return share::exclusive;
    return equalsIgnoreCase(shareMode, "direct") ? share::direct : share::shared;
}

// The result is a mask. Only the exact text "0" gives no protocol at all; an empty or unknown text
// such as "T=1" offers both T0 and T1.
Word preferredProtocolsOf(std::string_view protocol) {
    if (equalsIgnoreCase(protocol, "T0")) return protocol::t0;
    if (equalsIgnoreCase(protocol, "T1")) return protocol::t1;
    if (equalsIgnoreCase(protocol, "raw")) return protocol::raw;
    return protocol == "0" ? 0 : protocol::t0 | protocol::t1;
}

// An unknown word leaves the card as it is.
Word dispositionOf(std::string_view disposition) {
    if (equalsIgnoreCase(disposition, "reset")) return disposition::reset;
    if (equalsIgnoreCase(disposition, "unpower")) return disposition::unpower;
    return equalsIgnoreCase(disposition, "eject") ? disposition::eject : disposition::leave;
}

// The order of the tests decides when several words occur: "eject or reset" gives reset, wherever
// the words stand in the text.
Word initializationOf(std::string_view action) {
    if (action.find("reset") != std::string_view::npos) return disposition::reset;
    if (action.find("unpower") != std::string_view::npos) return disposition::unpower;
    return action.find("eject") != std::string_view::npos ? disposition::eject : disposition::leave;
}

// A transmission names one protocol, so the default here is T0 alone, not the mask that
// preferredProtocolsOf gives.
Word sendProtocolOf(std::string_view protocol) {
    if (equalsIgnoreCase(protocol, "T1")) return protocol::t1;
    return equalsIgnoreCase(protocol, "raw") ? protocol::raw : protocol::t0;
}

// Compares whole values, not bits: a mask of T0 and T1 together is "undefined".
std::string_view protocolName(Word active) {
    if (active == protocol::t0) return "T0";
    if (active == protocol::t1) return "T1";
    return active == protocol::raw ? "raw" : "undefined";
}

// An active protocol counts as specific even when that bit is clear. Otherwise the highest set bit
// names the state: powered, swallowed and present together give "powered".
std::string cardStateName(Word state, Word active) {
    if ((state & card::specific) || active != protocol::undefined) return "specific";
    for (const StateName& entry : kCardStates) {
        if (state & entry.flag) return std::string(entry.name);
    }
    // Reached when none of the table's bits is set; a state of 0 gives "0000".
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(state & 0xFFFF));
    return digits;
}

// The text may be longer than the name, so a prefixed form such as "SCARD_ATTR_ATR_STRING" finds
// ATR_STRING.
std::optional<Word> attributeIdOf(std::string_view name) {
    for (const Attribute& attribute : kAttributes) {
        if (containsSubstringNoCase(name, attribute.name)) return attribute.id;
    }
    return std::nullopt;
}

}  // namespace pcsc
}  // namespace vantrel
