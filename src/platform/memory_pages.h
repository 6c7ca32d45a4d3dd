// Asking the system for a buffer's pages ahead of use.
#pragma once

#include <cstddef>

namespace vantrel {

/// Gives the whole pages of the range their memory in one go, before it is written: far cheaper than a fault for each
/// page as the writing reaches it. Only a hint, which does nothing where the system cannot take it.
void prefaultForWriting(void* start, size_t size);

}  // namespace vantrel
