// Calendar times and instants.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

struct VantrelFileTime;

/// The two 16-bit words in which MS-DOS and ZIP keep a local time.
struct DosDateTime {
    uint16_t date = 0;
    uint16_t time = 0;
};

/// A calendar date and time of day, in UTC or in this machine's zone. Its text forms are in date_text.h.
/// Every operation that moves the value to another zone or instant drops the milliseconds.
struct VantrelSysTime {
    int year = 0;
    int month = 0;  ///< 1-12
    int day = 0;    ///< 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    bool isLocal = false;
    bool zoneless = false;    ///< a local time whose zone was not recorded, as in DOS words
    bool secondPass = false;  ///< the later of two local times that read the same because the clocks were put back

    static VantrelSysTime getCurrentGmt();
    static VantrelSysTime getCurrentLocal();

    /// With `local`, the number is a count of local-time seconds: the fields are the same, only the flag differs.
    static VantrelSysTime fromUnixTime(int64_t seconds, bool local = false);

    /// Words that hold no date give the current time.
    static VantrelSysTime fromDosDateTime(DosDateTime words);

    /// Days since 1899-12-30 with the time of day as the fraction. Nothing outside the years 100 to 9999.
    static std::optional<VantrelSysTime> fromOleDate(double date, bool local);

    /// UTC from leading digits YYYYMMDDhhmmss, or YYMMDDhhmmss for 1950-2049. Nothing when a digit is missing.
    static std::optional<VantrelSysTime> fromAsnDigits(std::string_view digits, bool fourDigitYear);
    static std::optional<VantrelSysTime> fromAsnUtcTime(std::string_view digits) {
        return fromAsnDigits(digits, false);
    }

    /// Fields outside their range carry over.
    int64_t toUnixTime64() const;
    uint32_t toUnixTime32() const { return static_cast<uint32_t>(toUnixTime64()); }
    VantrelFileTime toFileTime() const;

    /// Years are held to 1980-2037, and odd seconds round up. Without `inLocal` the fields are taken as they stand.
    DosDateTime toDosDateTime(bool inLocal) const;

    /// Gives 2.0 for fields that are not a date before the year 10000.
    double toOleDate(bool inLocal) const;

    /// The same instant in the other zone, in place or as a copy.
    void toGmt();
    void toLocalSysTime();
    VantrelSysTime inGmt() const;
    VantrelSysTime inLocalTime() const;

    /// Seconds east of UTC, and whether daylight saving is in force, in this machine's zone at this time.
    int getLocalOffsetSeconds() const;
    bool getDst() const;

    int dayOfWeek() const;  ///< 0 is Sunday
    int dayOfYear() const;  ///< 0 is 1 January
    int daysInMonth() const;

    /// Leaves a UTC value. Going back from a time in or after 1970 stops at the start of 1970.
    void addSeconds(int64_t count);
    /// Leaves a local value with the same time of day.
    void addDays(int count);
    void addOneSecond();

    bool isAfter(const VantrelSysTime& other) const { return toUnixTime64() > other.toUnixTime64(); }

    /// Local calendar days from this value to today; -9999 when the value is outside the years 100 to 9999.
    int daysBeforeNow() const;
};

/// An instant in whole seconds, with the epochs that file formats and other systems count from.
struct VantrelFileTime {
    int64_t seconds = 0;    ///< since 1970-01-01 UTC
    bool zoneless = false;  ///< as in VantrelSysTime

    static VantrelFileTime now();
    static VantrelFileTime fromWin32FileTime(uint64_t fileTime);  ///< 100 ns units since 1601
    static VantrelFileTime fromFileTimeWords(uint32_t low, uint32_t high);
    static VantrelFileTime fromDotNetTicks(int64_t ticks);  ///< 100 ns units since the year 1
    static VantrelFileTime fromUnixTimeNs(int64_t seconds, uint32_t nanoseconds);

    uint64_t toWin32FileTime() const;
    int64_t toDotNetTicks() const;
    uint32_t getUnixTime32() const { return static_cast<uint32_t>(seconds); }
    VantrelSysTime toSystemTime() const;

    /// Turns the value into a count of local-time seconds.
    void toLocal();

    bool operator==(const VantrelFileTime& other) const { return seconds == other.seconds; }
    std::strong_ordering operator<=>(const VantrelFileTime& other) const { return seconds <=> other.seconds; }
};

int64_t utcToLocalSeconds(int64_t unixSeconds);
int getLocalOffsetNowSeconds();

/// Replaces each implausible field (a year outside 1960-5000, say) by that of the current time, and a bad day by 1.
void fixupSysTimeFields(VantrelSysTime& time);

}  // namespace vantrel
