#include "text/time/calendar.h"

#include <algorithm>

namespace vantrel {
namespace {

constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kDaysFromYear1To1970 = 719162;
constexpr int kThursday = 4;  // 1970-01-01

int64_t daysBeforeYear(int64_t year) {
    const int64_t past = year - 1;
    return past * 365 + floorDivide(past, 4) - floorDivide(past, 100) + floorDivide(past, 400) - kDaysFromYear1To1970;
}

int daysBeforeMonth(int year, int month) {
    return kDaysBeforeMonth[month - 1] + (month > 2 && isLeapYear(year) ? 1 : 0);
}

}  // namespace

int daysInMonth(int year, int month) {
    month = std::clamp(month, 1, 12);
    return daysBeforeMonth(year, month + 1) - daysBeforeMonth(year, month);
}

int64_t daysFromDate(int year, int month, int day) {
    const int64_t months = int64_t{year} * 12 + month - 1;
    const int64_t wholeYears = floorDivide(months, 12);
    const auto monthOfYear = static_cast<int>(months - wholeYears * 12) + 1;
    return daysBeforeYear(wholeYears) + daysBeforeMonth(static_cast<int>(wholeYears), monthOfYear) + day - 1;
}

CalendarDate dateFromDays(int64_t days) {
    // The mean length of a year gives an estimate that is at most one year off.
    int64_t year = 1970 + floorDivide(days * 400, kDaysPer400Years) + 1;
    while (daysBeforeYear(year) > days) --year;
    const auto dayOfYear = static_cast<int>(days - daysBeforeYear(year));

    CalendarDate date{static_cast<int>(year), 12, 0};
    while (daysBeforeMonth(date.year, date.month) > dayOfYear) --date.month;
    date.day = dayOfYear - daysBeforeMonth(date.year, date.month) + 1;
    return date;
}

int dayOfWeek(int year, int month, int day) {
    const int64_t daysSinceSunday = daysFromDate(year, month, day) + kThursday;
    return static_cast<int>(daysSinceSunday - floorDivide(daysSinceSunday, 7) * 7);
}

}  // namespace vantrel
