/*
 * Fills buffers from getrandom and wipes them with explicit_bzero.
 */
#include "platform/entropy.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vantrel {

void fillRandom(std::span<uint8_t> out) {
    while (!out.empty()) {
        // May give fewer bytes than asked, so the span shrinks by what came; a call that a signal
        // interrupted is repeated.
        const ssize_t count = getrandom(out.data(), out.size(), 0);
        if (count >= 0) {
            out = out.subspan(static_cast<size_t>(count));
        } else if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
    }
}

void secureWipe(void* memory, size_t size) {
    if (size != 0) explicit_bzero(memory, size);
}

}  // namespace vantrel
