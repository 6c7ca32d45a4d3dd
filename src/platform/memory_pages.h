// Asking the system how to back a large buffer's pages.
#pragma once

#include <cstddef>

namespace vantrel {

/// Asks for the whole pages of the range to be backed by large pages where the system has them, so that filling it
/// takes one fault for each large page instead of one for each small one. Only a hint, which does nothing where the
/// system cannot take it.
void adviseLargePages(void* start, size_t size);

}  // namespace vantrel
