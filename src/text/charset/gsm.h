// The GSM 03.38 default alphabet of SMS text, unpacked: one septet in each byte.
#pragma once

#include "core/data_buffer.h"

namespace vantrel {

/// A Latin-1 letter that the alphabet lacks loses its accent; any other such character is dropped.
/// False when something was changed or dropped.
bool utf8ToGsm(ByteView utf8, DataBuffer& out);

/// False when bytes that stand for no character were dropped.
bool gsmToUtf8(ByteView gsm, DataBuffer& out);

}  // namespace vantrel
