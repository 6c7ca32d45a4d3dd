// Arithmetic of the proleptic Gregorian calendar, free of time zones.
#pragma once

#include <cstdint>

namespace vantrel {

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerDay = 86400;

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

/// Division that rounds down, also for negative numbers.
constexpr int64_t floorDivide(int64_t value, int64_t divisor) {
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

constexpr bool isLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

/// A month outside 1-12 counts as the nearest one.
int daysInMonth(int year, int month);

/// Days since 1970-01-01. A month or day outside its range carries over: 32 January is 1 February.
int64_t daysFromDate(int year, int month, int day);
CalendarDate dateFromDays(int64_t days);

/// 0 is Sunday.
int dayOfWeek(int year, int month, int day);

}  // namespace vantrel
