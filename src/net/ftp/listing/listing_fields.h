// The pieces that every listing reader shares: trimming and collapsing a line, cutting it into fields, reading
// numbers as the listings write them, and building the one listed time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/ftp/listing/listing_entry.h"

namespace vantrel::listing {

/// Spaces, tabs, CR and LF removed at both ends.
std::string_view trimLine(std::string_view line);
void trimInPlace(std::string& line);
/// CR, LF and TAB made spaces, runs of spaces made one, then trimmed.
std::string collapse(std::string_view line);
/// The fields of the trimmed and collapsed line, split at single spaces. With `quotes`, a stretch in double quotes
/// is one field and keeps its quotes.
std::vector<std::string> fieldsOf(std::string_view line, bool quotes = false);

/// A leading decimal number after optional blanks, of at most `width` digits (0: any); none when no digit is there.
std::optional<int> readInt(std::string_view text, size_t& at, size_t width = 0);
/// Reads numbers separated by the given literal bytes, as a scanf pattern such as "%d:%d" or "%02d%02d/%02d%02d"
/// does; gives how many were read.
int scanNumbers(std::string_view text, std::string_view pattern, int* out, int count);
/// A signed 64-bit decimal, 0 when the text does not begin with one.
int64_t sizeValue(std::string_view text);
bool isDigits(std::string_view text);

/// The time the client's clock shows, as a listing that names only a date or a time takes it.
struct ListedTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool timeOfDay = false;
    bool seconds = false;

    static ListedTime today(const VantrelSysTime& now, bool withClock);
};

/// Writes the time into all three times of the entry: local time, or UTC for MLSD.
void setListedTime(FtpListingEntry& entry, const ListedTime& time, bool utc = false);
/// The year of a date listed without one: this year, or last year when the date lies ahead.
int yearOfRecentDate(const VantrelSysTime& now, int month, int day);
/// The Unix rule for a column that is a time ("14:30") or a year ("2019").
void readTimeOrYear(std::string_view column, const VantrelSysTime& now, ListedTime& time);

/// Collects the entries of one reader, with the index that some readers ask before they add a name.
struct EntrySink {
    std::vector<FtpListingEntry> entries;
    ListingNameIndex names;

    void add(FtpListingEntry entry);
};

// The readers of the formats other than Unix, MLSD and NLST, each after its recogniser.
bool isType1(std::vector<std::string>& lines);
bool isTypeOpenVms(std::vector<std::string>& lines);
bool isTypeNetware(std::vector<std::string>& lines);
bool isTypeConnectEnterprise(std::vector<std::string>& lines);
bool isTypeEdi(std::vector<std::string>& lines);
bool isTypeMvs(std::vector<std::string>& lines);
bool isTypeMvsZos(std::vector<std::string>& lines);
bool isTypeGxs(std::vector<std::string>& lines, LogBase& log);
bool isTypeAs400(std::vector<std::string>& lines);
bool isTypeU1(std::vector<std::string>& lines);
bool isTypeEnterpriseGateway(std::vector<std::string>& lines);
bool isTypeCway(std::vector<std::string>& lines, LogBase& log);
bool isTypeTandem(std::vector<std::string>& lines, LogBase& log);
bool isTypeGlobalExchangeSvcs(std::vector<std::string>& lines, LogBase& log);
bool isSimpleOneFilePathPerLine(std::vector<std::string>& lines, LogBase& log);
bool isTypeSimpleTypeName(std::vector<std::string>& lines);

void populateFromType1(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromOpenVms(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromNetware(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromU1(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromTandem(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromSimpleFilePaths(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromSimpleTypeName(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromConnectEnterprise(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromEdi(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromMvs(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromMvsZos(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromGxs(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromAs400(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromEnterpriseGateway(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromCway(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
void populateFromGlobalExchangeSvcs(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);

}  // namespace vantrel::listing
