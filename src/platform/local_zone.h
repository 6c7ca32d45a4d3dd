// The time zone of this machine.
#pragma once

#include <cstdint>

namespace vantrel {

/// How the clocks of this machine's time zone stand at one instant.
struct ZoneState {
    int offsetSeconds = 0;  ///< east of UTC
    bool daylightSaving = false;
};

ZoneState localZoneAt(int64_t unixSeconds);

}  // namespace vantrel
