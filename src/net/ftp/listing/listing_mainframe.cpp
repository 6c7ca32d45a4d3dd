// Readers of the LIST output of mainframe and midrange servers (MVS, z/OS, AS/400) and of EDI mailbox services.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "net/ftp/listing/listing_fields.h"

namespace vantrel::listing {
namespace {

bool containsAll(std::string_view line, std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) {
        if (!containsSubstring(line, word)) return false;
    }
    return true;
}

bool anyOfFirst(const std::vector<std::string>& lines, size_t count, auto test) {
    for (size_t index = 0; index < lines.size() && index < count; ++index) {
        if (test(std::string_view(lines[index]))) return true;
    }
    return false;
}

bool namesAs400Object(std::string_view line) {
    return containsSubstring(line, "*MEM") || containsSubstring(line, "*FILE") || containsSubstring(line, "*STMF");
}

int yearOfTwoDigits(int year) {
    return year < 50 ? 2000 + year : (year < 100 ? 1900 + year : year);
}

void addEntry(EntrySink& out, std::string_view name, int64_t size, std::string_view owner, const ListedTime& time) {
    FtpListingEntry entry;
    entry.name = std::string(name);
    entry.size = static_cast<uint64_t>(std::max<int64_t>(0, size));
    entry.owner = std::string(owner);
    entry.isFile = true;
    setListedTime(entry, time);
    entry.fromFullListingLine = true;
    out.add(std::move(entry));
}

std::string statusFlags(std::string_view field) {
    return field.size() >= 10 ? std::string(field.substr(0, 10)) : "";
}

void setFlags(FtpListingEntry& entry, const std::string& flags) {
    if (flags.empty()) return;
    entry.permType = "batchStatusFlags";
    entry.permissions = flags;
}

}  // namespace

bool isTypeConnectEnterprise(std::vector<std::string>& lines) {
    const size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
    for (size_t index = from; index < lines.size(); ++index) {
        if (containsSubstring(lines[index], "Total number of batches listed")) return true;
    }
    return false;
}

void populateFromConnectEnterprise(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() < 9) continue;
        std::string batch;
        for (size_t index = 8; index < fields.size(); ++index) {
            if (fields[index].empty()) continue;
            if (!batch.empty()) batch += ' ';
            batch += fields[index];
        }
        std::string name = batch;
        if (!fields[3].empty()) name += "." + fields[3];
        ListedTime time;
        size_t at = 0;
        time.day = readInt(fields[6], at).value_or(0);
        time.month = monthFromName(lowerAscii(fields[5]));
        readTimeOrYear(fields[7], context.nowLocal, time);
        addEntry(out, name, sizeValue(fields[4]), fields[3], time);
        setFlags(out.entries.back(), statusFlags(fields[0]));
    }
}

bool isTypeEdi(std::vector<std::string>& lines) {
    return !lines.empty() && containsAll(lines[0], {"Control #", "Sender ID"});
}

void populateFromEdi(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (size_t index = 1; index < lines.size(); ++index) {
        lines[index] = collapse(lines[index]);
        const std::vector<std::string> fields = fieldsOf(lines[index], true);
        if (fields.size() < 7) continue;
        ListedTime time = ListedTime::today(context.nowLocal, true);
        int parts[4];
        if (scanNumbers(fields[5], "%02d%02d/%02d%02d", parts, 4) == 4) {
            time.month = parts[0];
            time.day = parts[1];
            time.hour = parts[2];
            time.minute = parts[3];
            time.second = 0;
            time.seconds = false;
        }
        addEntry(out, fields[6] + "." + fields[0], sizeValue(fields[4]), fields[3], time);
    }
}

bool isTypeMvs(std::vector<std::string>& lines) {
    return !lines.empty() && lines[0].starts_with("Volume Unit") &&
           containsAll(lines[0], {"Recfm", "Lrecl", "BlkSz", "Dsorg", "Dsname"});
}

void populateFromMvs(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    const std::string today = std::to_string(context.nowLocal.year) + "/" + std::to_string(context.nowLocal.month) +
                              "/" + std::to_string(context.nowLocal.day);
    for (size_t index = 1; index < lines.size(); ++index) {
        if (lines[index].starts_with("Volume Unit")) break;
        lines[index] = collapse(lines[index]);
        const std::vector<std::string> fields = fieldsOf(lines[index], true);
        std::string date = today;
        std::string size = "0";
        std::string name;
        if (fields.size() >= 10) {
            date = fields[2], size = fields[7], name = fields[9];
        } else if (fields.size() == 9) {
            date = fields[2], size = fields[6], name = fields[8];
        } else if (fields.size() == 5 && containsSubstring(lines[index], "Error determining attributes")) {
            name = fields[4];
        } else if (fields.size() == 4 || fields.size() == 2) {
            name = fields.back();
        } else {
            continue;
        }
        ListedTime time = ListedTime::today(context.nowLocal, true);
        int ymd[3];
        if (scanNumbers(date, "%04d/%02d/%02d", ymd, 3) == 3) {
            time = ListedTime{};
            time.year = ymd[0];
            time.month = ymd[1];
            time.day = ymd[2];
        }
        addEntry(out, name, sizeValue(size), "", time);
    }
}

bool isTypeMvsZos(std::vector<std::string>& lines) {
    return !lines.empty() && containsAll(lines[0], {" CT=", " BID="});
}

void populateFromMvsZos(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (size_t index = 1; index < lines.size(); ++index) {
        if (!containsAll(lines[index], {"BID=", "CT="})) continue;
        if (lines[index].starts_with("226 List complete")) break;
        lines[index] = collapse(lines[index]);
        const std::vector<std::string> fields = fieldsOf(lines[index], true);
        if (fields.size() < 4) continue;
        std::string bid = fields[3];
        if (const size_t at = bid.find("BID="); at != std::string::npos) bid.erase(at, 4);
        ListedTime time = ListedTime::today(context.nowLocal, true);
        if (bid.size() > 12) {
            int parts[6];
            const size_t dot = bid.rfind('.');
            if (dot != std::string::npos &&
                scanNumbers(std::string_view(bid).substr(dot + 1), "%02d%02d%02d%02d%02d%02d", parts, 6) == 6) {
                time.year = 2000 + parts[0];
                time.month = parts[1];
                time.day = parts[2];
                time.hour = parts[3];
                time.minute = parts[4];
                time.second = parts[5];
            }
        }
        addEntry(out, bid, 0, "", time);
    }
}

bool isTypeGxs(std::vector<std::string>& lines, LogBase& log) {
    if (anyOfFirst(lines, 20, namesAs400Object)) {
        log.LogInfo("Looks like an AS/400 directory listing...");
        return false;
    }
    return anyOfFirst(lines, 5, [](std::string_view line) {
        return containsAll(line, {"Filename", "Sender", "Class", "Size"});
    });
}

void populateFromGxs(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    bool afterHeader = false;
    for (std::string& line : lines) {
        if (!afterHeader) {
            afterHeader = containsAll(line, {"Filename", "Sender", "Class", "Size"});
            continue;
        }
        line = collapse(line);
        if (line.starts_with("250")) continue;
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() != 7) continue;
        ListedTime time = ListedTime::today(context.nowLocal, false);
        int parts[3];
        if (scanNumbers(fields[5], "%02d%02d%02d", parts, 3) == 3) {
            time.year = yearOfTwoDigits(parts[0]);
            time.month = parts[1];
            time.day = parts[2];
        }
        if (scanNumbers(fields[6], "%02d%02d%02d", parts, 3) == 3) {
            time.hour = parts[0];
            time.minute = parts[1];
            time.second = parts[2];
            time.timeOfDay = time.seconds = true;
        }
        addEntry(out, fields[0], sizeValue(fields[4]), fields[1], time);
        out.entries.back().group = fields[2];
    }
}

bool isTypeAs400(std::vector<std::string>& lines) {
    for (size_t index = 0; index < lines.size() && index < 5; ++index) {
        const std::string line = collapse(lines[index]);
        const std::vector<std::string> fields = fieldsOf(line);
        if (line.starts_with("250") || fields.empty()) continue;
        if (fields.size() >= 6) {
            if (containsSubstring(line, "*STMF")) return true;
            if (!containsAnyOf(fields[2], "/.") || !containsChar(fields[3], ':')) return false;
        } else if (fields.size() == 5) {
            if (containsSubstring(line, "*DOC")) return true;
        } else if (fields.size() == 3) {
            if (fields[1] != "*MEM") return false;
        } else {
            return false;
        }
    }
    return true;
}

void populateFromAs400(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    bool droppedReply = false;
    for (std::string& line : lines) {
        line = collapse(line);
        if (!droppedReply && line.starts_with("250 ")) {
            droppedReply = true;
            continue;
        }
        std::vector<std::string> fields;
        size_t from = 0;
        while (from < line.size() && fields.size() < 5) {
            const size_t space = line.find(' ', from);
            if (space == std::string::npos) break;
            fields.push_back(line.substr(from, space - from));
            from = space + 1;
        }
        if (from < line.size()) fields.push_back(line.substr(from));
        std::string owner, size = "0", date, clock, type, name;
        if (fields.size() == 6) {
            owner = fields[0], size = fields[1], date = fields[2], clock = fields[3], type = fields[4],
            name = fields[5];
        } else if (fields.size() == 5) {
            // One field before the date: kept as the owner, and as the size when it is a number.
            owner = size = fields[0], date = fields[1], clock = fields[2], type = fields[3], name = fields[4];
        } else if (fields.size() == 3) {
            owner = fields[0], type = fields[1], name = fields[2];
        } else {
            continue;
        }
        ListedTime time = ListedTime::today(context.nowLocal, false);
        int parts[3];
        const bool slashed = containsChar(date, '/');
        if (!date.empty() && scanNumbers(date, slashed ? "%d/%d/%d" : "%d.%d.%d", parts, 3) == 3) {
            time.month = slashed ? parts[0] : parts[1];
            time.day = slashed ? parts[1] : parts[0];
            time.year = yearOfTwoDigits(parts[2]);
        }
        if (!clock.empty() && scanNumbers(clock, "%d:%d:%d", parts, 3) == 3) {
            time.hour = parts[0];
            time.minute = parts[1];
            time.second = parts[2];
            time.timeOfDay = time.seconds = true;
        }
        bool directory = containsSubstring(type, "DIR");
        if (name.ends_with('/')) {
            directory = true;
            name.pop_back();
        }
        addEntry(out, name, isDigits(size) ? sizeValue(size) : 0, owner, time);
        out.entries.back().isDirectory = directory;
    }
}

bool isTypeEnterpriseGateway(std::vector<std::string>& lines) {
    for (size_t index = 0; index < lines.size() && index < 5; ++index) {
        const std::string line = collapse(lines[index]);
        if (line.starts_with("226 Transfer") || line.empty()) return true;
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() != 9 || isDigits(fields[0])) return false;
        for (const size_t column : {1u, 3u, 4u, 6u}) {
            if (!isDigits(fields[column])) return false;
        }
    }
    return true;
}

void populateFromEnterpriseGateway(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (std::string& line : lines) {
        line = collapse(line);
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() != 9) continue;
        ListedTime time = ListedTime::today(context.nowLocal, false);
        time.month = monthFromName(lowerAscii(fields[5]));
        size_t at = 0;
        time.day = readInt(fields[6], at).value_or(0);
        int hm[2];
        if (scanNumbers(fields[7], "%02d:%02d", hm, 2) == 2) {
            time.hour = hm[0];
            time.minute = hm[1];
            time.timeOfDay = true;
        }
        addEntry(out, fields[8], fields[3].empty() ? 0 : sizeValue(fields[3]), fields[2], time);
        setFlags(out.entries.back(), statusFlags(fields[0]));
    }
}

bool isTypeCway(std::vector<std::string>& lines, LogBase& log) {
    for (size_t index = 0; index < lines.size() && index < 10; ++index) {
        const std::string_view line = lines[index];
        if (containsSubstring(line, "*DOC") || namesAs400Object(line)) {
            log.LogInfo("Looks like an AS/400 directory listing...");
            return false;
        }
        if (containsAll(line, {"MSGKEY", "Sender"})) {
            log.LogInfo("Looks like a GXS directory listing...");
            return false;
        }
    }
    bool counted = false;
    for (size_t index = 0; index < lines.size() && index < 5; ++index) {
        const std::vector<std::string> fields = fieldsOf(lines[index]);
        if (fields.size() != 7) continue;
        if (!containsChar(fields[3], '.') || countCharOccurances(fields[5], '.') != 2) return false;
        counted = true;
    }
    return counted;
}

void populateFromCway(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    for (std::string& line : lines) {
        line = collapse(line);
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() != 7) continue;
        ListedTime time = ListedTime::today(context.nowLocal, false);
        int dm[2];
        if (scanNumbers(fields[3], "%02d.%02d", dm, 2) == 2) {
            size_t at = 0;
            time.day = dm[0];
            time.month = dm[1];
            time.year = readInt(fields[4], at).value_or(0);
        }
        int hms[3];
        if (scanNumbers(fields[5], "%02d.%02d.%02d", hms, 3) == 3) {
            time.hour = hms[0];
            time.minute = hms[1];
            time.second = hms[2];
            time.timeOfDay = time.seconds = true;
        }
        addEntry(out, fields[6], sizeValue(fields[2]), fields[0], time);
    }
}

bool isTypeGlobalExchangeSvcs(std::vector<std::string>& lines, LogBase& log) {
    LogContextExitor context(log, "isTypeGlobalExchangeSvcs", log.verbose());
    return !lines.empty() && lines[0].starts_with("Sender") && containsSubstring(lines[0], "ILOG");
}

void populateFromGlobalExchangeSvcs(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    size_t column = std::string::npos;
    for (std::string& line : lines) {
        if (column == std::string::npos) {
            if (line.starts_with("Sender") && containsSubstring(line, "ILOG")) column = line.find("ILOG");
            continue;
        }
        trimInPlace(line);
        if (line.size() < column + 1 || column < 1) continue;
        const std::string sender(trimmed(std::string_view(line).substr(0, column - 1), " \t"));
        const std::vector<std::string> fields = fieldsOf(std::string_view(line).substr(column));
        if (fields.size() != 4) continue;
        ListedTime time = ListedTime::today(context.nowLocal, true);
        const std::string& stamp = fields[2];
        if (stamp.size() >= 13) {
            int dayYear[1];
            time.day = scanNumbers(stamp, "%02d", dayYear, 1) == 1 ? dayYear[0] : time.day;
            time.month = monthFromName(lowerAscii(stamp.substr(2, 3)));
            if (scanNumbers(std::string_view(stamp).substr(5, 2), "%02d", dayYear, 1) == 1) {
                time.year = dayYear[0] < 50 ? 2000 + dayYear[0] : 1900 + dayYear[0];
            }
            int hm[2];
            if (scanNumbers(std::string_view(stamp).substr(8), "%02d:%02d", hm, 2) < 2) hm[0] = hm[1] = 0;
            time.hour = hm[0];
            time.minute = hm[1];
            time.second = 0;
            time.seconds = false;
        }
        addEntry(out, fields[3], 0, sender, time);
    }
}

}  // namespace vantrel::listing
