/*
 * Checks calendar arithmetic, date writers and date parsers against the C library and against
 * fixed instants. Conversions are judged mostly by going to another form and back to Unix seconds.
 * Tests that depend on the local zone use a fixture that sets one with a half-hour offset, so that
 * code counting only whole hours fails. The parser tests also cover cut-off text and what is left
 * in the result after a failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/log_base.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr int64_t kMarch5 = 1709647389;  // 2024-03-05 14:03:09 UTC

// Newfoundland: three and a half hours west, with daylight saving.
class LocalTime : public testing::Test {
protected:
    void SetUp() override {
        // In this notation a positive offset lies west of Greenwich. Summer time runs from the
        // second Sunday in March to the first in November.
        setenv("TZ", "NST3:30NDT,M3.2.0,M11.1.0", 1);
        // Makes the C library take up the changed variable.
        tzset();
    }
};

TEST(Calendar, AgreesWithTheCLibraryOverTenThousandYears) {
    constexpr const char* kFormat = "%a %A %b %B %d %e %H %I %j %k %l %m %M %S %U %u %V %W %w %y %g %D %R %T %%";
    // Runs from about the year 1019 to 9892. The step is 1130 days and 22321 seconds, so the time
    // of day and the weekday shift along with the date.
    for (time_t instant = -30'000'000'000; instant < 250'000'000'000; instant += 97'654'321) {
        tm fields;
        char expected[200];
        strftime(expected, sizeof expected, kFormat, gmtime_r(&instant, &fields));
        const auto time = VantrelSysTime::fromUnixTime(instant);
        ASSERT_EQ(vnFormatTm(kFormat, time), expected);
        ASSERT_EQ(time.year, fields.tm_year + 1900);
        ASSERT_EQ(time.toUnixTime64(), instant);
        // An OLE date is a fraction of days in floating point, so the way back must still find the
        // exact second.
        ASSERT_EQ(VantrelSysTime::fromOleDate(time.toOleDate(false), false)->toUnixTime64(), instant);
    }
}

TEST(Calendar, OtherEpochs) {
    EXPECT_EQ(VantrelFileTime{}.toWin32FileTime(), 116'444'736'000'000'000U);
    // Half a second before 1970 gives second 0, not -1.
    EXPECT_EQ(VantrelFileTime::fromWin32FileTime(116'444'735'995'000'000).seconds, 0);
    EXPECT_EQ(VantrelFileTime::fromDotNetTicks(621'355'968'010'000'000).seconds, 1);
    // The whole part counts days from 1899-12-30, but the fraction runs forward even in a negative
    // date: one day back, then a quarter of a day on.
    EXPECT_EQ(formatIso8601Utc(*VantrelSysTime::fromOleDate(-1.25, false)), "1899-12-29T06:00:00Z");
    EXPECT_FALSE(VantrelSysTime::fromOleDate(2958465.5, false));

    const DosDateTime words = VantrelSysTime{2024, 12, 31, 23, 59, 59}.toDosDateTime(false);
    // DOS times have steps of two seconds. 59 is rounded up to 60, which carries through to
    // midnight of 1 January 2025: date 0x5A21, time 0.
    EXPECT_EQ(words.date << 16 | words.time, 0x5A210000);
    EXPECT_EQ(formatMonthDayYear(VantrelSysTime::fromDosDateTime({0x5865, 0x7065})), "Mar 5 2024 14:03:10");
}

TEST(Calendar, AddingSecondsStopsAt1970OnlyFromAbove) {
    // A time at 5 that loses 10 seconds stops at 0, whereas one already before 1970 moves on
    // normally. The last case crosses the limit of 32 bits.
    for (const auto& [start, count, end] :
         {std::array<int64_t, 3>{5, -10, 0}, {-300'000'000, 1, -299'999'999}, {4'294'967'295, 1, 4'294'967'296}}) {
        auto time = VantrelSysTime::fromUnixTime(start);
        time.addSeconds(count);
        EXPECT_EQ(time.toUnixTime64(), end);
    }
}

TEST_F(LocalTime, EveryInstantSurvivesTheChangesOfTheClocks) {
    // 250 days in half-hour steps cover both clock changes. In November one local hour comes
    // twice, and the way back must still tell the two apart.
    for (time_t instant = kMarch5; instant < kMarch5 + 250 * 86400; instant += 1800) {
        tm fields;
        const VantrelSysTime local = VantrelSysTime::fromUnixTime(instant).inLocalTime();
        ASSERT_EQ(local.hour, localtime_r(&instant, &fields)->tm_hour);
        ASSERT_EQ(local.getLocalOffsetSeconds(), fields.tm_gmtoff);
        ASSERT_EQ(local.toUnixTime64(), instant);
    }
    auto time = VantrelSysTime::fromUnixTime(kMarch5);
    time.addDays(30);
    // The local clock reading 10:33:09 is kept over the start of summer time, so the offset
    // changes from -0330 to -0230 and the instant is an hour less than 30 full days later.
    EXPECT_EQ(formatRfc822Date(time), "Thu, 04 Apr 2024 10:33:09 -0230");
}

TEST_F(LocalTime, Writers) {
    const auto time = VantrelSysTime::fromUnixTime(kMarch5);
    EXPECT_EQ(formatRfc822Date(time), "Tue, 05 Mar 2024 14:03:09 GMT");
    EXPECT_EQ(sysTimeToIso8601(time, true, true), "2024-03-05T10:33:09.000-03:30");
    EXPECT_EQ(getCompactIsoUtc(time.inLocalTime()), "20240305T140309Z");
    EXPECT_EQ(formatPdfDate(time), "D:20240305103309-03'30'");
    EXPECT_EQ(formatDottedDateTimeWithZone(time), "2024.03.05 10:33:09 -03'30'");
}

TEST(DateParsing, UnderstoodForms) {
    // Two-digit years land on both sides of 2000: 24 is 2024, 99 is 1999 and, in the all-digit
    // form, 50 is 1950. Fractions of a second are dropped, 12:30 am is half past midnight, and
    // applying an offset may change the day, the month or the year.
    const std::pair<const char*, const char*> cases[] = {
        {"Tuesday, 5 Mar 2024 14:03:09 +0100", "2024-03-05T13:03:09Z"},
        {"\"5 Mar 24 14:03 EST\"", "2024-03-05T19:03:00Z"},
        {"05-Okt-99 14:03:09 -05:30", "1999-10-05T19:33:09Z"},
        {"March 5 2024 2:03:09 PM Pacific Daylight Time", "2024-03-05T21:03:09Z"},
        {"Mar 5 1960 12:30 am", "1960-03-05T00:30:00Z"},
        {"2024-12-31T23:30:00.5-01:00", "2025-01-01T00:30:00Z"},
        {"2024-03-01T00:30:00+0100", "2024-02-29T23:30:00Z"},
        {"/Date(1709647389000+0130)/", "2024-03-05T13:03:09Z"},
        {"/Date(-86400000)/", "1969-12-31T00:00:00Z"},
        {"500101000000Z", "1950-01-01T00:00:00Z"},
        {"20500101000000.123Z", "2050-01-01T00:00:00Z"},
        {"1709647389.5", "2024-03-05T14:03:09Z"},
    };
    for (const auto& [text, expected] : cases) {
        VantrelSysTime time;
        EXPECT_TRUE(setFromString(time, false, text)) << text;
        EXPECT_EQ(formatIso8601Utc(time), expected) << text;
        // No beginning of a date may upset the parsers.
        for (std::string cut = text; !cut.empty(); cut.pop_back()) setFromString(time, false, cut);
    }
    VantrelSysTime time;
    EXPECT_TRUE(parseNumericDate("20240305T140309Z", time));
    EXPECT_EQ(time.toUnixTime64(), kMarch5);
}

TEST(DateParsing, FailureGivesTheCurrentTimeUnlessTheTextIsEmpty) {
    LogNull log;
    // One flaw each: a day out of range, a numeric month, an unknown month name, no time, and a
    // bad zone.
    for (const char* text :
         {"32 Mar 2004 10:00", "3/5/2004 10:00", "5 Foo 2004 10:00", "5 Mar 2004", "5 Mar 2004 1:00 -x"}) {
        // A new object for each text, so a current time found here cannot come from the pass
        // before.
        VantrelSysTime time;
        EXPECT_FALSE(parseRfc822Date(text, time, log)) << text;
        EXPECT_TRUE(time.isLocal && time.year > 2020) << text;
    }
    VantrelSysTime time;
    // A lone weekday counts as empty, and the time keeps its initial zero year.
    EXPECT_FALSE(parseRfc822Date(" Tue, ", time, log));
    EXPECT_EQ(time.year, 0);
}

}  // namespace
}  // namespace vantrel
