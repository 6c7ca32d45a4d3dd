// The bulk loops behind core/base64.h, one for each kind of CPU. Each does whole groups for as long as it can and
// leaves the rest, with padding and anything outside the alphabet, to the caller.
#pragma once

#include <vector>

#include "core/bytes.h"

namespace vantrel::base64 {

enum class Alphabet {
    Standard,  ///< '+' and '/'
    Url,       ///< '-' and '_'; in decoding, either pair
};

struct Kernel {
    /// Writes four characters for each three bytes, and returns how many bytes it took: a multiple of 3.
    size_t (*encode)(ByteView bytes, Alphabet alphabet, char* out);
    /// Writes three bytes for each four characters, and returns how many characters it took: a multiple of 4. It
    /// stops before a group with a character outside the alphabet. `out` has room for 3/4 of the text's size.
    size_t (*decode)(ByteView text, Alphabet alphabet, uint8_t* out);
};

size_t encodePortable(ByteView bytes, Alphabet alphabet, char* out);
size_t decodePortable(ByteView text, Alphabet alphabet, uint8_t* out);

/// What this CPU can run: the portable code first, the fastest last.
std::vector<const Kernel*> kernels();
const Kernel& fastestKernel();

#ifdef __x86_64__
extern const Kernel kAvx2Kernel;
#endif

}  // namespace vantrel::base64
