#pragma once

#include "core/data_buffer.h"

namespace vantrel {

/// What the four kinds of key have in common. Keys are plain values: copy them, and assign {} to clear them.
struct _vnKeyBase {
    /// The attributes of a PKCS#8 key or a PEM preamble as the DER of their [0] element, kept from a load to a later
    /// save.
    DataBuffer keyAttributes;
};

}  // namespace vantrel
