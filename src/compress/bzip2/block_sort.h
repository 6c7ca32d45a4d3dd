// The Burrows-Wheeler transform of a bzip2 block, in linear time whatever the content.
#pragma once

#include "core/bytes.h"

namespace vantrel::bzip2 {

/// Sorts the cyclic rotations of a block that is not empty, and replaces it by the last byte of each in that order.
/// Returns the place of the unrotated block in the order.
uint32_t sortBlockRotations(MutableByteView block);

}  // namespace vantrel::bzip2
