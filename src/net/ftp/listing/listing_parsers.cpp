#include <array>
#include <optional>

#include "core/ascii.h"
#include "core/string_search.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "net/ftp/listing/listing_entry.h"

namespace vantrel {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

/// A listing line cut into fields at runs of blanks, each field remembering where it starts, so that a name with
/// blanks in it can be taken from its first field to the end of the line.
struct Fields {
    explicit Fields(std::string_view text) : line(text) {
        for (size_t at = 0; at < text.size();) {
            while (at < text.size() && isSpaceOrTab(text[at])) ++at;
            if (at == text.size()) break;
            const size_t start = at;
            while (at < text.size() && !isSpaceOrTab(text[at])) ++at;
            starts.push_back(start);
            fields.push_back(text.substr(start, at - start));
        }
    }
    size_t size() const { return fields.size(); }
    std::string_view operator[](size_t index) const { return index < fields.size() ? fields[index] : ""; }
    /// Everything from the start of field `index` on.
    std::string_view restFrom(size_t index) const { return index < starts.size() ? line.substr(starts[index]) : ""; }

    std::string_view line;
    std::vector<std::string_view> fields;
    std::vector<size_t> starts;
};

std::optional<int> monthOf(std::string_view name) {
    if (name.size() < 3) return std::nullopt;
    for (size_t index = 0; index < kMonths.size(); ++index) {
        if (equalsIgnoreCase(name.substr(0, 3), kMonths[index])) return static_cast<int>(index) + 1;
    }
    return std::nullopt;
}

std::optional<int> numberOf(std::string_view text) {
    if (text.empty() || text.size() > 9 || !isDecimalNumber(text)) return std::nullopt;
    return intValue(text);
}

std::optional<uint64_t> sizeOf(std::string_view text) {
    if (text.empty() || text.size() > 20 || !isDecimalNumber(text)) return std::nullopt;
    return parseUnsigned(text);
}

/// The one date builder of the parsers. LIST gives the client's local time, MLSD and MDTM give UTC.
std::optional<VantrelFileTime> listingTime(int year, int month, int day, int hour, int minute, int second,
                                           bool local) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60 || year < 1601 || year > 9999) {
        return std::nullopt;
    }
    VantrelSysTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = std::min(second, 59);
    time.isLocal = local;
    return time.toFileTime();
}

/// "12:34" or "12:34:56".
bool readTimeOfDay(std::string_view text, int& hour, int& minute, int& second, bool& hasSeconds) {
    const std::vector<std::string_view> parts = split(text, ':');
    if (parts.size() < 2 || parts.size() > 3) return false;
    const auto h = numberOf(parts[0]);
    const auto m = numberOf(parts[1]);
    const auto s = parts.size() == 3 ? numberOf(parts[2]) : std::optional<int>(0);
    if (!h || !m || !s) return false;
    hour = *h;
    minute = *m;
    second = *s;
    hasSeconds = parts.size() == 3;
    return true;
}

std::string withoutCommas(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c != ',') result += c;
    }
    return result;
}

bool acceptableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
           name.find('\0') == name.npos;
}

// ---- Unix: "drwxr-xr-x 2 owner group 4096 Jan  1 12:34 name", with or without the group or the link count.

bool looksUnix(std::string_view line) {
    if (line.size() < 10 || !containsChar("-dlbcpsD", line[0])) return false;
    for (size_t at = 1; at < 10; ++at) {
        if (!containsChar("rwxsStTl-", line[at])) return false;
    }
    return true;
}

std::optional<FtpListingEntry> parseUnix(std::string_view line, const VantrelSysTime& now) {
    if (!looksUnix(line)) return std::nullopt;
    const Fields fields(line);
    // The date is a month, a day and a time or year; the size comes just before it.
    for (size_t at = 2; at + 3 < fields.size(); ++at) {
        const auto month = monthOf(fields[at]);
        const auto day = numberOf(fields[at + 1]);
        const auto size = sizeOf(fields[at - 1]);
        if (!month || fields[at].size() != 3 || !day || !size) continue;
        FtpListingEntry entry;
        int year = now.year;
        int hour = 0;
        int minute = 0;
        int second = 0;
        bool hasSeconds = false;
        if (readTimeOfDay(fields[at + 2], hour, minute, second, hasSeconds)) {
            entry.timeOfDayKnown = true;
            entry.secondsKnown = hasSeconds;
            // Without a year the date is within the last six months, so one that lies ahead is last year's.
            if (*month > now.month || (*month == now.month && *day > now.day + 1)) --year;
        } else if (const auto listedYear = numberOf(fields[at + 2])) {
            year = *listedYear;
        } else {
            continue;
        }
        const auto time = listingTime(year, *month, *day, hour, minute, second, true);
        if (!time) continue;
        std::string_view name = fields.restFrom(at + 3);
        entry.isSymbolicLink = line[0] == 'l';
        if (entry.isSymbolicLink) {
            if (const size_t arrow = name.find(" -> "); arrow != name.npos) name = name.substr(0, arrow);
        }
        entry.name = std::string(name);
        entry.isDirectory = line[0] == 'd' || line[0] == 'D';
        entry.size = *size;
        entry.permissions = std::string(fields[0]);
        // Before the size: a link count, the owner and the group, of which some servers leave out one or two.
        if (at >= 3) entry.owner = std::string(fields[at >= 4 ? 2 : 1]);
        if (at >= 5) entry.group = std::string(fields[3]);
        entry.lastWriteTime = entry.creationTime = entry.lastAccessTime = *time;
        entry.fromFullListingLine = true;
        return entry;
    }
    return std::nullopt;
}

// ---- MLSD (RFC 3659, section 7): "type=file;size=12;modify=20240101120000; name".

std::optional<VantrelFileTime> mlsdTime(std::string_view text, bool& hasSeconds) {
    text = text.substr(0, text.find('.'));
    if (text.size() < 12 || !isDecimalNumber(text)) return std::nullopt;
    const auto digits = [&](size_t at, size_t count) { return intValue(text.substr(at, count)); };
    hasSeconds = text.size() >= 14;
    return listingTime(digits(0, 4), digits(4, 2), digits(6, 2), digits(8, 2), digits(10, 2),
                       hasSeconds ? digits(12, 2) : 0, false);
}

std::optional<FtpListingEntry> parseMlsd(std::string_view line, const VantrelSysTime&) {
    const size_t space = line.find(' ');
    if (space == line.npos || line.substr(0, space).find('=') == line.npos) return std::nullopt;
    FtpListingEntry entry;
    entry.name = std::string(line.substr(space + 1));
    bool typeSeen = false;
    for (const std::string_view fact : split(line.substr(0, space), ';')) {
        const auto [name, value] = splitAtEquals(fact, false);
        if (equalsIgnoreCase(name, "type")) {
            typeSeen = true;
            const std::string type = lowerAscii(value);
            if (type == "cdir" || type == "pdir") return std::nullopt;
            entry.isDirectory = type == "dir";
            entry.isSymbolicLink = type.starts_with("os.unix=slink") || type.starts_with("os.unix=symlink");
        } else if (equalsIgnoreCase(name, "size") || equalsIgnoreCase(name, "sizd")) {
            entry.size = parseUnsigned(value).value_or(0);
        } else if (equalsIgnoreCase(name, "modify") || equalsIgnoreCase(name, "create")) {
            bool hasSeconds = false;
            if (const auto time = mlsdTime(value, hasSeconds)) {
                const bool modify = equalsIgnoreCase(name, "modify");
                (modify ? entry.lastWriteTime : entry.creationTime) = *time;
                if (modify) {
                    entry.timeOfDayKnown = true;
                    entry.secondsKnown = hasSeconds;
                    if (entry.creationTime.seconds == 0) entry.creationTime = *time;
                    entry.lastAccessTime = *time;
                }
            }
        } else if (equalsIgnoreCase(name, "unix.mode") || equalsIgnoreCase(name, "perm")) {
            if (entry.permissions.empty() || equalsIgnoreCase(name, "unix.mode")) entry.permissions = std::string(value);
        } else if (equalsIgnoreCase(name, "unix.owner") || equalsIgnoreCase(name, "unix.uid")) {
            entry.owner = std::string(value);
        } else if (equalsIgnoreCase(name, "unix.group") || equalsIgnoreCase(name, "unix.gid")) {
            entry.group = std::string(value);
        }
    }
    if (!typeSeen) return std::nullopt;
    entry.fromFullListingLine = true;
    return entry;
}

// ---- DOS and IIS: "01-02-21  03:04PM  <DIR>  name" or "01-02-2021  15:04  1234 name".

std::optional<FtpListingEntry> parseDos(std::string_view line, const VantrelSysTime&) {
    const Fields fields(line);
    if (fields.size() < 4) return std::nullopt;
    const std::vector<std::string_view> date = splitOnAnyOf(fields[0], "-/.");
    if (date.size() != 3) return std::nullopt;
    const auto month = numberOf(date[0]);
    const auto day = numberOf(date[1]);
    auto year = numberOf(date[2]);
    if (!month || !day || !year) return std::nullopt;
    if (date[2].size() <= 2) *year += *year < 70 ? 2000 : 1900;

    std::string_view clock = fields[1];
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hasSeconds = false;
    const bool pm = endsWithIgnoreCase(clock, "PM");
    if (pm || endsWithIgnoreCase(clock, "AM")) clock.remove_suffix(2);
    if (!readTimeOfDay(clock, hour, minute, second, hasSeconds) || hour > 23) return std::nullopt;
    if (pm && hour < 12) hour += 12;
    if (!pm && endsWithIgnoreCase(fields[1], "AM") && hour == 12) hour = 0;

    FtpListingEntry entry;
    if (equalsIgnoreCase(fields[2], "<DIR>")) {
        entry.isDirectory = true;
    } else if (const auto size = sizeOf(withoutCommas(fields[2]))) {
        entry.size = *size;
    } else {
        return std::nullopt;
    }
    const auto time = listingTime(*year, *month, *day, hour, minute, second, true);
    if (!time) return std::nullopt;
    entry.lastWriteTime = entry.creationTime = entry.lastAccessTime = *time;
    entry.timeOfDayKnown = true;
    entry.secondsKnown = hasSeconds;
    entry.name = std::string(fields.restFrom(3));
    entry.fromFullListingLine = true;
    return entry;
}

// ---- OpenVMS: "NAME.TXT;1   12/16  1-JAN-2024 12:34:56  [GROUP,OWNER]  (RWED,RWED,RE,)".

std::optional<FtpListingEntry> parseVms(std::string_view line, const VantrelSysTime&) {
    const Fields fields(line);
    if (fields.size() < 3) return std::nullopt;
    const size_t semicolon = fields[0].find(';');
    if (semicolon == std::string_view::npos || !numberOf(fields[0].substr(semicolon + 1))) return std::nullopt;
    const std::vector<std::string_view> date = split(fields[2], '-');
    if (date.size() != 3) return std::nullopt;
    const auto day = numberOf(date[0]);
    const auto month = monthOf(date[1]);
    const auto year = numberOf(date[2]);
    if (!day || !month || !year) return std::nullopt;
    FtpListingEntry entry;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hasSeconds = false;
    if (readTimeOfDay(fields[3], hour, minute, second, hasSeconds)) entry.timeOfDayKnown = true;
    const auto time = listingTime(*year, *month, *day, hour, minute, second, true);
    if (!time) return std::nullopt;
    entry.secondsKnown = hasSeconds;
    std::string_view name = fields[0].substr(0, semicolon);
    if (endsWithIgnoreCase(name, ".DIR")) {
        entry.isDirectory = true;
        name.remove_suffix(4);
    }
    entry.name = std::string(name);
    // The size counts blocks of 512 bytes: "used/allocated".
    entry.size = parseUnsigned(fields[1].substr(0, fields[1].find('/'))).value_or(0) * 512;
    entry.lastWriteTime = entry.creationTime = entry.lastAccessTime = *time;
    if (fields.size() > 4 && fields[4].starts_with('[')) entry.owner = std::string(fields[4]);
    if (fields.size() > 5 && fields[5].starts_with('(')) entry.permissions = std::string(fields[5]);
    entry.fromFullListingLine = true;
    return entry;
}

// ---- A bare name, as NLST gives it.

std::optional<FtpListingEntry> parseNameOnly(std::string_view line, const VantrelSysTime&) {
    FtpListingEntry entry;
    entry.name = std::string(line);
    return entry;
}

struct ListingFormat {
    std::string_view name;
    std::optional<FtpListingEntry> (*parse)(std::string_view line, const VantrelSysTime& now);
};

/// In the order they are tried; the first that reads a line decides the format of the listing.
constexpr std::array kFormats = {
    ListingFormat{"mlsd", parseMlsd}, ListingFormat{"unix", parseUnix}, ListingFormat{"dos", parseDos},
    ListingFormat{"vms", parseVms},   ListingFormat{"nlst", parseNameOnly},
};

bool isNoise(std::string_view line) {
    return line.empty() || beginsWithIgnoreCase(line, "total ") || line.ends_with(':');
}

}  // namespace

ParsedListing parseFtpListing(std::string_view text, bool isMlsd, const VantrelSysTime& nowLocal) {
    ParsedListing result;
    std::vector<std::string_view> lines;
    for (std::string_view line : split(text, '\n')) {
        line = trimmedRight(line, "\r");
        if (!isNoise(trimmed(line))) lines.push_back(line);
    }
    const ListingFormat* format = nullptr;
    for (const std::string_view line : lines) {
        for (const ListingFormat& candidate : kFormats) {
            if (candidate.name == "mlsd" && !isMlsd && !looksUnix(line) && line.find(';') == line.npos) continue;
            if (candidate.parse(line, nowLocal)) {
                format = &candidate;
                break;
            }
        }
        if (format) break;
    }
    if (!format) return result;
    result.format = std::string(format->name);
    for (const std::string_view line : lines) {
        std::optional<FtpListingEntry> entry = format->parse(line, nowLocal);
        if (!entry || !acceptableName(entry->name)) continue;
        entry->listingFormat = result.format;
        result.entries.push_back(std::move(*entry));
    }
    return result;
}

}  // namespace vantrel
