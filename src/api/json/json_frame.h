// What the methods of JsonObject and JsonArray share.
#pragma once

#include <optional>
#include <string>

#include "frame/method_frame.h"
#include "json/json_node.h"

namespace vantrel {

/// These methods are called in tight loops, so their header is the version line alone.
class JsonFrame : public MethodFrame {
public:
    JsonFrame(ClsBase& object, std::string_view name) : MethodFrame(object, name, Header::VersionOnly) {}
};

/// Keeps the document alive for as long as its lock is held.
std::shared_ptr<VantrelCritSec> lockOfDocument(const std::shared_ptr<_vnJsonDoc>& document);

/// Hands a text that may be absent to a method's output parameter.
bool giveText(std::optional<std::string> text, std::string& out);

/// Whether the argument of a Load method is short, lacks the bracket that would make it JSON, and names a file.
bool namesJsonFile(std::string_view text, char openingBracket);

}  // namespace vantrel
