// PIN texts: one plain PIN, or a JSON object of PINs by role ("user", "so" or "admin", any other name for the PIN
// given before each signature).
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "json/json_object.h"
#include "pki/card/pkcs11_session.h"

namespace vantrel {
namespace {

// "{}" with nothing but blanks inside.
bool isEmptyObject(std::string_view text) {
    text = trimmed(text);
    return text.size() >= 2 && text.front() == '{' && text.back() == '}' &&
           trimmed(text.substr(1, text.size() - 2)).empty();
}

// Whether the PIN text is meant as PINs by role: it looks like JSON and is an object. The parser takes any text, so
// one that yields no member is a plain PIN, unless it is an empty object, which names no PIN for any role.
std::optional<JsonObject> pinsByRole(std::string_view pin) {
    if (!containsAnyOf(pin, "{}:\"") || !trimmed(pin).starts_with('{')) return std::nullopt;
    JsonObject pins;
    LogNull quiet;
    if (!pins.loadJson(pin, quiet) || (pins.emit() == "{}" && !isEmptyObject(pin))) return std::nullopt;
    return pins;
}

}  // namespace

bool holdsPinsByRole(std::string_view pin) {
    return pinsByRole(pin).has_value();
}

Pkcs11Session::PinLogin Pkcs11Session::loginWithPinText(ck::Ulong userType, std::string_view text, LogBase& log) {
    if (const std::optional<JsonObject> members = pinsByRole(text)) return loginWithPins(userType, *members, log);
    if (userType > ck::kContextSpecific) userType = ck::kUser;
    log.LogDataLong("userType", static_cast<int64_t>(userType));
    return loginAs(userType, text, log) ? PinLogin::Accepted : PinLogin::Refused;
}

Pkcs11Session::PinLogin Pkcs11Session::loginWithPins(ck::Ulong userType, const JsonObject& members, LogBase& log) {
    bool applied = false;
    for (int i = 0; const std::optional<std::string> name = members.nameAt(i); ++i) {
        const std::string role = equalsIgnoreCase(*name, "so") ? "admin" : *name;
        log.LogData("role", role);
        const std::optional<std::string> value = members.stringOfPath('"' + *name + '"');
        if (!value) continue;
        const bool isRole = role == "user" || role == "admin";
        if (!isRole) contextPin = XBurnAfterUsing(*value);
        const bool applies = (userType == ck::kUser && role == "user") ||
                             (userType == ck::kSecurityOfficer && role == "admin") ||
                             (userType >= ck::kContextSpecific && !isRole);
        if (!applies) continue;
        log.LogDataLong("userType", static_cast<int64_t>(userType));
        if (!loginAs(userType, *value, log)) return PinLogin::Refused;
        log.LogInfo("PIN authentication succeeded for the role.");
        applied = true;
    }
    if (!applied) {
        log.LogError("The JSON holds no PIN for this role.");
        return PinLogin::NoPinForRole;
    }
    return PinLogin::Accepted;
}

}  // namespace vantrel
