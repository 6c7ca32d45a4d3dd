#pragma once

#include "core/bytes.h"

namespace vantrel {

/// How many leading bytes of a text can be converted without those still to come: all but a character that the end
/// cuts off or, in UTF-7 and ISO 2022, a shifted run that is still open.
size_t wholeCharactersLength(int codePage, ByteView text);

}  // namespace vantrel
