// Writes a tree as JSON text. Names and scalars are stored in their JSON spelling, so they are only copied.
#pragma once

#include <string>

namespace vantrel {

class _vnHashMap;
class _vnJsonArray;
class _vnJsonObject;

struct _vnJsonEmitParams {
    /// Otherwise one member or item a line, indented by two spaces a level.
    bool compact = true;
    bool crlf = true;
    /// Leaves out the members that hold an empty string, array or object. Array items always stay.
    bool omitEmpty = false;
    /// When set, the values for the {$name} markers in strings. A string that is a {$i.name} or {$b.name} marker
    /// loses its quotes when what it becomes is a number, true, false or null.
    const _vnHashMap* varSubs = nullptr;
};

/// These append to `out`.
void emitObject(const _vnJsonObject& object, const _vnJsonEmitParams& params, std::string& out);
void emitArray(const _vnJsonArray& array, const _vnJsonEmitParams& params, std::string& out);

}  // namespace vantrel
