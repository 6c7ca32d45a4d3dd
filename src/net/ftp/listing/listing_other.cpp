// Readers of the LIST output of DOS and IIS, OpenVMS, Netware, U1 and NonStop servers, and of two plain layouts.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "net/ftp/listing/listing_fields.h"

namespace vantrel::listing {
namespace {

bool isOpenVmsName(std::string_view name) {
    return containsChar(name, '.') && containsChar(name, ';');
}

bool isBracketed(std::string_view text, char open, char close) {
    return text.size() >= 2 && text.front() == open && text.back() == close;
}

bool isOpenVmsRecord(const std::vector<std::string>& fields) {
    return fields.size() == 6 && isOpenVmsName(fields[0]) && isBracketed(fields[4], '[', ']') &&
           isBracketed(fields[5], '(', ')');
}

/// The time of parsing, for formats that give none.
FtpListingEntry entryNamed(std::string_view name, const ListingContext& context) {
    FtpListingEntry entry;
    entry.name = std::string(name);
    setListedTime(entry, ListedTime::today(context.nowLocal, true));
    return entry;
}

void readClock(std::string_view text, ListedTime& time) {
    int clock[3];
    if (scanNumbers(text, "%02d:%02d:%02d", clock, 3) < 3) {
        time.hour = time.minute = time.second = 0;
        time.timeOfDay = time.seconds = false;
        return;
    }
    time.hour = clock[0];
    time.minute = clock[1];
    time.second = clock[2];
    time.timeOfDay = time.seconds = true;
}

}  // namespace

bool isType1(std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (line.size() < 12) continue;
        if (!isDigit(line[0]) || !isDigit(line[1]) || line[2] != '-' || !isDigit(line[3]) || !isDigit(line[4]) ||
            line[5] != '-') {
            return false;
        }
    }
    return true;
}

void populateFromType1(std::vector<std::string>& lines, const ListingContext&, EntrySink& out) {
    for (const std::string& line : lines) {
        if (line.size() < 12) continue;
        size_t at = 0;
        const std::optional<int> month = readInt(line, at, 2);
        if (!month || *month < 1 || *month > 12) continue;
        at = 3;
        size_t dayEnd = at;
        while (dayEnd < line.size() && isDigit(line[dayEnd])) ++dayEnd;
        ListedTime time;
        time.month = *month;
        time.day = dayEnd > at ? intValue(std::string_view(line).substr(at, dayEnd - at)) : 0;
        at = dayEnd + 1;
        if (at + 2 < line.size() && line[at] == '2' && line[at + 1] == '0' && isDigit(line[at + 2])) {
            time.year = readInt(line, at, 4).value_or(0);
        } else {
            const int year = readInt(line, at, 2).value_or(0);
            time.year = year < 75 ? 2000 + year : 1900 + year;
        }
        ++at;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t clockEnd = line.find_first_of(" \t", at);
        if (clockEnd == line.npos) continue;
        std::string_view clock = std::string_view(line).substr(at, clockEnd - at);
        const bool pm = endsWithIgnoreCase(clock, "PM");
        const bool am = endsWithIgnoreCase(clock, "AM");
        if (pm || am) clock.remove_suffix(2);
        int hm[2];
        if (scanNumbers(clock, "%d:%d", hm, 2) < 2) hm[0] = hm[1] = 0;
        if (pm && hm[0] < 12) hm[0] += 12;
        if (am && hm[0] == 12) hm[0] = 0;
        time.hour = hm[0];
        time.minute = hm[1];
        time.timeOfDay = true;
        at = clockEnd;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const size_t sizeEnd = line.find_first_of(" \t", at);
        if (sizeEnd == line.npos) continue;
        const std::string_view size = std::string_view(line).substr(at, sizeEnd - at);
        const std::string_view name = trimLine(std::string_view(line).substr(sizeEnd));
        if (name.empty()) continue;
        FtpListingEntry entry;
        entry.isDirectory = containsChar(size, '<');
        entry.isFile = !entry.isDirectory;
        if (!entry.isDirectory) entry.size = static_cast<uint64_t>(std::max<int64_t>(0, sizeValue(size)));
        entry.name = std::string(name);
        setListedTime(entry, time);
        entry.fromFullListingLine = true;
        out.add(std::move(entry));
    }
}

bool isTypeOpenVms(std::vector<std::string>& lines) {
    for (size_t index = 0; index < lines.size(); ++index) {
        std::vector<std::string> fields = fieldsOf(lines[index]);
        if (fields.size() == 1 && index + 1 < lines.size() && isOpenVmsName(fields[0])) {
            // A long name stands alone on its line, and the rest of the record follows.
            fields = fieldsOf(lines[index] + " " + lines[index + 1]);
            ++index;
        }
        if (fields.size() == 6 && isOpenVmsName(fields[0]) && isBracketed(fields[4], '[', ']') &&
            isBracketed(fields[5], '(', ')')) {
            return true;
        }
    }
    return false;
}

void populateFromOpenVms(std::vector<std::string>& lines, const ListingContext&, EntrySink& out) {
    // Records broken over several lines are joined first.
    std::string working;
    std::string held;
    for (std::string& line : lines) {
        line = collapse(line);
        if (line.starts_with("Directory ") || line.starts_with("Total of ")) continue;
        const std::string candidate = held.empty() ? line : held + " " + line;
        if (fieldsOf(candidate).size() >= 6) {
            working += candidate + "\n";
            held.clear();
        } else {
            held = candidate;
        }
    }
    for (size_t start = 0; start < working.size();) {
        const size_t close = working.find(')', start);
        if (close == working.npos) break;
        std::string_view record = std::string_view(working).substr(start, close + 1 - start);
        start = close + 1;
        // A line of the record that says "No privilege", or that is followed by another before the ')', is dropped.
        while (true) {
            const size_t lf = record.find('\n');
            if (lf == record.npos) break;
            const std::string_view first = record.substr(0, lf);
            if (containsSubstringNoCase(first, "No privilege") || record.find('\n', lf + 1) != record.npos) {
                record.remove_prefix(lf + 1);
                continue;
            }
            break;
        }
        const std::vector<std::string> fields = fieldsOf(record);
        if (!isOpenVmsRecord(fields)) continue;
        std::string clock = fields[3];
        if (countCharOccurances(clock, ':') == 1) clock += ":00";
        const std::vector<std::string> date = [&] {
            std::vector<std::string> parts;
            size_t from = 0;
            for (size_t dash; (dash = fields[2].find('-', from)) != std::string::npos; from = dash + 1) {
                parts.push_back(fields[2].substr(from, dash - from));
            }
            parts.push_back(fields[2].substr(from));
            return parts;
        }();
        if (date.size() != 3 || countCharOccurances(clock, ':') != 2) continue;
        ListedTime time;
        time.day = intValue(date[0]);
        time.month = monthFromName(lowerAscii(date[1]));
        time.year = intValue(date[2]);
        int hms[3];
        if (scanNumbers(clock, "%d:%d:%d", hms, 3) < 3) continue;
        time.hour = hms[0];
        time.minute = hms[1];
        time.second = hms[2];
        time.timeOfDay = time.seconds = true;
        const size_t slash = fields[1].find('/');
        const int64_t blocks = sizeValue(slash == std::string::npos ? fields[1] : fields[1].substr(slash + 1));
        FtpListingEntry entry;
        entry.name = fields[0];
        entry.size = static_cast<uint64_t>(std::max<int64_t>(0, blocks)) * 512;
        entry.owner = fields[4];
        entry.permType = "openvms";
        entry.permissions = fields[5];
        entry.isDirectory = entry.name.ends_with(".DIR") || containsSubstring(entry.name, ".DIR;");
        entry.isFile = !entry.isDirectory;
        setListedTime(entry, time);
        entry.fromFullListingLine = true;
        out.add(std::move(entry));
    }
}

bool isTypeNetware(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        trimInPlace(line);
        if (line.size() >= 12 && (line.starts_with("d [") || line.starts_with("- [")) && line[11] == ']') return true;
    }
    return false;
}

void populateFromNetware(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (const std::string& line : lines) {
        if (line.size() < 12 || line[1] != ' ' || line[2] != '[') continue;
        const size_t close = line.find(']', 3);
        if (close == line.npos) continue;
        FtpListingEntry entry;
        entry.isDirectory = line[0] == 'd';
        entry.isFile = !entry.isDirectory;
        entry.permType = "netware";
        entry.permissions = line.substr(3, close - 3);
        const std::string_view rest = trimLine(std::string_view(line).substr(close + 1));
        const auto cut = [&](size_t& at, std::string_view ends) -> std::optional<std::string_view> {
            const size_t end = rest.find_first_of(ends, at);
            if (end == rest.npos) return std::nullopt;
            const std::string_view text = rest.substr(at, end - at);
            at = rest.find_first_not_of(ends, end);
            if (at == rest.npos) at = rest.size();
            return text;
        };
        size_t at = 0;
        const auto owner = cut(at, " \t");
        const auto size = owner ? cut(at, " ") : std::nullopt;
        const auto month = size ? cut(at, " ") : std::nullopt;
        const auto day = month ? cut(at, " ") : std::nullopt;
        const auto timeOrYear = day ? cut(at, " \t") : std::nullopt;
        if (!timeOrYear) continue;
        ListedTime time;
        size_t dayAt = 0;
        time.day = readInt(*day, dayAt).value_or(0);
        time.month = monthFromName(lowerAscii(*month));
        readTimeOrYear(*timeOrYear, context.nowLocal, time);
        entry.owner = std::string(*owner);
        entry.size = static_cast<uint64_t>(std::max<int64_t>(0, sizeValue(*size)));
        entry.name = std::string(trimLine(rest.substr(at)));
        setListedTime(entry, time);
        entry.fromFullListingLine = true;
        out.add(std::move(entry));
    }
}

bool isTypeU1(std::vector<std::string>& lines) {
    for (size_t index = 0; index < lines.size() && index < 4; ++index) {
        std::string line = lines[index];
        removeCharOccurances(line, ' ');
        if (trimLine(line) == "sizedatetimename") return true;
    }
    return false;
}

void populateFromU1(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (std::string& line : lines) {
        line = collapse(line);
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() != (containsSubstring(line, "<DIR>") ? 5u : 4u)) continue;
        if (countCharOccurances(fields[1], '-') != 2 || countCharOccurances(fields[2], ':') != 2) continue;
        if (fields[3] == "." || fields[3] == ".." || out.names.contains(fields[3])) continue;
        ListedTime time = ListedTime::today(context.nowLocal, true);
        const std::string& date = fields[1];
        int dayYear[2];
        if (date.size() > 4 && date[3] == '-' &&
            scanNumbers(std::string_view(date).substr(4), "%02d-%04d", dayYear, 2) == 2) {
            time.month = monthFromName(lowerAscii(date.substr(0, 3)));
            time.day = dayYear[0];
            time.year = dayYear[1];
        }
        readClock(fields[2], time);
        FtpListingEntry entry;
        entry.name = fields[3];
        entry.isFile = true;
        entry.size = static_cast<uint64_t>(std::max<int64_t>(0, sizeValue(fields[0])));
        setListedTime(entry, time);
        entry.fromFullListingLine = true;
        out.add(std::move(entry));
    }
}

bool isTypeTandem(std::vector<std::string>& lines, LogBase& log) {
    for (size_t index = 0; index < lines.size() && index < 4; ++index) {
        if (log.verbose()) log.LogData("line", lines[index]);
        if (lines[index].starts_with("File") && lines[index].ends_with("RWEP")) return true;
    }
    return false;
}

void populateFromTandem(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    bool afterHeader = false;
    for (std::string& line : lines) {
        if (!afterHeader) {
            afterHeader = line.starts_with("File") && line.ends_with("RWEP");
            continue;
        }
        line = collapse(line);
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() < 5 || fields[0] == "." || fields[0] == "..") continue;
        if (countCharOccurances(fields[3], '-') != 2 || countCharOccurances(fields[4], ':') != 2) continue;
        if (out.names.contains(fields[0])) continue;
        ListedTime time = ListedTime::today(context.nowLocal, true);
        const std::string& date = fields[3];
        int day[1];
        int year[1];
        if (scanNumbers(date, "%02d-", day, 1) == 1 && date.size() >= 9 && date[2] == '-' && date[6] == '-' &&
            scanNumbers(std::string_view(date).substr(7), "%02d", year, 1) == 1) {
            time.day = day[0];
            time.month = monthFromName(lowerAscii(date.substr(3, 3)));
            time.year = year[0] > 50 ? 1900 + year[0] : 2000 + year[0];
        }
        readClock(fields[4], time);
        FtpListingEntry entry;
        entry.name = fields[0];
        entry.isFile = true;
        setListedTime(entry, time);
        entry.fromFullListingLine = true;
        out.add(std::move(entry));
    }
}

bool isSimpleOneFilePathPerLine(std::vector<std::string>& lines, LogBase& log) {
    LogContextExitor context(log, "isSimpleOneFilePathPerLine", log.verbose());
    for (size_t index = 0; index < lines.size() && index < 20; ++index) {
        if (fieldsOf(lines[index]).size() > 1) return false;
    }
    return true;
}

void populateFromSimpleFilePaths(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (std::string& line : lines) {
        trimInPlace(line);
        if (!line.empty()) out.add(entryNamed(line, context));
    }
}

bool isTypeSimpleTypeName(std::vector<std::string>& lines) {
    if (lines.empty()) return false;
    trimInPlace(lines[0]);
    return lines[0] == "Type  Name";
}

void populateFromSimpleTypeName(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (size_t index = 1; index < lines.size(); ++index) {
        std::string& line = lines[index];
        trimInPlace(line);
        const size_t space = line.find(' ');
        if (line.size() < 5 || space == line.npos) continue;
        const size_t nameAt = line.find_first_not_of(' ', space);
        if (nameAt == line.npos) continue;
        FtpListingEntry entry = entryNamed(std::string_view(line).substr(nameAt), context);
        entry.isDirectory = line.starts_with("dir");
        entry.isFile = !entry.isDirectory;
        out.add(std::move(entry));
    }
}

}  // namespace vantrel::listing
