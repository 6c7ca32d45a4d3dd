// The JSON parser. It reports no syntax error: what it cannot place it skips, and the end of the text may come
// anywhere. Names and scalars become slices of the text, unchecked and unconverted.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;
class _vnJsonObject;

struct JsonParseOptions {
    bool lowerCaseNames = false;
    /// The target is the root of a document made for this text, not an object that is being refilled.
    bool newDocument = false;
};

/// Replaces the members of `target` by those of the first object in `text`. The uncommon option "PostmanVariables"
/// lets {{name}} and (text) stand as member values. Fails, changing nothing, only when the nesting is too deep.
[[nodiscard]] bool parseJsonDoc(DataBuffer text, _vnJsonObject& target, JsonParseOptions options, LogBase& log);

}  // namespace vantrel
