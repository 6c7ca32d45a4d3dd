#pragma once

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;

/// Removes PKCS#7 padding; false, with the data unchanged, when it does not end in such padding. For callers that must
/// notice a wrong key: decrypt with PaddingScheme::Zeros, which removes nothing, and then call this.
[[nodiscard]] bool removeStrictPadding(DataBuffer& data, size_t blockSize);

}  // namespace vantrel
