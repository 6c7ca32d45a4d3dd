// Writing and reading dates as text.
#pragma once

#include <string>
#include <string_view>

#include "text/time/sys_time.h"

namespace vantrel {

class LogBase;

/// "Tue, 05 Mar 2024 14:03:09 +0100" for a local value; "GMT" stands for a UTC value or an offset of zero.
std::string formatRfc822Date(const VantrelSysTime& time);
std::string generateCurrentGmtDateRFC822();
std::string generateCurrentDateRFC822();  ///< local time; the zone is always a number

/// "2024-03-05T14:03:09.250+01:00" with `inLocal`, else as formatIso8601Utc, which always has the seconds.
std::string sysTimeToIso8601(const VantrelSysTime& time, bool inLocal, bool withMilliseconds, bool withSeconds = true);
std::string formatIso8601Utc(const VantrelSysTime& time, bool withMilliseconds = false);  ///< "2024-03-05T13:03:09Z"
std::string generateCurrentLocalIso8601();                 ///< "2024-03-05T14:03:09+0100"
std::string getCompactIsoUtc(const VantrelSysTime& time);  ///< "20240305T130309Z"

std::string formatPdfDate(const VantrelSysTime& time);                 ///< "D:20240305140309+01'00'"
std::string formatDottedDateTimeWithZone(const VantrelSysTime& time);  ///< "2024.03.05 14:03:09 +01'00'"
std::string formatMonthDayYear(const VantrelSysTime& time);  ///< "Mar 5 2024 14:03:09", in the value's own zone
std::string formatFileTimeMdy(const VantrelFileTime& time);  ///< "03/05/2024 13:03:09", in UTC

std::string formatZoneHhmm(int minutesEast);       ///< "+0100"
std::string formatZoneHhColonMm(int minutesEast);  ///< "+01:00"
std::string_view monthAbbrevByNumber(int month);   ///< a month outside 1-12 counts as the nearest one

/// strftime with English names, whatever the locale. %z is the offset in force now.
std::string vnFormatTm(std::string_view format, const VantrelSysTime& time);

/// Reads RFC 822 dates with their common variants, and ISO 8601, into a UTC value.
/// A text that is not understood sets the current local time; an empty one leaves `time` as it was.
bool parseRfc822Date(std::string_view text, VantrelSysTime& time, LogBase& log);

enum class NumericDateError { none, date, missingTime, time, zone };

/// Reads an ISO 8601 date and time into a UTC value. On failure the fields that were understood stay set.
bool parseNumericDate(std::string_view text, VantrelSysTime& time, NumericDateError* error = nullptr);

/// Reads any of: "/Date(milliseconds)/", ISO 8601, ASN.1 time digits, RFC 822, and Unix seconds.
/// `local` applies only to the last, as in VantrelSysTime::fromUnixTime.
bool setFromString(VantrelSysTime& time, bool local, std::string_view text);

void LogDataSysTime(LogBase& log, std::string_view tag, const VantrelSysTime& time);  ///< in RFC 822 form
void LogDateTime(LogBase& log, std::string_view tag, bool gmt);                       ///< now, in RFC 822 form
void logSysTime(LogBase& log, std::string_view contextName, const VantrelSysTime& time);
void logFileTime(LogBase& log, std::string_view contextName, const VantrelFileTime& time);

}  // namespace vantrel
