#include "platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vantrel {

void adviseLargePages(void* start, size_t size) {
#ifdef MADV_HUGEPAGE
    static const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<uintptr_t>(start);
    // madvise takes whole pages; one that the range shares with its neighbours is left as it is.
    const uintptr_t first = (address + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (address + size) & ~(pageSize - 1);
    if (end > first) static_cast<void>(madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE));
#else
    static_cast<void>(start);
    static_cast<void>(size);
#endif
}

}  // namespace vantrel
