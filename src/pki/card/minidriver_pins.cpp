// The card's PINs: logging in by role, changing a PIN, logging out, and what the card says of each PIN.
#include <charconv>

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/unicode_text.h"
#include "json/json_object.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"

namespace vantrel {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

/// The bytes of a PIN are wiped when they go, and so is the text they are taken from.
DataBuffer pinBytes(std::string&& bytes) {
    DataBuffer pin;
    pin.setSecure();
    pin.append(std::string_view(bytes));
    secureClear(bytes);
    return pin;
}

/// Like atoi: an optional sign and the digits that follow it; 0 when there are none.
long leadingNumber(std::string_view text) {
    long value = 0;
    const char* begin = text.data();
    if (!text.empty() && text[0] == '+') ++begin;
    std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

std::string_view pinTypeName(uint32_t type) {
    constexpr std::string_view kNames[] = {"regular", "biometric", "challenge/response", "none"};
    return type < std::size(kNames) ? kNames[type] : "unknown";
}

std::string_view pinPurposeName(uint32_t purpose) {
    constexpr std::string_view kNames[] = {"authentication", "digitalSignature", "encryption", "nonRepudiation",
                                           "administrator",  "primaryCard",      "unblockOnly"};
    return purpose < std::size(kNames) ? kNames[purpose] : "unknown";
}

std::string_view cachePolicyName(uint32_t policy) {
    constexpr std::string_view kNames[] = {"normal", "timed", "none", "alwaysPrompt"};
    return policy < std::size(kNames) ? kNames[policy] : "";
}

std::string eightHexDigits(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

/// Text is a JSON PIN set only when it is a whole JSON object: a PIN may hold any character.
std::optional<JsonObject> pinSetOf(std::string_view text) {
    const std::string_view object = trimmed(text, kBlanks);
    if (object.size() < 2 || object.front() != '{' || object.back() != '}') return std::nullopt;
    JsonObject set;
    if (!set.loadJson(object)) return std::nullopt;
    // The parser takes any text; braces around what gives no member are a PIN, unless nothing is between them.
    if (set.size() == 0 && !trimmed(object.substr(1, object.size() - 2), kBlanks).empty()) return std::nullopt;
    return set;
}

}  // namespace

uint32_t Minidriver::resolvePinRole(std::string_view role) {
    const std::string text = lowerUtf8(trimmed(role, kBlanks));
    if (containsSubstring(text, "admin")) return ROLE_ADMINISTRATOR;
    const long number = leadingNumber(text);
    return number >= 3 && number <= 7 ? static_cast<uint32_t>(number) : ROLE_USER;
}

bool Minidriver::isPinAuthenticated() const {
    const std::lock_guard lock(lock_);
    return pinAuthenticated_;
}

int Minidriver::pinResult(uint32_t code, uint32_t attempts, LogBase& log) {
    if (code == card_result::kSuccess) return pin_result::kAccepted;
    if (code == card_result::kWrongPin) {
        log.LogError("Incorrect PIN.");
        log.LogDataLong("numAttemptsRemaining", attempts);
        // A wrong PIN must never read as the 0 of success: with no attempts left the PIN is now blocked.
        return attempts == 0 ? pin_result::kBlocked : static_cast<int>(attempts);
    }
    if (code == card_result::kPinBlocked) {
        log.LogError("PIN is already blocked because of too many incorrect attempts.");
        return pin_result::kBlocked;
    }
    logCardError(code, log);
    return pin_result::kFailed;
}

int Minidriver::authenticatePin(uint32_t pinId, ByteView pin, LogBase& log) {
    LogContextExitor context(log, "pinAuthenticate");
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    if (!requireEntry(cardData_.pfnCardAuthenticateEx || cardData_.pfnCardAuthenticatePin, log)) {
        return pin_result::kFailed;
    }
    uint32_t attempts = 0;
    const auto size = static_cast<uint32_t>(pin.size());
    const uint32_t code = callCardModule([&] {
        if (cardData_.pfnCardAuthenticateEx) {
            return cardData_.pfnCardAuthenticateEx(&cardData_, pinId, 0, pin.data(), size, nullptr, nullptr, &attempts);
        }
        const char16_t* user = pinId == ROLE_ADMINISTRATOR ? u"admin" : u"user";
        return cardData_.pfnCardAuthenticatePin(&cardData_, user, pin.data(), size, &attempts);
    });
    pinAuthenticated_ = code == card_result::kSuccess;
    return pinResult(code, attempts, log);
}

int Minidriver::pinAuthenticate(std::string_view role, std::string_view pin, LogBase& log) {
    const std::lock_guard lock(lock_);
    return authenticatePin(resolvePinRole(role), pinBytes(utf8ToAnsi(pin)).view(), log);
}

int Minidriver::pinAuthenticateHex(std::string_view role, std::string_view pinHex, LogBase& log) {
    const std::lock_guard lock(lock_);
    DataBuffer pin;
    pin.setSecure();
    hexDecodeBytes(pinHex, pin);
    return authenticatePin(resolvePinRole(role), pin.view(), log);
}

bool Minidriver::multiPinAuthenticate(std::string_view pinText, LogBase& log) {
    return authenticatePinText(pinText, log) == pin_result::kAccepted;
}

int Minidriver::authenticatePinText(std::string_view pinText, LogBase& log) {
    const std::lock_guard lock(lock_);
    const std::optional<JsonObject> set = pinSetOf(pinText);
    if (!set) return authenticatePin(ROLE_USER, asBytes(pinText), log);

    LogContextExitor context(log, "multiPinAuthenticate");
    int authenticated = 0;
    for (int i = 0; i < set->size(); ++i) {
        const auto role = set->nameAt(i);
        auto pin = set->stringAt(i);
        if (!role || !pin) continue;
        log.LogData("role", *role);
        if (const int result = authenticatePin(resolvePinRole(*role), pinBytes(std::move(*pin)).view(), log);
            result != pin_result::kAccepted) {
            log.LogError("PIN authentication failed for the role.");
            return result;
        }
        log.LogInfo("PIN authentication succeeded for the role.");
        ++authenticated;
    }
    // An empty set logs in nothing, and must not let a signature go ahead as though it had.
    if (authenticated > 0) return pin_result::kAccepted;
    log.LogError("The JSON PIN set names no role.");
    return pin_result::kFailed;
}

bool Minidriver::needLoginEveryTime(LogBase& log) const {
    const std::lock_guard lock(lock_);
    return containsSubstringNoCaseUtf8(log.uncommonOptions(), "CardLoginEveryTime") ||
           cardName_.starts_with("IDPrime MD") || cardName_.starts_with("CryptoCard Graphite");
}

int Minidriver::pinChange(std::string_view role, std::string_view currentPin, std::string_view newPin, LogBase& log) {
    const std::lock_guard lock(lock_);
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    if (!requireEntry(cardData_.pfnCardChangeAuthenticatorEx != nullptr, log)) return pin_result::kFailed;
    const uint32_t pinId = resolvePinRole(role);
    const DataBuffer current = pinBytes(utf8ToAnsi(currentPin));
    const DataBuffer replacement = pinBytes(utf8ToAnsi(newPin));
    uint32_t attempts = 0;
    const uint32_t code = callCardModule([&] {
        return cardData_.pfnCardChangeAuthenticatorEx(&cardData_, PIN_CHANGE_FLAG_CHANGEPIN, pinId, current.data(),
                                                      static_cast<uint32_t>(current.size()), pinId, replacement.data(),
                                                      static_cast<uint32_t>(replacement.size()), 0, &attempts);
    });
    return pinResult(code, attempts, log);
}

bool Minidriver::pinDeauthenticate(std::string_view role, LogBase& log) {
    const std::lock_guard lock(lock_);
    if (!requireEntry(cardData_.pfnCardDeauthenticateEx != nullptr, log)) return false;
    const uint32_t pinSet = 1u << resolvePinRole(role);
    const uint32_t code = callCardModule([&] { return cardData_.pfnCardDeauthenticateEx(&cardData_, pinSet, 0); });
    if (code != card_result::kSuccess) {
        logCardError(code, log);
        return false;
    }
    pinAuthenticated_ = false;
    return true;
}

bool Minidriver::getPinInfo(uint32_t pinId, std::string_view roleName, JsonObject& json, LogBase& log) {
    LogContextExitor context(log, "getPinInfo");
    const auto failed = [&](std::string_view message, uint32_t code) {
        log.LogData("pinRole", roleName);
        log.LogError(message);
        logCardError(code, log);
        return false;
    };
    PIN_INFO info{};
    info.dwVersion = 6;
    uint32_t returned = 0;
    uint32_t code = callCardModule([&] {
        return cardData_.pfnCardGetProperty(&cardData_, u"PIN Information", reinterpret_cast<uint8_t*>(&info),
                                            sizeof info, &returned, pinId);
    });
    if (code != card_result::kSuccess) return failed("Unable to get CP_CARD_PIN_INFO", code);

    const std::string prefix = "pin." + std::string(roleName) + ".";
    json.updateString(prefix + "type", pinTypeName(info.PinType));
    json.updateString(prefix + "purpose", pinPurposeName(info.PinPurpose));
    addPinRolesToJson(info.dwChangePermission, prefix + "changePermission", json);
    addPinRolesToJson(info.dwUnblockPermission, prefix + "unblockPermission", json);
    if (const std::string_view policy = cachePolicyName(info.PinCachePolicy.PinCachePolicyType); !policy.empty()) {
        json.updateString(prefix + "cachePolicy", policy);
    }
    json.updateString(prefix + "policyInfo", eightHexDigits(info.PinCachePolicy.dwPinCachePolicyInfo));
    json.updateString(prefix + "flags", eightHexDigits(info.dwFlags));
    if (info.PinType == 2 || info.PinType == 3) return true;

    uint32_t strength = 0;
    code = callCardModule([&] {
        return cardData_.pfnCardGetProperty(&cardData_, u"PIN Strength Verify", reinterpret_cast<uint8_t*>(&strength),
                                            sizeof strength, &returned, pinId);
    });
    if (code != card_result::kSuccess) return failed("Unable to get CP_CARD_PIN_STRENGTH_VERIFY", code);
    json.updateBool(prefix + "acceptPlainTextPin", (strength & 1) != 0);
    json.updateBool(prefix + "generateSessionPin", (strength & 2) != 0);
    return true;
}

}  // namespace vantrel
