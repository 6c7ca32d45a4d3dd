#include <algorithm>
#include <array>
#include <tuple>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "text/time/calendar.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kDateSeparators = " \t-";

constexpr std::string_view kDayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
// English, then spellings that German and Romance mail programs write.
constexpr std::string_view kMonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
                                            "sep", "oct", "nov", "dec", "ian", "fev", "mar", "apr",
                                            "mai", "jun", "jul", "aug", "set", "okt", "nov", "dez"};

struct NamedZone {
    std::string_view name;
    int hoursEast;
    std::string_view fullName = "";
};

constexpr NamedZone kZones[] = {
    {"est", -5, "eastern standard time"},
    {"edt", -4, "eastern daylight time"},
    {"cst", -6, "central standard time"},
    {"cdt", -5, "central daylight time"},
    {"mst", -7, "mountain standard time"},
    {"mdt", -6, "mountain daylight time"},
    {"pst", -8, "pacific standard time"},
    {"pdt", -7, "pacific daylight time"},
    {"a", -1},
    {"m", -12},
    {"n", 1},
    {"y", 12},
};

// Takes a number of at most `width` digits off the text, after any of the `skipped` characters.
std::optional<int> takeNumber(std::string_view& text, size_t width = 9, std::string_view skipped = kWhitespace) {
    text = trimmedLeft(text, skipped);
    const std::string_view digits = leadingDigits(text).substr(0, width);
    text.remove_prefix(digits.size());
    return digits.empty() ? std::nullopt : std::optional(intValue(digits));
}

bool takeChar(std::string_view& text, char c) {
    const bool found = text.starts_with(c);
    if (found) text.remove_prefix(1);
    return found;
}

std::string_view takeWord(std::string_view& text, std::string_view endings) {
    const std::string_view word = text.substr(0, text.find_first_of(endings));
    text.remove_prefix(word.size());
    return word;
}

// "hhmm", "hh:mm" or "hh", as seconds.
std::optional<int> parseZoneDigits(std::string_view digits) {
    const auto hours = takeNumber(digits, 2);
    if (!hours) return std::nullopt;
    takeChar(digits, ':');
    return *hours * kSecondsPerHour + takeNumber(digits, 2).value_or(0) * kSecondsPerMinute;
}

// Reads the parts of a lower-cased RFC 822 date, from the one after the day name.
class Rfc822Reader {
public:
    Rfc822Reader(std::string_view text, LogBase& log) : rest_(text), log_(log) {}

    std::optional<VantrelSysTime> read() {
        const bool dayAndMonth =
            isDigit(rest_[0]) ? readDay() && checkDay() && readMonthWord() : readMonthWord() && readDay();
        if (!dayAndMonth || !readYear() || !resolveMonth() || !readTime()) return std::nullopt;
        const auto offset = readZone();
        if (!offset) return std::nullopt;
        return VantrelSysTime::fromUnixTime(time_.toUnixTime64() - *offset);
    }

private:
    Failure fail(std::string_view why) { return log_.fail(std::string("parseRfc822Date: ").append(why)); }

    bool readField(int& field, size_t maxDigits, std::string_view tooLong) {
        field = takeNumber(rest_, maxDigits, kDateSeparators).value_or(0);
        return leadingDigits(rest_).empty() || fail(tooLong);
    }

    bool readDay() { return readField(time_.day, 3, "day part contains non-numeric chars"); }
    bool checkDay() { return (time_.day >= 1 && time_.day <= 31) || fail("day out of range (1-31)"); }

    bool readMonthWord() {
        rest_ = trimmedLeft(rest_, kDateSeparators);
        monthWord_ = takeWord(rest_, " \t\n-");
        return monthWord_.size() <= 5 || fail("month string is too long");
    }

    bool readYear() {
        if (!readField(time_.year, 6, "year string is too long")) return false;
        if (time_.year < 1900) time_.year += time_.year < 50 ? 2000 : 1900;
        return true;
    }

    bool resolveMonth() {
        const auto* name = std::find(std::begin(kMonthNames), std::end(kMonthNames), monthWord_.substr(0, 3));
        time_.month = static_cast<int>(name - kMonthNames) % 12 + 1;
        if (name != std::end(kMonthNames)) return true;
        fail("invalid month abbreviation");
        log_.LogData("monthAbbrev", monthWord_);
        return false;
    }

    bool readTime() {
        const auto hour = takeNumber(rest_);
        const auto minute = hour && takeChar(rest_, ':') ? takeNumber(rest_) : std::nullopt;
        if (!minute) return fail("HH:MM:SS not found");
        time_.hour = *hour;
        time_.minute = *minute;
        time_.second = takeChar(rest_, ':') ? takeNumber(rest_).value_or(0) : 0;
        takeWord(rest_, kBlanks);
        return true;
    }

    std::string_view takeZoneWord() {
        rest_ = trimmedLeft(rest_, kBlanks);
        takeChar(rest_, '+');
        rest_ = trimmedLeft(rest_, kBlanks);
        const std::string_view word = takeWord(rest_, kWhitespace);
        return word.empty() ? "gmt" : word;
    }

    // Seconds east of UTC. "am" or "pm" may stand before the zone.
    std::optional<int> readZone() {
        std::string_view zone = takeZoneWord();
        if (log_.verbose()) log_.LogData("zoneStr", zone);
        std::string_view fullName;
        if (zone == "am" || zone == "pm") {
            if (zone == "pm" && time_.hour < 12) time_.hour += 12;
            if (zone == "am" && time_.hour == 12) time_.hour = 0;
            fullName = trimmed(rest_);
            zone = takeZoneWord();
        }
        const bool west = takeChar(zone, '-');
        if (west || isDigit(zone[0])) {
            const auto seconds = parseZoneDigits(zone);
            if (!seconds) return fail("invalid timezone");
            return west ? -*seconds : *seconds;
        }
        for (const NamedZone& named : kZones) {
            if (named.name == zone || (!fullName.empty() && named.fullName == fullName)) {
                return named.hoursEast * kSecondsPerHour;
            }
        }
        return 0;
    }

    std::string_view rest_;
    LogBase& log_;
    std::string_view monthWord_;
    VantrelSysTime time_;
};

std::string_view withoutDayName(std::string_view text) {
    text = trimmedLeft(text, kBlanks);
    if (std::find(std::begin(kDayNames), std::end(kDayNames), text.substr(0, 3)) == std::end(kDayNames)) return text;
    takeWord(text, " \t,");
    text = trimmedLeft(text, kBlanks);
    takeChar(text, ',');
    return trimmedLeft(text, kBlanks);
}

using Triple = std::array<int, 3>;

std::optional<Triple> readNumbers(std::string_view text, std::string_view separators, std::array<size_t, 3> widths) {
    Triple numbers;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const auto number = takeNumber(text, widths[i], separators);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

// Three numbers with separators between them, or run together with two digits for each but the first.
std::optional<Triple> readTriple(std::string_view text, std::string_view separators, size_t firstWidth) {
    constexpr size_t kWidest = 8;
    const auto separated = leadingDigits(text).size() <= kWidest
                               ? readNumbers(text, separators, {kWidest, kWidest, kWidest})
                               : std::nullopt;
    return separated ? separated : readNumbers(text, separators, {firstWidth, 2, 2});
}

NumericDateError readNumericDate(std::string_view text, VantrelSysTime& time) {
    time.milliseconds = 0;
    const auto date = readTriple(takeWord(text, "T"), "- \t\r\n", 4);
    if (!date) return NumericDateError::date;
    std::tie(time.year, time.month, time.day) = std::tuple_cat(*date);
    if (!takeChar(text, 'T')) return NumericDateError::missingTime;

    const auto clock = readTriple(takeWord(text, "+-"), ": \t\r\n", 2);
    if (!clock) return NumericDateError::time;
    std::tie(time.hour, time.minute, time.second) = std::tuple_cat(*clock);

    const auto offset = text.empty() ? 0 : parseZoneDigits(text.substr(1));
    if (!offset) return NumericDateError::zone;
    time.isLocal = false;
    time = VantrelSysTime::fromUnixTime(time.toUnixTime64() + (text.starts_with('-') ? *offset : -*offset));
    return NumericDateError::none;
}

// "/Date(1709647389000+0100)/", of whose zone only the hours count.
VantrelSysTime parseJsonDate(std::string_view text) {
    std::string digits(text);
    replaceFirstOccurance(digits, "Date", "");
    std::erase_if(digits, [](char c) { return containsChar("/\\() \t\r\n", c); });
    const size_t zone = digits.find_first_of("+-", 1);
    const int64_t hoursEast = zone == npos ? 0 : vnParseIntN(std::string_view(digits).substr(zone), 4).value / 100;
    return VantrelSysTime::fromUnixTime(floorDivide(int64Value(digits), 1000) - hoursEast * kSecondsPerHour);
}

// UTCTime, and GeneralizedTime with or without milliseconds, which are dropped.
std::optional<VantrelSysTime> parseAsnTime(std::string_view text) {
    if (!text.ends_with('Z')) return std::nullopt;
    if (text.size() == 13) return VantrelSysTime::fromAsnUtcTime(text);
    if (text.size() == 15 || (text.size() == 19 && text[14] == '.')) return VantrelSysTime::fromAsnDigits(text, true);
    return std::nullopt;
}

}  // namespace

bool parseRfc822Date(std::string_view text, VantrelSysTime& time, LogBase& log) {
    constexpr size_t kLongestDate = 199;
    if (log.verbose()) log.LogData("parseRfc822Date", text);
    std::string date(text.substr(0, kLongestDate));
    if (date.starts_with('"')) std::erase(date, '"');
    if (date.size() > 10 && date[4] == '-' && date[7] == '-' && date[10] == 'T') return parseNumericDate(date, time);

    date = lowerAscii(date);
    const std::string_view rest = withoutDayName(date);
    if (rest.empty()) return false;
    const auto parsed = Rfc822Reader(rest, log).read();
    time = parsed ? *parsed : VantrelSysTime::getCurrentLocal();
    return parsed || log.fail("Returning current date/time");
}

bool parseNumericDate(std::string_view text, VantrelSysTime& time, NumericDateError* error) {
    const NumericDateError result = readNumericDate(text, time);
    if (error) *error = result;
    return result == NumericDateError::none;
}

bool setFromString(VantrelSysTime& time, bool local, std::string_view text) {
    if (containsSubstring(text, "Date(") && containsChar(text, '/')) {
        time = parseJsonDate(text);
        return true;
    }
    const bool looksLikeIso8601 =
        containsChar(text, 'T') && countCharOccurances(text, ':') == 2 && countCharOccurances(text, '-') >= 2;
    if (VantrelSysTime parsed; looksLikeIso8601 && parseNumericDate(text, parsed)) {
        time = parsed;
        return true;
    }
    if (const auto parsed = parseAsnTime(text)) {
        time = *parsed;
        return true;
    }
    if (isDecimalNumber(text, true)) {
        time = VantrelSysTime::fromUnixTime(uintValue(text), local);
        return true;
    }
    LogNull log;
    return parseRfc822Date(text, time, log);
}

}  // namespace vantrel
