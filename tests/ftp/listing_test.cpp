// The readers of directory listings, one table of listings and the entries they must give.
#include <gtest/gtest.h>

#include "core/log_base.h"
#include "net/ftp/listing/listing_entry.h"

namespace vantrel {
namespace {

// Fixes "now" so that listing dates without a year resolve the same on any day. Seen from 15 June
// 2024, "Mar  5 14:30" is already past and becomes 2024, while "Jul 01 10:00" would lie ahead and
// becomes 2023. Moving this date changes the expected years in the table.
VantrelSysTime june15() {
    VantrelSysTime now;
    now.year = 2024, now.month = 6, now.day = 15, now.hour = 12, now.minute = 0, now.second = 0;
    now.isLocal = true;
    return now;
}

// One entry as the reader should return it. An empty time, owner or permissions means "not
// compared", not "must be empty", so the row for "link" says nothing about its permissions. Name,
// directory flag and size are always compared.
struct Expected {
    std::string name;
    bool directory;
    uint64_t size;
    std::string time;  ///< local, "YYYY-MM-DD hh:mm:ss"
    std::string owner = "";
    std::string permissions = "";
};

// Turns the stored seconds back into local time before printing. The listings are read as local
// times too, so the expected texts hold whatever time zone the test machine is set to.
std::string localText(const VantrelFileTime& time) {
    const VantrelSysTime t = VantrelSysTime::fromUnixTime(time.seconds).inLocalTime();
    // A date with a four-digit year takes 19 characters and the terminator; snprintf cuts off
    // anything longer instead of writing past the end.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

struct Case {
    // Printed with a failed check to tell which row it came from; it is not given to the parser.
    const char* format;
    // The format the parser must recognise by itself, since the call passes it only the lines and
    // the options. A listing with nothing to judge by, empty or just "total 0", is expected to
    // report kListingType1.
    int code;
    std::string listing;
    // In the order of the listing. Lines that must give no entry are simply absent here: headings,
    // totals, the Type 1 line with month 13, and the second "a.txt" of the U1 listing, where the
    // first one, of 100 bytes, stays.
    std::vector<Expected> entries;
};

// Some rows pin down how a value is derived. OpenVMS sizes are the second number of the pair in
// blocks of 512 bytes, so 12/24 gives 24 * 512 = 12288 and 1/3 gives 1536. In Type 1, 12:15AM is
// 00:15 and 01:00PM is 13:00. In AS/400, 03/05/20 and 05.03.20 are both 5 March 2020, since
// slashes put the month first and dots the day. In Unix, a line with a year in place of the clock
// time gets midnight.
const Case kCases[] = {
    {"unix",
     kListingUnix,
     "total 8\r\ndrwxr-xr-x   2 user group 4096 Mar  5 14:30 docs\r\n-rw-r--r--   1 user  1234 Jan 01  2019 a.txt\r\n"
     "lrwxrwxrwx 1 u g 7 Jan 1 2020 link -> target\r\n-rw-r--r-- 1 u g 9 Dec 24 2020 my file.txt\r\n"
     "-rw-r--r--+ 1 u g 3 Jul 01 10:00 acl\r\n",
     {{"docs", true, 4096, "2024-03-05 14:30:00", "user", "drwxr-xr-x"},
      {"a.txt", false, 1234, "2019-01-01 00:00:00", "user", "-rw-r--r--"},
      {"link", false, 7, "2020-01-01 00:00:00", "u", ""},
      {"my file.txt", false, 9, "2020-12-24 00:00:00", "u", "-rw-r--r--"},
      {"acl", false, 3, "2023-07-01 10:00:00", "u", "-rw-r--r--"}}},
    {"type 1",
     kListingType1,
     "01-05-20  10:30AM  <DIR>  Logs\r\n12-31-99  12:15AM  1024 a.txt\r\n07-04-2021  01:00PM  5 b.txt\r\n"
     "13-01-20  10:30AM  5 nomonth.txt\r\n",
     {{"Logs", true, 0, "2020-01-05 10:30:00"},
      {"a.txt", false, 1024, "1999-12-31 00:15:00"},
      {"b.txt", false, 5, "2021-07-04 13:00:00"}}},
    {"openvms",
     kListingOpenVms,
     "Directory DISK$USER:[JONES]\r\n\r\nNOTES.TXT;3  12/24  5-MAR-2020 14:02  [STAFF,JONES]  (RWED,RWED,RE,)\r\n"
     "LONGER_NAME.TXT;1\r\n   3/4  6-APR-2021 09:15:30  [STAFF,JONES]  (RWED,RWED,RE,)\r\n"
     "SUBDIR.DIR;1  1/3  1-JAN-2020 00:00  [STAFF,JONES]  (RWE,RWE,RE,E)\r\nTotal of 3 files.\r\n",
     {{"NOTES.TXT;3", false, 12288, "2020-03-05 14:02:00", "[STAFF,JONES]", "(RWED,RWED,RE,)"},
      {"LONGER_NAME.TXT;1", false, 2048, "2021-04-06 09:15:30", "[STAFF,JONES]", "(RWED,RWED,RE,)"},
      {"SUBDIR.DIR;1", true, 1536, "2020-01-01 00:00:00", "[STAFF,JONES]", "(RWE,RWE,RE,E)"}}},
    {"netware",
     kListingNetware,
     "d [RWCEAFMS] admin 512 Mar 01 12:00 Public\r\n- [R----F--] joe 2048 Jan 02 2019 notes.txt\r\n",
     {{"Public", true, 512, "2024-03-01 12:00:00", "admin", "RWCEAFMS"},
      {"notes.txt", false, 2048, "2019-01-02 00:00:00", "joe", "R----F--"}}},
    {"u1",
     kListingU1,
     "size    date       time     name\r\n100 Jan-05-2021 10:20:30 a.txt\r\n5 Feb-06-2021 11:00:00 a.txt\r\n",
     {{"a.txt", false, 100, "2021-01-05 10:20:30"}}},
    {"tandem",
     kListingTandem,
     "File         Code             EOF  Last Modification    Owner  RWEP\r\nALPHA          101            512  05-Mar-20 14:30:22 1,1 NUNU\r\n",
     {{"ALPHA", false, 0, "2020-03-05 14:30:22"}}},
    {"as/400",
     kListingAs400,
     "QSYS 8192 03/05/20 14:30:22 *DIR mydir/\r\nQSYS 8192 05.03.20 14:30:22 *STMF a.txt\r\n",
     {{"mydir", true, 8192, "2020-03-05 14:30:22", "QSYS"}, {"a.txt", false, 8192, "2020-03-05 14:30:22", "QSYS"}}},
    {"cway",
     kListingCway,
     "owner x 300 05.03 2020 14.30.22 report.txt\r\n",
     {{"report.txt", false, 300, "2020-03-05 14:30:22", "owner"}}},
    {"type/name",
     kListingSimpleTypeName,
     "Type  Name\r\ndir  sub folder\r\nfile a.txt\r\n",
     {{"sub folder", true, 0, ""}, {"a.txt", false, 0, ""}}},
    {"paths",
     kListingSimplePaths,
     "dir1/file.txt\r\nother\r\n",
     {{"dir1/file.txt", false, 0, ""}, {"other", false, 0, ""}}},
    {"empty", kListingType1, "", {}},
    {"total only", kListingType1, "total 0\r\n", {}},
};

// Has no state; it ties Case to TEST_P, so that each row of the table runs and fails as a test of
// its own.
class ListingReaders : public ::testing::TestWithParam<Case> {};

TEST_P(ListingReaders, GiveTheEntries) {
    const Case& c = GetParam();
    LogNull log;
    std::vector<std::string> lines = splitListingLines(c.listing);
    // The pattern "*" with the last option off lets every entry through, so the table tests the
    // reading of lines and not the filter.
    const ParsedListing parsed = parseDirListing(lines, {june15(), "*", false}, true, log);
    EXPECT_EQ(parsed.formatCode, c.code) << c.format;
    // Must stop the test on a mismatch, because the loop below indexes both vectors by the
    // expected count and would run past the end of a shorter result.
    ASSERT_EQ(parsed.entries.size(), c.entries.size()) << c.format;
    for (size_t index = 0; index < c.entries.size(); ++index) {
        const FtpListingEntry& entry = parsed.entries[index];
        const Expected& expected = c.entries[index];
        EXPECT_EQ(entry.name, expected.name) << c.format;
        EXPECT_EQ(entry.isDirectory, expected.directory) << expected.name;
        EXPECT_EQ(entry.size, expected.size) << expected.name;
        if (!expected.time.empty()) {
            EXPECT_EQ(localText(entry.lastWriteTime), expected.time) << expected.name;
        }
        if (!expected.owner.empty()) {
            EXPECT_EQ(entry.owner, expected.owner) << expected.name;
        }
        if (!expected.permissions.empty()) {
            EXPECT_EQ(entry.permissions, expected.permissions) << expected.name;
        }
    }
}

// Names the tests f0, f1 and so on by row. GoogleTest allows only letters, digits and underscores
// here, which "type 1" and "as/400" would break. Inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Formats, ListingReaders, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string("f") + std::to_string(info.index); });

// The same three lines under three filters. "*" keeps all of them, "." included; "*.tmp" with the
// last option off drops just one; with that option on the pattern decides alone and only a.tmp is
// left.
TEST(UnixListing, FiltersDotsAndTheBsdPattern) {
    LogNull log;
    const std::string text =
        "drwxr-xr-x 2 u g 1 Jan 01 2020 .\r\n-rw-r--r-- 1 u g 1 Jan 01 2020 a.tmp\r\n"
        "-rw-r--r-- 1 u g 1 Jan 01 2020 b.txt\r\n";
    std::vector<std::string> lines = splitListingLines(text);
    EXPECT_EQ(parseDirListing(lines, {june15(), "*", false}, true, log).entries.size(), 3u);
    // Split afresh before each parse, so that no call sees lines an earlier one has worked on.
    lines = splitListingLines(text);
    EXPECT_EQ(parseDirListing(lines, {june15(), "*.tmp", false}, true, log).entries.size(), 2u);
    lines = splitListingLines(text);
    const ParsedListing bsd = parseDirListing(lines, {june15(), "*.tmp", true}, true, log);
    ASSERT_EQ(bsd.entries.size(), 1u);
    EXPECT_EQ(bsd.entries[0].name, "a.tmp");
}

// A Unix listing shows either a clock time or a year, so part of the time is missing either way.
// "Jan 01 10:20" leaves the seconds unknown and "Jan 01 2020" the whole time of day. The flags let
// a caller tell a real midnight from a filled-in zero before comparing times.
TEST(UnixListing, TimesCarryTheirPrecision) {
    LogNull log;
    std::vector<std::string> lines =
        splitListingLines("-rw-r--r-- 1 u g 1 Jan 01 10:20 a\r\n-rw-r--r-- 1 u g 1 Jan 01 2020 b\r\n");
    const ParsedListing parsed = parseDirListing(lines, {june15(), "*", false}, true, log);
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_TRUE(parsed.entries[0].timeOfDayKnown);
    EXPECT_FALSE(parsed.entries[0].secondsKnown);
    EXPECT_FALSE(parsed.entries[1].timeOfDayKnown);
}

// Five lines give three entries. The file without a size fact and the current-directory line are
// dropped, while a directory needs no size. The name starts after the blank that ends the facts
// and may hold blanks itself, as "a b.txt" does.
TEST(MlsdListing, ReadsFactsAndRejectsWhatIsMissing) {
    LogNull log;
    const std::vector<std::string> lines = splitListingLines(
        "type=file;size=12;modify=20240101120000;UNIX.owner=joe;Perm=r; a b.txt\r\n"
        "type=dir;modify=20240101120000; sub\r\n"
        "type=file;modify=20240101120000; nosize\r\n"
        "TYPE=CDIR;modify=20240101120000; .\r\n"
        "Perm=r;type=file;size=1;modify=20240101120000; f\r\n");
    const std::vector<FtpListingEntry> entries = parseMlsdEntries(lines, log);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "a b.txt");
    EXPECT_EQ(entries[0].size, 12u);
    EXPECT_EQ(entries[0].owner, "joe");
    EXPECT_EQ(entries[0].permissions, "r");
    // MLSD times are in UTC, so this is a plain number that needs no local conversion: 2024-01-01
    // 12:00:00 UTC.
    EXPECT_EQ(entries[0].lastWriteTime.seconds, 1704110400);
    EXPECT_TRUE(entries[1].isDirectory);
    EXPECT_EQ(entries[2].name, "f");
    // The position of a fact matters: in the first line Perm follows type and is kept, here it
    // comes before type and leaves the permissions empty.
    EXPECT_EQ(entries[2].permissions, "");
}

// Name lists carry names only. The blank line in the middle still gives an entry, with an empty
// name, so the positions match the lines; and as nothing tells files from directories, both flags
// stay off.
TEST(NameList, EveryLineButTheLastElement) {
    LogNull log;
    const std::vector<FtpListingEntry> entries = populateFromNlst(splitListingLines("a\r\n\r\nb\r\n"), log);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, "");
    EXPECT_FALSE(entries[2].isDirectory || entries[2].isFile);
}

// An exact match wins over one that ignores case, which is why the two spellings of the readme
// keep their own indexes 0 and 1. Only when no exact name exists does "OTHER" find "Other". A name
// that is not there gives -1.
TEST(ListingNames, LowerCaseLookupAndMonths) {
    ListingNameIndex index;
    index.add("README.TXT", 0);
    index.add("readme.txt", 1);
    index.add("Other", 2);
    EXPECT_EQ(index.find("readme.txt"), 1);
    EXPECT_EQ(index.find("README.TXT"), 0);
    EXPECT_EQ(index.find("other"), 2);
    EXPECT_EQ(index.find("OTHER"), 2);
    EXPECT_EQ(index.find("nothing"), -1);
    ListingNameIndex lower;
    lower.add("readme.txt", 0);
    EXPECT_EQ(lower.find("README.TXT"), 0);
    // German names are understood beside the English ones. An empty name and "mrz" give 1, the
    // same as "jan", so a result of 1 does not prove that January was read.
    for (const auto& [name, month] : std::vector<std::pair<std::string, int>>{{"jul", 7},
                                                                              {"juli", 7},
                                                                              {"jun", 6},
                                                                              {"mai", 5},
                                                                              {"okt", 10},
                                                                              {"dez", 12},
                                                                              {"jan", 1},
                                                                              {"mrz", 1},
                                                                              {"mar", 3},
                                                                              {"", 1}}) {
        EXPECT_EQ(monthFromName(name), month) << name;
    }
}

}  // namespace
}  // namespace vantrel
