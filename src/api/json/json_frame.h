// What the methods of JsonObject and JsonArray share.
#pragma once

#include <optional>
#include <string>

#include "frame/method_frame.h"
#include "json/json_node.h"

namespace vantrel {

class ClsDateTime;
class ClsDtObj;

/// These methods are called in tight loops, so their header is the version line alone.
class JsonFrame : public MethodFrame {
public:
    JsonFrame(ClsBase& object, std::string_view name) : MethodFrame(object, name, Header::VersionOnly) {}
};

/// Keeps the document alive for as long as its lock is held.
std::shared_ptr<VantrelCritSec> lockOfDocument(const std::shared_ptr<_vnJsonDoc>& document);

/// Hands a text that may be absent to a method's output parameter.
bool giveText(std::optional<std::string> text, std::string& out);

/// These leave their target as it was when the text is no date. `local` is also how Unix seconds are read.
bool setDtFromText(ClsDtObj& fields, bool local, const std::optional<std::string>& text);
bool setFromDateText(ClsDateTime& dateTime, std::string_view text, bool local = true);

/// Whether the argument of a Load method is short, lacks the bracket that would make it JSON, and names a file.
bool namesJsonFile(std::string_view text, char openingBracket);

}  // namespace vantrel
