// Keeps a local copy of a Firebase Realtime Database location in step with its "put" and "patch" events.
// Paths are separated by '/', whatever the copy's delimiter is.
#pragma once

#include <string_view>

namespace vantrel {

class JsonObject;
class LogBase;

enum class FirebaseEventResult { Applied, Failed, Ignored, NoData };

/// `data` is the event's JSON text, with the members "path" and "data".
FirebaseEventResult firebaseApplyEvent(JsonObject& copy, std::string_view name, std::string_view data, LogBase& log);

/// Stores what `valueText` looks like: an object, an array, a boolean, a number or else a string. "null" removes.
[[nodiscard]] bool firebasePut(JsonObject& copy, std::string_view path, std::string_view valueText, LogBase& log);
/// Sets the members of `objectText` in the object at the path, which is created if it is missing.
[[nodiscard]] bool firebasePatch(JsonObject& copy, std::string_view path, std::string_view objectText, LogBase& log);

}  // namespace vantrel
