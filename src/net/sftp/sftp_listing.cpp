#include "net/sftp/sftp_listing.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "fs/file_matching.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

namespace {

bool isUtf8Name(std::string_view charset) {
    return charset.empty() || equalsIgnoreCase(charset, "utf-8") || equalsIgnoreCase(charset, "utf8");
}

bool isSevenBit(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

enum class SortKey { name, size, modified, accessed, created, nameNoCase };

SortKey sortKeyFor(std::string_view field) {
    if (containsSubstringNoCase(field, "lastMod")) return SortKey::modified;
    if (containsSubstringNoCase(field, "nocase")) return SortKey::nameNoCase;
    if (containsSubstringNoCase(field, "size")) return SortKey::size;
    if (containsSubstringNoCase(field, "lastAcc")) return SortKey::accessed;
    if (containsSubstringNoCase(field, "create")) return SortKey::created;
    return SortKey::name;
}

int64_t timeKey(const SFtpFileAttr& attr, SortKey key) {
    VantrelSysTime time;
    if (key == SortKey::modified)
        attr.getLastModifiedSysTime(time);
    else if (key == SortKey::accessed)
        attr.getLastAccessSysTime(time);
    else
        attr.getCreateSysTime(time);
    return time.toUnixTime64();
}

}  // namespace

DataBuffer pathOnWire(std::string_view utf8Path, std::string_view charset) {
    if (isUtf8Name(charset)) return DataBuffer(asBytes(utf8Path));
    return textToCharset(utf8Path, charset);
}

std::string nameFromWire(ByteView bytes, std::string_view charset) {
    if (isUtf8Name(charset)) return std::string(asText(bytes));
    return textFromCharset(bytes, charset);
}

bool loadSshFxpName(bool quiet, const SftpNameFilter& filter, ByteView packet, std::vector<SftpEntry>& entries,
                    uint32_t& count, LogBase& log) {
    LogContextExitor context(log, "loadSshFxpName", log.verbose());
    count = 0;
    ByteReader in(packet.size() >= 9 ? packet.subspan(9) : ByteView());
    const uint32_t announced = in.u32();
    if (!in.ok() || packet.size() < 9) return log.fail("Failed to parse count in FXP Name message.");
    count = announced;
    if (log.verbose() && !quiet) log.LogDataLong("count", announced);
    for (uint32_t i = 0; i < announced; ++i) {
        LogContextExitor entryContext(log, "dirEntry", log.verbose());
        const ByteView rawName = in.prefixed32();
        if (!in.ok()) {
            log.LogError("Failed to parse Nth filename in FXP Name message");
            log.LogDataLong("index", i);
            return false;
        }
        const std::string_view name = asText(rawName);
        if (log.verbose() && !quiet) log.LogData("filename", name);
        if (filter.version <= 3) {
            const ByteView longName = in.prefixed32();
            if (!in.ok()) {
                log.LogError("Failed to parse Nth long filename in FXP Name message.");
                log.LogDataLong("index", i);
                return false;
            }
            if (log.verbose()) log.LogData("longFilename", asText(longName));
        }
        bool skip = false;
        if (filter.mustMatch && !filter.mustMatch->empty() && !filter.mustMatch->matches(name)) {
            skip = true;
            if (log.verbose()) log.LogInfo("Skipping because of must-match pattern.");
        } else if (filter.mustNotMatch && !filter.mustNotMatch->empty() && filter.mustNotMatch->matches(name)) {
            skip = true;
            if (log.verbose()) log.LogInfo("Skipping because of must-not-match pattern.");
        }
        SftpEntry entry;
        // The attributes of a skipped entry are read too, to stay in step.
        if (!entry.attr.unpack(filter.version, in, log)) {
            log.LogError("Failed to unpack Nth ATTRS in FXP Name message.");
            log.LogDataLong("index", i);
            return false;
        }
        if (skip || (!filter.includeDotDirs && (name == "." || name == ".."))) continue;
        entry.filename = nameFromWire(rawName, filter.charset);
        if (log.verbose() && !quiet && !isSevenBit(entry.filename.substr(0, 100)))
            log.LogDataHex("filenameHex", asBytes(entry.filename));
        entries.push_back(std::move(entry));
    }
    return true;
}

void sortEntries(std::vector<SftpEntry>& entries, std::string_view field, bool ascending) {
    const SortKey key = sortKeyFor(field);
    // Each key is computed once.
    std::vector<std::pair<int64_t, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const SFtpFileAttr& attr = entries[i].attr;
        int64_t value = 0;
        if (key == SortKey::size)
            value = static_cast<int64_t>(attr.size);
        else if (key != SortKey::name && key != SortKey::nameNoCase)
            value = timeKey(attr, key);
        keys.emplace_back(value, i);
    }
    const auto less = [&](const std::pair<int64_t, size_t>& a, const std::pair<int64_t, size_t>& b) {
        if (key == SortKey::name) return entries[a.second].filename < entries[b.second].filename;
        if (key == SortKey::nameNoCase)
            return compareStrNoCase(entries[a.second].filename, entries[b.second].filename) < 0;
        return a.first < b.first;
    };
    if (ascending)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return less(b, a); });
    std::vector<SftpEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& [unused, index] : keys) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

}  // namespace vantrel
