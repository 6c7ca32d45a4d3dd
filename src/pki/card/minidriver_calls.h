// What every operation of the card object does around a call into the card module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

class JsonObject;
class LogBase;

namespace card_result {
inline constexpr uint32_t kSuccess = 0;
/// What a call counts as when the module throws.
inline constexpr uint32_t kModuleFault = 1;
inline constexpr uint32_t kPaddingFailed = 13;
inline constexpr uint32_t kFileNotFound = 0x80100024;
inline constexpr uint32_t kSecurityViolation = 0x8010006A;
inline constexpr uint32_t kWrongPin = 0x8010006B;
inline constexpr uint32_t kPinBlocked = 0x8010006C;
}  // namespace card_result

/// The module's answer, or kModuleFault when it throws: nothing of a module may unwind through the library.
template <class Call>
uint32_t callCardModule(Call&& call) noexcept {
    try {
        return call();
    } catch (...) {
        return card_result::kModuleFault;
    }
}

/// The name of the code and "scardError" in hexadecimal.
void logCardError(uint32_t code, LogBase& log);
/// False, with "Must first AcquireContext.", when the module does not offer the entry.
bool requireEntry(bool offered, LogBase& log);

/// Whether a block that the module handed out holds as many bytes as it says. Modules take their blocks from the
/// library's allocator, which knows their sizes.
bool moduleBlockHolds(const void* block, size_t claimed);

/// "user", "admin", "role3" ... "role7"; empty for other ids.
std::string_view pinRoleName(uint32_t pinId);
/// Appends the names of the PIN ids 1 to 7 of the set to the array at `path`.
void addPinRolesToJson(uint32_t pinSet, std::string_view path, JsonObject& json);

}  // namespace vantrel
