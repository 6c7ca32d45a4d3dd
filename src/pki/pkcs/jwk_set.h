// The keys of a Java keystore as a JSON Web Key set (RFC 7517). An alias travels as "kid" and a chain as "x5c".
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class JksStore;
class JsonObject;
class LogBase;

/// Replaces the entries with the RSA, EC and "oct" keys of the set, under the password. Stops at the first bad one.
[[nodiscard]] bool loadJwkSet(const JsonObject& set, std::string_view password, JksStore& store, LogBase& log);
/// Leaves out the keys that the password does not open.
std::string toJwkSet(const JksStore& store, std::string_view password, LogBase& log);

}  // namespace vantrel
