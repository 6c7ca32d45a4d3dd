// Padding of plaintext to a whole number of cipher blocks.
#pragma once

#include <cstddef>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;
class LogBase;

/// The values are those of the public PaddingScheme properties. Any other value pads nothing.
enum class PaddingScheme : int {
    Pkcs7 = 0,     ///< every byte holds the count
    Iso10126 = 1,  ///< random bytes, the last of which holds the count
    // These add nothing to a whole number of blocks, and cannot be removed.
    Random = 2,
    Zeros = 3,
    Spaces = 4,
};

/// Returns the number of bytes appended. A block size other than 8 is taken as 16.
size_t padForEncryption(DataBuffer& data, PaddingScheme scheme, size_t blockSize);

/// Never fails: data that does not end in such padding stays as it is.
void unpadAfterDecryption(DataBuffer& data, PaddingScheme scheme, size_t blockSize);

/// Whether the last byte is preceded by that many copies of itself, as in a TLS record. Not in constant time.
[[nodiscard]] bool checkPadding(ByteView data, LogBase& log);

}  // namespace vantrel
