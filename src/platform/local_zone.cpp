/*
 * Asks localtime_r for the offset in force at an instant; if that fails, the result is plain UTC.
 */
#include "platform/local_zone.h"

#include <ctime>

namespace vantrel {

ZoneState localZoneAt(int64_t unixSeconds) {
    const auto instant = static_cast<time_t>(unixSeconds);
    tm fields{};
    if (localtime_r(&instant, &fields) == nullptr) return {};
    // tm_isdst is negative when unknown, which counts as no daylight saving.
    return {static_cast<int>(fields.tm_gmtoff), fields.tm_isdst > 0};
}

}  // namespace vantrel
