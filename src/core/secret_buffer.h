#pragma once

#include "core/data_buffer.h"

namespace vantrel {

/// An empty buffer, or a copy of the bytes, that is wiped when freed.
inline DataBuffer secretBuffer(ByteView bytes = {}) {
    DataBuffer buffer(bytes);
    buffer.setSecure();
    return buffer;
}

}  // namespace vantrel
