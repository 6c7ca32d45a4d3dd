#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace vantrel {
namespace {

int64_t readMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

uint64_t tickCountMs() {
    return static_cast<uint64_t>(readMs(CLOCK_MONOTONIC));
}

int64_t unixTimeMs() {
    return readMs(CLOCK_REALTIME);
}

void sleepMs(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec left{milliseconds / 1000, milliseconds % 1000 * 1'000'000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) continue;
}

}  // namespace vantrel
