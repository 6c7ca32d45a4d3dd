#include "text/time/sys_time.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/local_zone.h"
#include "text/time/calendar.h"

namespace vantrel {
namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr int64_t kSecondsFromYear1To1970 = 62'135'596'800;

// Far beyond any real date, and near enough for the year to fit its field.
constexpr int64_t kFarthestSeconds = int64_t{1} << 55;

constexpr int64_t kOleDayOf1970 = 25569;
constexpr double kFirstOleDate = -657434.0;
constexpr double kLastOleDate = 2958465.0;
constexpr double kOleDateOfBadFields = 2.0;

constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2037;

bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

int zeroIfAbove(int value, int limit) {
    return inRange(value, 0, limit) ? value : 0;
}

// The fields read as if they were UTC.
int64_t wallSeconds(const VantrelSysTime& time) {
    return daysFromDate(time.year, time.month, time.day) * kSecondsPerDay + int64_t{time.hour} * kSecondsPerHour +
           int64_t{time.minute} * kSecondsPerMinute + time.second;
}

// Near a change of the clocks a local time occurs twice or never. One that is skipped is read by the earlier rule.
int64_t unixSecondsOfLocalTime(int64_t wall, bool secondPass) {
    const int64_t byEarlierRule = wall - localZoneAt(wall - kSecondsPerDay).offsetSeconds;
    const int64_t byLaterRule = wall - localZoneAt(wall + kSecondsPerDay).offsetSeconds;
    if (byEarlierRule == byLaterRule || utcToLocalSeconds(byLaterRule) != wall) return byEarlierRule;
    return secondPass || utcToLocalSeconds(byEarlierRule) != wall ? byLaterRule : byEarlierRule;
}

bool isInOleRange(int64_t daysSince1970) {
    const auto date = static_cast<double>(daysSince1970 + kOleDayOf1970);
    return date >= kFirstOleDate && date <= kLastOleDate;
}

}  // namespace

VantrelSysTime VantrelSysTime::getCurrentGmt() {
    const int64_t now = unixTimeMs();
    VantrelSysTime time = fromUnixTime(now / 1000);
    time.milliseconds = static_cast<int>(now % 1000);
    return time;
}

VantrelSysTime VantrelSysTime::getCurrentLocal() {
    const VantrelSysTime now = getCurrentGmt();
    VantrelSysTime time = now.inLocalTime();
    time.milliseconds = now.milliseconds;
    return time;
}

VantrelSysTime VantrelSysTime::fromUnixTime(int64_t seconds, bool local) {
    seconds = std::clamp(seconds, -kFarthestSeconds, kFarthestSeconds);
    const int64_t days = floorDivide(seconds, kSecondsPerDay);
    const auto secondOfDay = static_cast<int>(seconds - days * kSecondsPerDay);
    const CalendarDate date = dateFromDays(days);
    return {.year = date.year,
            .month = date.month,
            .day = date.day,
            .hour = secondOfDay / kSecondsPerHour,
            .minute = secondOfDay % kSecondsPerHour / kSecondsPerMinute,
            .second = secondOfDay % kSecondsPerMinute,
            .isLocal = local};
}

VantrelSysTime VantrelSysTime::fromDosDateTime(DosDateTime words) {
    const VantrelSysTime time{.year = (words.date >> 9) + kFirstDosYear,
                              .month = (words.date >> 5) & 0x0F,
                              .day = words.date & 0x1F,
                              .hour = zeroIfAbove(words.time >> 11, 23),
                              .minute = zeroIfAbove((words.time >> 5) & 0x3F, 59),
                              .second = zeroIfAbove((words.time & 0x1F) * 2, 59),
                              .isLocal = true,
                              .zoneless = true};
    return time.day != 0 && inRange(time.month, 1, 12) ? time : getCurrentGmt();
}

std::optional<VantrelSysTime> VantrelSysTime::fromOleDate(double date, bool local) {
    if (!(date >= kFirstOleDate && date <= kLastOleDate)) return std::nullopt;
    // The fraction counts forward from midnight on both sides of day 0: -1.25 is six in the morning of day -1.
    const double wholeDays = std::trunc(date);
    const int64_t secondOfDay = std::llround(std::fabs(date - wholeDays) * kSecondsPerDay);
    return fromUnixTime((static_cast<int64_t>(wholeDays) - kOleDayOf1970) * kSecondsPerDay + secondOfDay, local);
}

std::optional<VantrelSysTime> VantrelSysTime::fromAsnDigits(std::string_view digits, bool fourDigitYear) {
    const size_t length = fourDigitYear ? 14 : 12;
    if (digits.size() < length || digits.find_first_not_of("0123456789") < length) return std::nullopt;
    const auto nextPair = [&digits] {
        const int value = (digits[0] - '0') * 10 + (digits[1] - '0');
        digits.remove_prefix(2);
        return value;
    };
    VantrelSysTime time;
    const int first = nextPair();
    time.year = fourDigitYear ? first * 100 + nextPair() : first + (first < 50 ? 2000 : 1900);
    for (int* field : {&time.month, &time.day, &time.hour, &time.minute, &time.second}) *field = nextPair();
    return time;
}

int64_t VantrelSysTime::toUnixTime64() const {
    return isLocal ? unixSecondsOfLocalTime(wallSeconds(*this), secondPass) : wallSeconds(*this);
}

VantrelFileTime VantrelSysTime::toFileTime() const {
    return {toUnixTime64(), zoneless};
}

DosDateTime VantrelSysTime::toDosDateTime(bool inLocal) const {
    VantrelSysTime time = inLocal ? inLocalTime() : *this;
    time.year = std::clamp(time.year, kFirstDosYear, kLastDosYear);
    if (time.second == 59) time.addOneSecond();
    return {static_cast<uint16_t>(time.day | time.month << 5 | (time.year - kFirstDosYear) << 9),
            static_cast<uint16_t>((time.second + 1) / 2 | time.minute << 5 | time.hour << 11)};
}

double VantrelSysTime::toOleDate(bool inLocal) const {
    const VantrelSysTime time = inLocal ? inLocalTime() : inGmt();
    if (time.year > 9999 || !inRange(time.month, 1, 12) || !inRange(time.day, 1, time.daysInMonth())) {
        return kOleDateOfBadFields;
    }
    const auto days = static_cast<double>(daysFromDate(time.year, time.month, time.day) + kOleDayOf1970);
    const int secondOfDay = zeroIfAbove(time.hour, 23) * kSecondsPerHour +
                            zeroIfAbove(time.minute, 59) * kSecondsPerMinute + zeroIfAbove(time.second, 59);
    const double fraction = static_cast<double>(secondOfDay) / kSecondsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

void VantrelSysTime::toGmt() {
    *this = inGmt();
}

void VantrelSysTime::toLocalSysTime() {
    *this = inLocalTime();
}

VantrelSysTime VantrelSysTime::inGmt() const {
    return isLocal ? toFileTime().toSystemTime() : *this;
}

VantrelSysTime VantrelSysTime::inLocalTime() const {
    if (isLocal) return *this;
    const int64_t instant = toUnixTime64();
    VantrelSysTime local = fromUnixTime(utcToLocalSeconds(instant), true);
    local.zoneless = zoneless;
    local.secondPass = local.toUnixTime64() != instant;
    return local;
}

int VantrelSysTime::getLocalOffsetSeconds() const {
    if (isLocal) return static_cast<int>(wallSeconds(*this) - toUnixTime64());
    return localZoneAt(toUnixTime64()).offsetSeconds;
}

bool VantrelSysTime::getDst() const {
    return localZoneAt(toUnixTime64()).daylightSaving;
}

int VantrelSysTime::dayOfWeek() const {
    return vantrel::dayOfWeek(year, month, day);
}

int VantrelSysTime::dayOfYear() const {
    return static_cast<int>(daysFromDate(year, month, day) - daysFromDate(year, 1, 1));
}

int VantrelSysTime::daysInMonth() const {
    return vantrel::daysInMonth(year, month);
}

void VantrelSysTime::addSeconds(int64_t count) {
    if (count == 0) return;
    const int64_t start = toUnixTime64();
    const int64_t end = start + std::clamp(count, -kFarthestSeconds, kFarthestSeconds);
    *this = fromUnixTime(start >= 0 ? std::max<int64_t>(end, 0) : end);
}

void VantrelSysTime::addDays(int count) {
    const int64_t wall = wallSeconds(inLocalTime()) + int64_t{count} * kSecondsPerDay;
    *this = isInOleRange(floorDivide(wall, kSecondsPerDay)) ? fromUnixTime(wall, true) : getCurrentGmt();
}

void VantrelSysTime::addOneSecond() {
    VantrelSysTime next = fromUnixTime(wallSeconds(*this) + 1, isLocal);
    next.milliseconds = milliseconds;
    next.zoneless = zoneless;
    next.secondPass = secondPass;
    *this = next;
}

int VantrelSysTime::daysBeforeNow() const {
    constexpr int kOutOfRange = -9999;
    const int64_t then = floorDivide(wallSeconds(inLocalTime()), kSecondsPerDay);
    const int64_t today = floorDivide(wallSeconds(getCurrentLocal()), kSecondsPerDay);
    return isInOleRange(then) ? static_cast<int>(today - then) : kOutOfRange;
}

VantrelFileTime VantrelFileTime::now() {
    return {unixTimeMs() / 1000};
}

// The tick arithmetic is unsigned so that absurd input wraps instead of overflowing.
VantrelFileTime VantrelFileTime::fromWin32FileTime(uint64_t fileTime) {
    return {static_cast<int64_t>(fileTime - kSecondsFrom1601To1970 * kTicksPerSecond) / kTicksPerSecond};
}

VantrelFileTime VantrelFileTime::fromFileTimeWords(uint32_t low, uint32_t high) {
    return fromWin32FileTime(uint64_t{high} << 32 | low);
}

VantrelFileTime VantrelFileTime::fromDotNetTicks(int64_t ticks) {
    const uint64_t ticksSince1970 = static_cast<uint64_t>(ticks) - kSecondsFromYear1To1970 * kTicksPerSecond;
    return {static_cast<int64_t>(ticksSince1970) / kTicksPerSecond};
}

VantrelFileTime VantrelFileTime::fromUnixTimeNs(int64_t seconds, uint32_t nanoseconds) {
    return {seconds + nanoseconds / 1'000'000'000};
}

uint64_t VantrelFileTime::toWin32FileTime() const {
    return (static_cast<uint64_t>(seconds) + kSecondsFrom1601To1970) * kTicksPerSecond;
}

int64_t VantrelFileTime::toDotNetTicks() const {
    return static_cast<int64_t>((static_cast<uint64_t>(seconds) + kSecondsFromYear1To1970) * kTicksPerSecond);
}

VantrelSysTime VantrelFileTime::toSystemTime() const {
    VantrelSysTime time = VantrelSysTime::fromUnixTime(seconds);
    time.zoneless = zoneless;
    return time;
}

void VantrelFileTime::toLocal() {
    seconds = utcToLocalSeconds(seconds);
}

int64_t utcToLocalSeconds(int64_t unixSeconds) {
    return unixSeconds + localZoneAt(unixSeconds).offsetSeconds;
}

int getLocalOffsetNowSeconds() {
    return localZoneAt(VantrelFileTime::now().seconds).offsetSeconds;
}

void fixupSysTimeFields(VantrelSysTime& time) {
    const VantrelSysTime now = VantrelSysTime::getCurrentGmt();
    if (!inRange(time.year, 1960, 5000)) time.year = now.year;
    if (!inRange(time.month, 1, 12)) time.month = now.month;
    if (!inRange(time.hour, 0, 23)) time.hour = now.hour;
    if (!inRange(time.minute, 0, 59)) time.minute = now.minute;
    if (!inRange(time.second, 0, 59)) time.second = now.second;
    if (!inRange(time.milliseconds, 0, 9999)) time.milliseconds = now.milliseconds;
    if (!inRange(time.day, 1, time.daysInMonth())) time.day = 1;
}

}  // namespace vantrel
