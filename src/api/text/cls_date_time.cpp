/*
 * Turns one stored instant into Unix seconds, .NET ticks, DOS dates and text forms and back, and
 * compares it with another instant or with the clock. Getters work on a converted copy from in()
 * or on the Unix seconds of time; setters replace time as a whole, many of them through set().
 * Ticks travel by way of Unix seconds, so fractions of a second are lost both ways. Serialize and
 * DeSerialize pass through the plain fields of a ClsDtObj.
 */
#include "api/text/cls_date_time.h"

#include "api/text/cls_dt_obj.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "text/time/calendar.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

// Case, outer blanks and one final "s" do not matter: 2 with " Hours " gives 2 * 3600 = 7200. A
// unit not listed counts as seconds.
int64_t toSeconds(int count, std::string_view units) {
    std::string name = lowerAscii(trimmed(units));
    if (name.ends_with('s')) name.pop_back();
    const int unit = name == "minute" ? kSecondsPerMinute
                     : name == "hour" ? kSecondsPerHour
                     : name == "day"  ? kSecondsPerDay
                                      : 1;
    // Widened before multiplying: 30000 days are 2,592,000,000 seconds, more than an int holds.
    return int64_t{count} * unit;
}

/// "220326140509Z" and "20220326140509.000Z", as certificates and time stamps write them.
std::optional<VantrelSysTime> parseCompactTimestamp(std::string_view text) {
    constexpr size_t kShortLength = 13, kLongLength = 19;
    constexpr std::string_view kLastYearOfThisCentury = "70";
    text = trimmed(text);
    // Must come before the length tests, because "2022-03-26T14:05:09" also has 19 characters.
    if (containsAnyOf(text, "-:")) return std::nullopt;
    if (text.size() == kLongLength) return VantrelSysTime::fromAsnDigits(text, true);
    if (text.size() != kShortLength) return std::nullopt;
    // Two digits compare as text in the same order as numbers: "70" becomes 2070 and "71" becomes
    // 1971.
    const std::string century = text.substr(0, 2) <= kLastYearOfThisCentury ? "20" : "19";
    return VantrelSysTime::fromAsnDigits(century + std::string(text), true);
}

}  // namespace

bool ClsDateTime::toText(std::string& out) {
    out = GetAsTimestamp(true);
    return true;
}

void ClsDateTime::getDtObjFields(bool local, ClsDtObj& fields) const {
    const VantrelSysTime value = in(local);
    fields.Year = value.year;
    fields.Month = value.month;
    fields.Day = value.day;
    fields.Hour = value.hour;
    fields.Minute = value.minute;
    fields.Second = value.second;
    fields.Utc = !local;
}

bool ClsDateTime::AddDays(int count) {
    time.addDays(count);
    return true;
}

bool ClsDateTime::AddSeconds(int count) {
    // A count of zero leaves the stored value completely untouched.
    if (count != 0) time.addSeconds(count);
    return true;
}

// Positive when this instant is the later one.
int ClsDateTime::DiffSeconds(ClsDateTime& other) const {
    // Between the instants: wall-clock seconds would be an hour out across a change of daylight saving.
    return vnInt64ToInt32OrZero(time.toUnixTime64() - other.time.toUnixTime64());
}

// Also true for an instant already past, and for one exactly on the limit.
bool ClsDateTime::ExpiresWithin(int count, std::string_view units) const {
    return time.toUnixTime64() <= VantrelFileTime::now().seconds + toSeconds(count, units);
}

// The limit itself does not count: an instant exactly 60 seconds back is not older than 60
// seconds.
bool ClsDateTime::OlderThan(int count, std::string_view units) const {
    return time.toUnixTime64() < VantrelFileTime::now().seconds - toSeconds(count, units);
}

int64_t ClsDateTime::GetAsDateTimeTicks(bool local) const {
    return VantrelFileTime{GetAsUnixTime64(local)}.toDotNetTicks();
}

uint32_t ClsDateTime::GetAsDosDate(bool local) {
    const MethodFrame call(*this, "GetAsDosDate");
    const DosDateTime words = in(local).toDosDateTime(false);
    // The date goes in the upper 16 bits, the time in the lower. Without widening first, the shift
    // would be done in a signed int.
    return uint32_t{words.date} << 16 | words.time;
}

std::string ClsDateTime::GetAsIso8601(std::string_view format, bool local) const {
    const VantrelSysTime value = in(local);
    const std::pair<std::string_view, int> tokens[] = {{"YYYY", value.year}, {"MM", value.month},
                                                       {"DD", value.day},    {"hh", value.hour},
                                                       {"mm", value.minute}, {"ss", value.second}};
    std::string text(format);
    // Tokens are case-sensitive: MM is the month, mm the minute. Numbers are padded to the token's
    // length, so month 3 gives "03", and as only digits are inserted, later tokens cannot match
    // inside them.
    for (const auto& [token, number] : tokens) {
        replaceAllOccurances(text, token, zeroPadded(static_cast<uint16_t>(number), token.size()));
    }
    const int minutesEast = local ? get_UtcOffset() / kSecondsPerMinute : 0;
    // An offset of zero is written as Z for local time too.
    replaceAllOccurances(text, "TZD", minutesEast == 0 ? "Z" : formatZoneHhmm(minutesEast));
    return text;
}

std::string ClsDateTime::GetAsRfc822(bool local) const {
    return formatRfc822Date(in(local));
}

std::string ClsDateTime::GetAsTimestamp(bool local) const {
    if (!local) return formatIso8601Utc(in(false));
    // The zone is appended here instead of through TZD, which would use the other offset format
    // and write Z for zero.
    return GetAsIso8601("YYYY-MM-DDThh:mm:ss", true) + formatZoneHhColonMm(get_UtcOffset() / kSecondsPerMinute);
}

int64_t ClsDateTime::GetAsUnixTime64(bool local) const {
    return local ? utcToLocalSeconds(time.toUnixTime64()) : time.toUnixTime64();
}

Ref<ClsDtObj> ClsDateTime::GetDtObj(bool local) const {
    auto fields = makeRef<ClsDtObj>();
    getDtObjFields(local, *fields);
    return fields;
}

std::string ClsDateTime::Serialize() const {
    // Written in GMT, so the text does not depend on this machine's zone.
    return GetDtObj(false)->Serialize();
}

void ClsDateTime::DeSerialize(std::string_view text) {
    ClsDtObj fields;
    // Incomplete text leaves time as it was, and the caller is not told.
    if (fields.deserialize(text)) SetFromDtObj(fields);
}

bool ClsDateTime::SetFromDateTimeTicks(bool local, int64_t ticks) {
    return SetFromUnixTime64(local, VantrelFileTime::fromDotNetTicks(ticks).seconds);
}

bool ClsDateTime::SetFromDosDate(bool local, uint32_t dosDateTime) {
    const DosDateTime words{static_cast<uint16_t>(dosDateTime >> 16), static_cast<uint16_t>(dosDateTime)};
    const int day = words.date & 0x1F, month = words.date >> 5 & 0x0F;
    // For the date word 0x547A the day is 26 and the month 3. A zero day or a month outside 1 to
    // 12 is no date; the current time is stored instead, and the result is still true.
    if (day == 0 || month == 0 || month > 12) return SetFromCurrentSystemTime();
    time = VantrelSysTime::fromDosDateTime(words);
    // The DOS words carry no zone, so it comes from the caller, and after the assignment that
    // replaces the whole value.
    time.isLocal = local;
    time.zoneless = false;
    return true;
}

bool ClsDateTime::SetFromDtObj(ClsDtObj& fields) {
    // A calendar field has 16 bits, which also keeps the arithmetic on it from overflowing.
    const auto narrow = [](int field) -> int { return static_cast<uint16_t>(field); };
    return set({.year = narrow(fields.Year),
                .month = narrow(fields.Month),
                .day = narrow(fields.Day),
                .hour = narrow(fields.Hour),
                .minute = narrow(fields.Minute),
                .second = narrow(fields.Second),
                .isLocal = !fields.Utc});
}

bool ClsDateTime::SetFromNtpTime(uint32_t ntpSeconds) {
    constexpr uint32_t kSecondsFrom1900To1970 = 2'208'988'800;
    // The subtraction wraps in 32 bits: 2,208,988,800 gives 0, the start of 1970, while 0 gives
    // 2,085,978,496, which falls in 2036.
    return SetFromUnixTime(false, ntpSeconds - kSecondsFrom1900To1970);
}

bool ClsDateTime::SetFromOleDate(bool local, double oleDate) {
    const auto value = VantrelSysTime::fromOleDate(oleDate, local);
    // A value that cannot be converted leaves time unchanged.
    return value && set(*value);
}

bool ClsDateTime::SetFromRfc822(std::string_view text) {
    MethodFrame call(*this, "SetFromRfc822");
    if (parseRfc822Date(text, time, call.log())) return true;
    // After a failed parse the object holds the current local time, not a partly read date.
    time = VantrelSysTime::getCurrentLocal();
    return false;
}

bool ClsDateTime::SetFromTimestamp(std::string_view text) {
    const MethodFrame call(*this, "SetFromTimestamp");
    if (const auto compact = parseCompactTimestamp(text)) return set(*compact);
    // The numeric parser fills in an existing value, so it starts from a blank one and nothing of
    // the old date shows through. A failure does not bring the old date back.
    time = {};
    return parseNumericDate(text, time);
}

bool ClsDateTime::set(const VantrelSysTime& value) {
    time = value;
    return true;
}

}  // namespace vantrel
