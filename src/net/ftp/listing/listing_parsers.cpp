// The detector of LIST formats, and the readers of Unix LIST lines, MLSD facts (RFC 3659, section 7) and name lists.
#include <array>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "fs/file_matching.h"
#include "net/ftp/listing/listing_fields.h"

namespace vantrel {
namespace {

using namespace listing;

bool isTypeUnix(std::vector<std::string>& lines) {
    bool found = false;
    for (std::string& line : lines) {
        if (line.size() < 12) continue;
        trimInPlace(line);
        if (found || line.size() < 11) continue;
        if (line[10] != ' ' && line[10] != '+') continue;
        if (!containsChar("-dbclps", line[0])) continue;
        bool mode = true;
        for (size_t at = 1; at <= 8 && mode; ++at) mode = containsChar("-rwxsTARS", line[at]);
        found = mode;
    }
    return found;
}

/// Fields of a Unix line: a stretch in double quotes and a byte after a backslash do not separate.
size_t countUnixFields(std::string_view line) {
    size_t count = 0;
    bool inField = false;
    bool quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        const bool separator = !quoted && containsChar(" \t\r\n", c);
        if (separator) {
            inField = false;
            continue;
        }
        if (!inField) ++count;
        inField = true;
        if (c == '"') quoted = !quoted;
        if (c == '\\') ++at;
    }
    return count;
}

/// The column at the cursor up to one of `ends`, or none when the text ends first.
std::optional<std::string_view> column(std::string_view line, size_t& at, std::string_view ends) {
    const size_t end = line.find_first_of(ends, at);
    if (end == line.npos) return std::nullopt;
    const std::string_view text = line.substr(at, end - at);
    at = end;
    return text;
}

void skip(std::string_view line, size_t& at, std::string_view bytes) {
    while (at < line.size() && containsChar(bytes, line[at])) ++at;
}

bool wholeDirectoryPattern(std::string_view pattern) {
    return pattern.empty() || pattern == "*" || pattern == "*.*";
}

struct UnixReader {
    const ListingContext& context;
    EntrySink& out;
    bool noOwnerGroup = false;

    void read(std::string& line);
};

void UnixReader::read(std::string& line) {
    trimInPlace(line);
    if (line.size() < 12) return;
    const size_t fieldCount = countUnixFields(line);
    const char kind = line[0];
    FtpListingEntry entry;
    if (kind == 'd' || kind == '-') entry.permissions = line.substr(0, 10);

    size_t at = 0;
    if (!column(line, at, " ")) return;
    skip(line, at, " ");
    const std::optional<std::string_view> links = column(line, at, " ");
    if (!links) return;
    skip(line, at, " \t");
    std::string_view owner;
    std::string_view group;
    if (!noOwnerGroup && *links != "folder" && fieldCount >= 8) {
        const auto o = column(line, at, " \t");
        if (!o) return;
        skip(line, at, " \t");
        const auto g = column(line, at, " \t");
        if (!g) return;
        skip(line, at, " \t");
        owner = *o;
        group = *g;
    }
    std::optional<std::string_view> size = column(line, at, " ");
    if (!size) return;
    skip(line, at, " ");
    std::optional<std::string_view> month;
    bool letters = false;
    for (const char c : *size) letters = letters || isAlpha(c);
    if (letters) {
        // The group column was missing: what looked like the size is the month.
        month = size;
        size = group;
        group = {};
    } else {
        month = column(line, at, " ");
        if (!month) return;
        skip(line, at, " ");
    }
    const auto day = column(line, at, " ");
    if (!day) return;
    skip(line, at, " ");
    const auto timeOrYear = column(line, at, " \t");
    if (!timeOrYear) return;
    skip(line, at, " \t");
    std::string_view name = trimLine(std::string_view(line).substr(at));

    if ((name == "." || name == "..") && fieldCount == 7) noOwnerGroup = true;
    if (!wholeDirectoryPattern(context.listPattern)) {
        if (name == "." || name == "..") return;
        if (context.bsd44 && !vnMatchesWildcard(name, context.listPattern, true)) return;
    }
    entry.isDirectory = kind == 'd';
    if (kind == 'l') {
        entry.isSymbolicLink = true;
        if (const size_t arrow = name.find("->"); arrow != name.npos) name = trimLine(name.substr(0, arrow));
    }
    entry.isFile = !entry.isDirectory;

    ListedTime time = ListedTime::today(context.nowLocal, false);
    size_t dayAt = 0;
    time.day = readInt(*day, dayAt).value_or(0);
    time.month = monthFromName(lowerAscii(*month));
    readTimeOrYear(*timeOrYear, context.nowLocal, time);
    setListedTime(entry, time);

    entry.permType = "unix";
    entry.owner = std::string(owner);
    entry.group = std::string(group);
    entry.size = static_cast<uint64_t>(std::max<int64_t>(0, sizeValue(*size)));
    entry.name = std::string(name);
    entry.fromFullListingLine = true;
    out.add(std::move(entry));
}

/// The value of a fact from after its '=' to the next ';', or none without the ';'.
struct FactValue {
    bool present = false;
    bool closed = false;
    std::string_view value;
};

FactValue factValue(std::string_view facts, std::string_view name, bool alsoAtStart) {
    FactValue fact;
    size_t at = findMarker(lowerAscii(facts), lowerAscii(name));
    size_t length = name.size();
    if (at == facts.npos && alsoAtStart && beginsWithIgnoreCase(facts, name.substr(1))) {
        at = 0;
        length = name.size() - 1;
    }
    if (at == facts.npos) return fact;
    fact.present = true;
    const size_t start = at + length;
    const size_t end = facts.find(';', start);
    fact.closed = end != facts.npos;
    fact.value = facts.substr(start, fact.closed ? end - start : facts.npos);
    return fact;
}

bool failFact(std::string_view message, std::string_view facts, LogBase& log) {
    log.LogError(message);
    log.LogData("mlsd_line", facts);
    return false;
}

std::optional<ListedTime> mlsdTime(std::string_view value) {
    int numbers[6];
    if (scanNumbers(value, "%04d%02d%02d%02d%02d%02d", numbers, 6) < 6) return std::nullopt;
    ListedTime time;
    time.year = numbers[0];
    time.month = numbers[1];
    time.day = numbers[2];
    time.hour = numbers[3];
    time.minute = numbers[4];
    time.second = numbers[5];
    time.timeOfDay = time.seconds = true;
    return time;
}

bool parseMlsdFacts(std::string_view facts, FtpListingEntry& entry, LogBase& log) {
    if (containsSubstringNoCase(facts, "type=dir;")) {
        entry.isDirectory = true;
    } else if (containsSubstringNoCase(facts, "type=file;")) {
        entry.isFile = true;
    } else if (containsSubstringNoCase(facts, "type=OS.unix=slink:;")) {
        entry.isSymbolicLink = entry.isFile = true;
    } else {
        return false;
    }
    if (const FactValue perm = factValue(facts, ";Perm=", false); perm.present) {
        if (!perm.closed) return failFact("Failed to parse permissions in MLSD line", facts, log);
        entry.permType = "mlsd";
        entry.permissions = std::string(perm.value);
    }
    for (const auto& [name, member] :
         {std::pair{";UNIX.group=", &entry.group}, std::pair{";UNIX.owner=", &entry.owner}}) {
        const FactValue fact = factValue(facts, name, false);
        if (!fact.present) continue;
        if (!fact.closed) return failFact("Failed to parse permissions in MLSD line", facts, log);
        *member = std::string(fact.value);
    }
    if (!entry.isDirectory) {
        const FactValue size = factValue(facts, ";size=", true);
        if (!size.present) return failFact("Failed to find size in MLSD line", facts, log);
        if (!size.closed) return failFact("Failed to parse size in MLSD line", facts, log);
        entry.size = static_cast<uint64_t>(std::max<int64_t>(0, sizeValue(size.value)));
    }
    FactValue modify = factValue(facts, ";modify=", true);
    if (!modify.present) return failFact("Failed to find modify date in MLSD line", facts, log);
    if (!modify.closed) modify.value = modify.value.substr(0, modify.value.find(' '));
    const std::optional<ListedTime> modified = mlsdTime(modify.value);
    if (!modified) return failFact("Failed to parse modify date in MLSD line", facts, log);
    setListedTime(entry, *modified, true);
    if (const FactValue create = factValue(facts, ";create=", true); create.present && create.closed) {
        if (const std::optional<ListedTime> created = mlsdTime(create.value)) {
            FtpListingEntry scratch;
            setListedTime(scratch, *created, true);
            entry.creationTime = scratch.creationTime;
        }
    }
    return true;
}

struct Recogniser {
    std::string_view name;
    int code;
    bool (*recognise)(std::vector<std::string>& lines, LogBase& log);
    void (*read)(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out);
    /// The later formats name themselves once more when they are read.
    bool logAfter;
};

template <bool (*test)(std::vector<std::string>&)>
bool withoutLog(std::vector<std::string>& lines, LogBase&) {
    return test(lines);
}

void readUnix(std::vector<std::string>& lines, const ListingContext& context, EntrySink& out) {
    UnixReader reader{context, out};
    for (std::string& line : lines) reader.read(line);
}

/// In the order they are tried: the first that fits decides the format.
constexpr std::array kRecognisers = {
    Recogniser{"Unix/Linux directory listing", kListingUnix, withoutLog<isTypeUnix>, readUnix, false},
    Recogniser{"Type 1 directory listing", kListingType1, withoutLog<isType1>, populateFromType1, false},
    Recogniser{"OpenVMS directory listing", kListingOpenVms, withoutLog<isTypeOpenVms>, populateFromOpenVms, false},
    Recogniser{"Netware directory listing", kListingNetware, withoutLog<isTypeNetware>, populateFromNetware, false},
    Recogniser{"Connect:Enterprise EDI directory listing", kListingConnectEnterprise,
               withoutLog<isTypeConnectEnterprise>, populateFromConnectEnterprise, true},
    Recogniser{"EDI directory listing", kListingEdi, withoutLog<isTypeEdi>, populateFromEdi, true},
    Recogniser{"MVS directory listing", kListingMvs, withoutLog<isTypeMvs>, populateFromMvs, true},
    Recogniser{"MVS z/OS directory listing", kListingMvsZos, withoutLog<isTypeMvsZos>, populateFromMvsZos, true},
    Recogniser{"GXS directory listing", kListingGxs, isTypeGxs, populateFromGxs, true},
    Recogniser{"AS/400 directory listing", kListingAs400, withoutLog<isTypeAs400>, populateFromAs400, true},
    Recogniser{"U1 directory listing", kListingU1, withoutLog<isTypeU1>, populateFromU1, true},
    Recogniser{"Enterprise Gateway listing", kListingEnterpriseGateway, withoutLog<isTypeEnterpriseGateway>,
               populateFromEnterpriseGateway, true},
    Recogniser{"CWAY directory listing", kListingCway, isTypeCway, populateFromCway, true},
    Recogniser{"NonStop Tandem directory listing", kListingTandem, isTypeTandem, populateFromTandem, true},
    Recogniser{"Global eXchange Services listing", kListingTandem, isTypeGlobalExchangeSvcs,
               populateFromGlobalExchangeSvcs, true},
    Recogniser{"Simple One FilePath per Line", kListingSimplePaths, isSimpleOneFilePathPerLine,
               populateFromSimpleFilePaths, true},
    Recogniser{"Simple Type/Name per Line", kListingSimpleTypeName, withoutLog<isTypeSimpleTypeName>,
               populateFromSimpleTypeName, true},
};

}  // namespace

ParsedListing parseDirListing(std::vector<std::string>& lines, const ListingContext& context, bool quiet,
                              LogBase& log) {
    ParsedListing result;
    const bool talk = !quiet || log.verbose();
    for (const Recogniser& format : kRecognisers) {
        if (!format.recognise(lines, log)) continue;
        if (talk) log.LogInfo(format.name);
        EntrySink sink;
        format.read(lines, context, sink);
        if (talk && format.logAfter) log.LogInfo(format.name);
        result.entries = std::move(sink.entries);
        result.formatCode = format.code;
        result.formatName = format.name;
        return result;
    }
    log.LogError("Unrecognized directory listing");
    return result;
}

std::vector<FtpListingEntry> parseMlsdEntries(const std::vector<std::string>& lines, LogBase& log) {
    LogContextExitor context(log, "parseMlsdEntries", log.verbose());
    EntrySink sink;
    for (const std::string& raw : lines) {
        const std::string_view line = trimmedRight(raw, "\r\n");
        const size_t space = line.find(' ');
        if (space == line.npos) continue;
        const std::string_view facts = line.substr(0, space);
        if (containsSubstringNoCase(facts, "type=cdir;") || containsSubstringNoCase(facts, "type=pdir;")) continue;
        FtpListingEntry entry;
        if (!parseMlsdFacts(facts, entry, log)) continue;
        entry.name = std::string(line.substr(space + 1));
        entry.fromFullListingLine = true;
        sink.add(std::move(entry));
    }
    return std::move(sink.entries);
}

std::vector<FtpListingEntry> populateFromNlst(const std::vector<std::string>& lines, LogBase& log) {
    std::vector<FtpListingEntry> entries;
    for (size_t index = 0; index + 1 < lines.size(); ++index) {
        const std::string_view line = trimmedRight(lines[index], "\r\n");
        if (log.verbose()) log.LogData("Nlst_line", line);
        FtpListingEntry entry;
        entry.name = std::string(line);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace vantrel
