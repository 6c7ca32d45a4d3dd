/*
 * Turns the raw text of a directory listing into the lines, fields, numbers and times from which
 * listing readers build their entries. Lines are cut first, then collapsed and split into fields;
 * readInt does the number reading for scanNumbers and readTimeOrYear. A date gathers in a
 * ListedTime, which setListedTime corrects and writes into an entry, and EntrySink::add files the
 * entry under its name. The current time is passed in, so results depend on the arguments alone.
 */
#include "net/ftp/listing/listing_fields.h"

#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_number.h"

namespace vantrel {

void ListingNameIndex::add(std::string_view name, size_t position) {
    // An exact name overwrites, a lower-case alias does not: after "A.TXT" at 0 and "a.txt" at 1,
    // "a.txt" leads to 1 and "A.TXT" still to 0.
    positions_[std::string(name)] = position;
    const std::string lower = lowerAscii(name);
    if (lower != name) positions_.try_emplace(lower, position);
}

// Unlike contains, this tries the lower-case form as well, so "README.TXT" finds a listed
// "readme.txt". A name already in lower case has no second form to try.
int64_t ListingNameIndex::find(std::string_view name) const {
    if (const auto found = positions_.find(std::string(name)); found != positions_.end()) {
        return static_cast<int64_t>(found->second);
    }
    const std::string lower = lowerAscii(name);
    if (lower == name) return -1;
    const auto found = positions_.find(lower);
    return found == positions_.end() ? -1 : static_cast<int64_t>(found->second);
}

std::vector<std::string> splitListingLines(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    // "a\r\nb\n" gives "a\r", "b" and an empty last element.
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        if (end == text.npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

int monthFromName(std::string_view name) {
    // Reading past the end gives NUL, so a name cut to "j" or "m" falls to 1 instead of reading
    // out of bounds.
    const auto at = [&](size_t index) { return index < name.size() ? name[index] : '\0'; };
    switch (at(0)) {
        case 'j':
            if (at(1) != 'u') return 1;
            return at(2) == 'n' ? 6 : 7;
        case 'f': return 2;
        case 'm':
            if (at(1) != 'a') return 1;
            // The third letter parts "may" and "mai" (5) from "mar" (3).
            return at(2) == 'y' || at(2) == 'i' ? 5 : 3;
        case 'a': return at(1) == 'u' ? 8 : 4;
        case 's': return 9;
        case 'o': return 10;
        case 'n': return 11;
        case 'd': return 12;
        default: return 1;
    }
}

namespace listing {

std::string_view trimLine(std::string_view line) {
    return trimmed(line, kWhitespace);
}

void trimInPlace(std::string& line) {
    const std::string_view kept = trimLine(line);
    // Trimming only removes bytes, so equal sizes mean an unchanged line. The copy is made first
    // because kept points into line itself.
    if (kept.size() != line.size()) line = std::string(kept);
}

std::string collapse(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        // Leading blanks go because out is still empty, and a run leaves one space, so a single
        // pop_back is enough at the end.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// With quotes on, "my file" 12 gives two fields, the first with its quotes. An unclosed quote
// makes the rest of the line one field. Runs of blanks inside quotes are already collapsed to one.
std::vector<std::string> fieldsOf(std::string_view line, bool quotes) {
    const std::string text = collapse(line);
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (const char c : text) {
        if (quotes && c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) {
            fields.push_back(std::move(field));
            field.clear();
            continue;
        }
        field += c;
    }
    if (!text.empty()) fields.push_back(std::move(field));
    return fields;
}

// Moves at past the number on success and leaves it alone otherwise, so a caller can try something
// else at the same place. A width of 0 is read as 10.
std::optional<int> readInt(std::string_view text, size_t& at, size_t width) {
    if (at > text.size()) return std::nullopt;
    const ParsedNumber<int32_t> number = vnParseIntN(text.substr(at), width == 0 ? 10 : width);
    if (number.length == 0) return std::nullopt;
    // A sign or blanks alone are no number.
    bool digit = false;
    for (size_t index = at; index < at + number.length; ++index) digit = digit || isDigit(text[index]);
    if (!digit) return std::nullopt;
    at += number.length;
    return number.value;
}

// "14:30" with "%d:%d" stores 14 and 30 and gives 2; "14h30" stops at the mismatch and gives 1,
// leaving the second slot untouched. A width as in "%02d%02d" keeps the first number from
// swallowing all of "1430".
int scanNumbers(std::string_view text, std::string_view pattern, int* out, int count) {
    size_t at = 0;
    int read = 0;
    for (size_t p = 0; p < pattern.size() && read < count;) {
        if (pattern[p] == '%') {
            size_t width = 0;
            ++p;
            while (p < pattern.size() && isDigit(pattern[p]))
                width = width * 10 + static_cast<size_t>(pattern[p++] - '0');
            if (p < pattern.size() && pattern[p] == 'd') ++p;
            const std::optional<int> number = readInt(text, at, width);
            if (!number) return read;
            out[read++] = *number;
            continue;
        }
        if (at >= text.size() || text[at] != pattern[p]) return read;
        ++at;
        ++p;
    }
    return read;
}

int64_t sizeValue(std::string_view text) {
    return int64Value(text);
}

bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

ListedTime ListedTime::today(const VantrelSysTime& now, bool withClock) {
    ListedTime time;
    time.year = now.year;
    time.month = now.month;
    time.day = now.day;
    if (withClock) {
        time.hour = now.hour;
        time.minute = now.minute;
        time.second = now.second;
        time.timeOfDay = time.seconds = true;
    }
    return time;
}

void setListedTime(FtpListingEntry& entry, const ListedTime& listed, bool utc) {
    VantrelSysTime time;
    time.year = listed.year;
    time.month = listed.month;
    time.day = listed.day;
    time.hour = listed.hour;
    time.minute = listed.minute;
    time.second = listed.second;
    time.isLocal = !utc;
    // Fields out of range (a hostile or broken listing) are replaced, not carried into the arithmetic.
    fixupSysTimeFields(time);
    entry.lastWriteTime = entry.creationTime = entry.lastAccessTime = time.toFileTime();
    entry.timeOfDayKnown = listed.timeOfDay;
    entry.secondsKnown = listed.seconds;
}

int yearOfRecentDate(const VantrelSysTime& now, int month, int day) {
    // On 10 March 2024, March 10 is taken as 2024 and March 11 as 2023.
    if (month > now.month || (month == now.month && day > now.day)) return now.year - 1;
    return now.year;
}

// The month and day must be set in time beforehand, since a clock column takes its year from them.
// A column without a number gives year 0.
void readTimeOrYear(std::string_view column, const VantrelSysTime& now, ListedTime& time) {
    if (column.find(':') != column.npos) {
        time.year = yearOfRecentDate(now, time.month, time.day);
        int clock[2] = {0, 0};
        if (scanNumbers(column, "%d:%d", clock, 2) < 2) clock[0] = clock[1] = 0;
        time.hour = clock[0];
        time.minute = clock[1];
        time.second = 0;
        time.timeOfDay = true;
        time.seconds = false;
        return;
    }
    size_t at = 0;
    time.year = readInt(column, at).value_or(0);
    time.hour = time.minute = time.second = 0;
    time.timeOfDay = time.seconds = false;
}

void EntrySink::add(FtpListingEntry entry) {
    // The size before push_back is the new entry's position, and the name has to be read before
    // the entry is moved away.
    names.add(entry.name, entries.size());
    entries.push_back(std::move(entry));
}

}  // namespace listing
}  // namespace vantrel
