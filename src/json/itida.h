// The canonical form of a JSON document that the Egyptian tax authority (ITIDA) has signed: names in upper case and
// values, each in quotes, with nothing between them.
#pragma once

#include <optional>
#include <string>

#include "core/bytes.h"

namespace vantrel {

class LogBase;

/// The document is one object, in UTF-8 unless a byte-order mark says otherwise; the result is UTF-8. With the option
/// ItidaCanonFirstDoc only the first of its "documents" is taken, if it has that member.
std::optional<std::string> canonicalizeItidaJson(ByteView json, LogBase& log);

}  // namespace vantrel
