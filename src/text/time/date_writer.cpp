#include <algorithm>
#include <cstdlib>

#include "core/log_base.h"
#include "text/time/calendar.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
constexpr size_t kAbbreviationLength = 3;
constexpr std::string_view kRfc822Format = "%a, %d %b %Y %T ";

std::string padded(int64_t value, size_t width, char filler = '0') {
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), filler);
    return digits;
}

std::string formatZone(int minutesEast, std::string_view separator) {
    const int minutes = std::abs(minutesEast);
    std::string text = minutesEast < 0 ? "-" : "+";
    return text.append(padded(minutes / 60, 2)).append(separator).append(padded(minutes % 60, 2));
}

int offsetMinutes(const VantrelSysTime& time) {
    return time.getLocalOffsetSeconds() / kSecondsPerMinute;
}

std::string formatLocalWithQuotedZone(std::string_view format, const VantrelSysTime& time) {
    const VantrelSysTime local = time.inLocalTime();
    return std::to_string(local.year) + vnFormatTm(format, local) + formatZone(offsetMinutes(local), "'") + "'";
}

bool hasValidMonth(const VantrelSysTime& time) {
    return time.month >= 1 && time.month <= 12;
}

VantrelSysTime withValidMonth(VantrelSysTime time) {
    if (!hasValidMonth(time)) time.month = 1;
    return time;
}

int daysSinceMonday(const VantrelSysTime& time) {
    return (time.dayOfWeek() + 6) % 7;
}

// An ISO 8601 week belongs to the year that holds its Thursday.
VantrelSysTime thursdayOfWeek(const VantrelSysTime& time) {
    const int64_t days = daysFromDate(time.year, time.month, time.day) - daysSinceMonday(time) + 3;
    return VantrelSysTime::fromUnixTime(days * kSecondsPerDay);
}

int hourOnDial(const VantrelSysTime& time) {
    return time.hour % 12 == 0 ? 12 : time.hour % 12;
}

// The conversions that stand for several others.
std::string_view compoundFormat(char conversion) {
    switch (conversion) {
        case 'c': return "%a %b %e %H:%M:%S %Y";
        case 'D':
        case 'x': return "%m/%d/%y";
        case 'F': return "%Y-%m-%d";
        case 'r': return "%I:%M:%S %p";
        case 'R': return "%H:%M";
        case 'T':
        case 'X': return "%H:%M:%S";
        case 'v': return "%e-%b-%Y";
        case '+': return "%a, %d %b %Y %H:%M:%S %z";
        default: return {};
    }
}

int64_t unixSecondsAsLocal(VantrelSysTime time) {
    time.isLocal = true;
    return time.toUnixTime64();
}

std::string formatField(char conversion, const VantrelSysTime& time) {
    switch (conversion) {
        case 'a': return std::string(kDayNames[time.dayOfWeek()].substr(0, kAbbreviationLength));
        case 'A': return std::string(kDayNames[time.dayOfWeek()]);
        case 'b':
        case 'h': return std::string(hasValidMonth(time) ? monthAbbrevByNumber(time.month) : "?");
        case 'B': return std::string(hasValidMonth(time) ? kMonthNames[time.month - 1] : "?");
        case 'C': return padded(time.year / 100, 2);
        case 'd': return padded(time.day, 2);
        case 'e': return padded(time.day, 2, ' ');
        case 'G': return padded(thursdayOfWeek(time).year, 4);
        case 'g': return padded(thursdayOfWeek(time).year % 100, 2);
        case 'H': return padded(time.hour, 2);
        case 'I': return padded(hourOnDial(time), 2);
        case 'j': return padded(time.dayOfYear() + 1, 3);
        case 'k': return padded(time.hour, 2, ' ');
        case 'l': return padded(hourOnDial(time), 2, ' ');
        case 'M': return padded(time.minute, 2);
        case 'm': return padded(time.month, 2);
        case 'n': return "\n";
        case 'p': return time.hour < 12 ? "am" : "pm";
        case 'S': return padded(time.second, 2);
        case 's': return std::to_string(unixSecondsAsLocal(time));
        case 't': return "\t";
        case 'U': return padded((time.dayOfYear() + 7 - time.dayOfWeek()) / 7, 2);
        case 'u': return std::to_string(daysSinceMonday(time) + 1);
        case 'V': return padded(thursdayOfWeek(time).dayOfYear() / 7 + 1, 2);
        case 'W': return padded((time.dayOfYear() + 7 - daysSinceMonday(time)) / 7, 2);
        case 'w': return std::to_string(time.dayOfWeek());
        case 'Y': return padded(time.year, 4);
        case 'y': return padded(time.year % 100, 2);
        case 'Z': return "?";
        case 'z': return formatZoneHhmm(getLocalOffsetNowSeconds() / kSecondsPerMinute);
        default: return {conversion};
    }
}

}  // namespace

std::string vnFormatTm(std::string_view format, const VantrelSysTime& time) {
    std::string text;
    for (size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%' || at + 1 == format.size()) {
            text += format[at];
            continue;
        }
        const char conversion = format[++at];
        const std::string_view compound = compoundFormat(conversion);
        text += compound.empty() ? formatField(conversion, time) : vnFormatTm(compound, time);
    }
    return text;
}

std::string formatRfc822Date(const VantrelSysTime& time) {
    const int offset = time.isLocal ? offsetMinutes(time) : 0;
    return vnFormatTm("%a, %d %b ", withValidMonth(time)) + std::to_string(time.year) + vnFormatTm(" %T ", time) +
           (offset == 0 ? "GMT" : formatZoneHhmm(offset));
}

std::string generateCurrentGmtDateRFC822() {
    return formatRfc822Date(VantrelSysTime::getCurrentGmt());
}

std::string generateCurrentDateRFC822() {
    const VantrelSysTime now = VantrelSysTime::getCurrentLocal();
    return vnFormatTm(kRfc822Format, now) + formatZoneHhmm(offsetMinutes(now));
}

std::string sysTimeToIso8601(const VantrelSysTime& time, bool inLocal, bool withMilliseconds, bool withSeconds) {
    if (!inLocal) return formatIso8601Utc(time, withMilliseconds);
    // The way through UTC turns a time that the clocks skipped into one that exists.
    const VantrelSysTime local = time.inGmt().inLocalTime();
    std::string text = vnFormatTm(withSeconds ? "%FT%T" : "%FT%R", local);
    if (withMilliseconds) text.append(".").append(padded(time.isLocal ? time.milliseconds : 0, 3));
    return text + formatZoneHhColonMm(offsetMinutes(local));
}

std::string formatIso8601Utc(const VantrelSysTime& time, bool withMilliseconds) {
    const VantrelSysTime utc = time.inGmt();
    std::string text = std::to_string(utc.year) + vnFormatTm("-%m-%dT%T", utc);
    if (withMilliseconds) text.append(".").append(padded(utc.milliseconds, 3));
    return text + 'Z';
}

std::string generateCurrentLocalIso8601() {
    const VantrelSysTime now = VantrelSysTime::getCurrentLocal();
    return vnFormatTm("%FT%T", now) + formatZoneHhmm(offsetMinutes(now));
}

std::string getCompactIsoUtc(const VantrelSysTime& time) {
    return vnFormatTm("%Y%m%dT%H%M%SZ", time.inGmt());
}

std::string formatPdfDate(const VantrelSysTime& time) {
    return std::string("D:").append(formatLocalWithQuotedZone("%m%d%H%M%S", time));
}

std::string formatDottedDateTimeWithZone(const VantrelSysTime& time) {
    return formatLocalWithQuotedZone(".%m.%d %T ", time);
}

std::string formatMonthDayYear(const VantrelSysTime& time) {
    return vnFormatTm("%b ", withValidMonth(time)) + std::to_string(time.day) + ' ' + std::to_string(time.year) +
           vnFormatTm(" %T", time);
}

std::string formatFileTimeMdy(const VantrelFileTime& time) {
    return vnFormatTm("%m/%d/%Y %T", time.toSystemTime());
}

std::string formatZoneHhmm(int minutesEast) {
    return formatZone(minutesEast, "");
}

std::string formatZoneHhColonMm(int minutesEast) {
    return formatZone(minutesEast, ":");
}

std::string_view monthAbbrevByNumber(int month) {
    return kMonthNames[std::clamp(month, 1, 12) - 1].substr(0, kAbbreviationLength);
}

void LogDataSysTime(LogBase& log, std::string_view tag, const VantrelSysTime& time) {
    log.LogData(tag, formatRfc822Date(time));
}

void LogDateTime(LogBase& log, std::string_view tag, bool gmt) {
    log.LogData(tag, gmt ? generateCurrentGmtDateRFC822() : generateCurrentDateRFC822());
}

void logSysTime(LogBase& log, std::string_view contextName, const VantrelSysTime& time) {
    LogContextExitor context(log, contextName);
    const std::string date =
        std::to_string(time.month) + '/' + std::to_string(time.day) + '/' + std::to_string(time.year);
    log.LogData(time.isLocal ? "localDateTime" : "gmtDateTime",
                date + ' ' + std::to_string(time.hour) + vnFormatTm(":%M:%S", time));
    if (time.zoneless) log.LogDataLong("fromUnknownTimezone", 1);
}

void logFileTime(LogBase& log, std::string_view contextName, const VantrelFileTime& time) {
    logSysTime(log, contextName, time.toSystemTime());
}

}  // namespace vantrel
