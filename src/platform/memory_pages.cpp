#include "platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vantrel {

void prefaultForWriting(void* start, size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<uintptr_t>(start);
    // madvise takes whole pages; a page that the range shares at either end faults as usual.
    const uintptr_t first = (address + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (address + size) & ~(pageSize - 1);
    if (end > first) static_cast<void>(madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
#else
    static_cast<void>(start);
    static_cast<void>(size);
#endif
}

}  // namespace vantrel
