#include "net/sftp/sftp_servers.h"

#include <algorithm>
#include <cstdint>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "net/sftp/sftp_transfer.h"

namespace vantrel {

namespace {

enum class Match { Prefix, Equals, Contains, ContainsNoCase };

struct LineMatch {
    Match how;
    std::string_view text;
    std::string_view also = {};  ///< a further text that the line must hold

    bool matches(std::string_view line) const {
        if (!also.empty() && !containsSubstring(line, also)) return false;
        switch (how) {
            case Match::Prefix: return line.starts_with(text);
            case Match::Equals: return line == text;
            case Match::Contains: return containsSubstring(line, text);
            case Match::ContainsNoCase: return containsSubstringNoCase(line, text);
        }
        return false;
    }
};

// The servers whose reads need another shape, tested in order on the transport's line; the first that matches holds.
struct ServerReadRule {
    LineMatch line;
    bool careful;  ///< stumbles over many or large reads in flight
    uint32_t slots;
    uint32_t requestSize;
    bool untilEnd;  ///< its sizes are not trusted: reads go on until end of file
    std::string_view note;
};
constexpr std::string_view kIpswitchNote = "Using special settings for problematic IPSwitch server...";
constexpr std::string_view kGlobalscapeNote = "Using special settings for problematic GlobalSCAPE server...";
constexpr ServerReadRule kServerReadRules[] = {
    {{Match::Prefix, "SSH-2.0-WS_FTP-SSH_8"}, true, 3, 7279, false, kIpswitchNote},
    {{Match::Prefix, "SSH-2.0-WS_FTP-SSH_7"}, true, 3, 7279, false, kIpswitchNote},
    {{Match::Prefix, "SSH-2.0-1.8", "GlobalSCAPE"}, true, 3, 7279, true, kGlobalscapeNote},
    {{Match::Prefix, "SSH-2.0-Clever_Internet"}, true, 3, 16371, true, {}},
    {{Match::Equals, "SSH-2.0-Server"}, true, 3, 16371, true, {}},
    {{Match::Prefix, "SSH-2.0-OpenSSH_5."}, false, 12, 7279, false, {}},
};

// Careful reads, for a server that is not in the rows or for the caller's own setting.
constexpr uint32_t kCarefulSlots = 3;
constexpr uint32_t kCarefulRequestSize = 16371;
constexpr uint32_t kTextModeRequestSize = 32755;

// Servers, by the ServerIdentifier setting, whose file sizes are not trusted.
constexpr LineMatch kReadUntilEndServers[] = {
    {Match::ContainsNoCase, "SSH-2.0-SSHD"},
    {Match::ContainsNoCase, "SSHD-CORE-1"},
    {Match::ContainsNoCase, "Cleo VLProxy"},
    {Match::ContainsNoCase, "Clever_Internet_Suite"},
    {Match::Contains, "SSH-2.0-1.82_sshlib GlobalSCAPE"},
};

const ServerReadRule* serverReadRule(std::string_view version) {
    for (const ServerReadRule& rule : kServerReadRules)
        if (rule.line.matches(version)) return &rule;
    return nullptr;
}

// Servers, by the ServerIdentifier setting, that take fewer or smaller writes; the uncommon option asks for the same
// of any server. Every row that matches applies, in order, so the lighter one wins.
struct ServerWriteRule {
    std::string_view option;
    std::string_view markers[2];  ///< texts in the line; an empty one is none
    uint32_t sendAhead;
    uint32_t maxChunk;
    std::string_view note;
    bool noteWhenQuiet;
};
constexpr ServerWriteRule kServerWriteRules[] = {
    {"SftpUploadProfile4", {"SSH-2.0-CrushFTPSSHD"}, 4, 12288, "Special settings for CrushFTPSSHD...", true},
    {"TreadLightly", {"xlightftpd", "8.1.0.0_openssh Globalscape"}, 1, 8192, "Treading lightly...", false},
};

// The window below which an upload's chunks are held to a size.
struct WindowRule {
    uint32_t windowBelow;
    uint32_t maxChunk;
};
constexpr WindowRule kWindowRules[] = {{36000, 3600}, {80000, 8000}, {120000, 12000}};

// Servers, by the transport's line, that answer a request for attributes before a download badly.
constexpr std::string_view kSkipAttributesServers[] = {"SSH-2.0-WS_FTP-SSH_8", "SSH-2.0-WS_FTP-SSH_7",
                                                       "SSH-2.0-APACHE-SSHD-2.7"};

enum class Line { Version, Identifier };

struct HabitRow {
    SftpServerHabit habit;
    Line line;
    LineMatch match;
};
constexpr HabitRow kHabits[] = {
    {SftpServerHabit::UploadOpensReadWrite, Line::Version, {Match::ContainsNoCase, "Devart"}},
    {SftpServerHabit::OpendirNeedsStat, Line::Version, {Match::Equals, "SSH-2.0-mod_sftp/0.9.9"}},
    {SftpServerHabit::OpenOrCreateMayNotCreate, Line::Identifier, {Match::Equals, "SSH-2.0-2.0"}},
    {SftpServerHabit::RemoveWantsLeadingSlash, Line::Version, {Match::ContainsNoCase, "GlobalScape"}},
    {SftpServerHabit::DriveLetterPaths, Line::Version, {Match::Contains, "WinSSHD"}},
    {SftpServerHabit::DriveLetterPaths, Line::Version, {Match::Contains, "WeOnlyDo"}},
    {SftpServerHabit::AttributesSkippedAtStart, Line::Version, {Match::Contains, "SSH-2.0-WS_FTP-SSH_8"}},
    {SftpServerHabit::AttributesSkippedAtStart, Line::Version, {Match::Contains, "SSH-2.0-WS_FTP-SSH_7"}},
};

// Servers, by the transport's line with case ignored, whose channels take smaller packets; the first that matches
// holds, and its note is logged whether or not the size was larger.
struct PacketRule {
    std::string_view marker;
    uint32_t maxPacket;
    std::string_view note;
};
constexpr PacketRule kPacketRules[] = {
    {"VShell_3", 32768, "Using 32K max download chunk size because of old VShell server limitations."},
    {"comForte", 24576, "Using 24K max download chunk size..."},
};

// Servers, by the transport's line with case ignored, that stumble over the later versions.
constexpr std::string_view kVersion3Servers[] = {"SSH-2.0-VShell_0", "SSH-2.0-VShell_1", "SSH-2.0-VShell_2", "mod_sftp",
                                                 "SSH-2.0-Maverick_SSHD"};

bool readsUntilEnd(std::string_view identifier) {
    for (const LineMatch& server : kReadUntilEndServers)
        if (server.matches(identifier)) return true;
    return false;
}

}  // namespace

void applyServerReadRules(const SftpServerLines& server, const SftpReadSettings& settings, SftpDownloadPlan& plan,
                          LogBase& log) {
    const ServerReadRule* rule = serverReadRule(server.version);
    const bool carefulServer = rule && rule->careful;
    const bool untilEndServer = settings.textModeServer || readsUntilEnd(server.identifier);
    if (settings.textModeServer || carefulServer || settings.treadLightly) {
        plan.slots = kCarefulSlots;
        plan.requestSize = settings.textModeServer ? kTextModeRequestSize
                           : carefulServer         ? rule->requestSize
                                                   : kCarefulRequestSize;
        const bool untilEnd = settings.treadLightly || untilEndServer || (carefulServer && rule->untilEnd);
        if (settings.allowReadUntilEnd && untilEnd) plan.length.reset();
        if (carefulServer && !rule->note.empty() && !settings.quiet && log.verbose()) log.LogInfo(rule->note);
        if (settings.textModeServer && !settings.quiet && log.verbose())
            log.LogInfo("Using larger max FXP request size (32755) for IBM mainframe.");
    } else if (rule) {
        plan.slots = rule->slots;
        plan.requestSize = rule->requestSize;
    } else if (untilEndServer && settings.allowReadUntilEnd) {
        plan.length.reset();
    }
}

void applyServerWriteRules(std::string_view identifier, bool quiet, SftpWriteShape& shape, LogBase& log) {
    for (const ServerWriteRule& rule : kServerWriteRules) {
        const bool server = std::ranges::any_of(rule.markers, [&](std::string_view marker) {
            return !marker.empty() && containsSubstring(identifier, marker);
        });
        if (!server && !log.hasUncommonOption(rule.option)) continue;
        shape.sendAhead = rule.sendAhead;
        shape.chunkSize = std::min(shape.chunkSize, rule.maxChunk);
        if (!quiet || rule.noteWhenQuiet) log.LogInfo(rule.note);
    }
}

uint32_t chunkForWindow(uint32_t chunkSize, uint32_t initialWindow) {
    if (initialWindow == 0) return chunkSize;
    for (const WindowRule& rule : kWindowRules)
        if (initialWindow < rule.windowBelow) return std::min(chunkSize, rule.maxChunk);
    return chunkSize;
}

// A server's name and the fault of its signature, both in the log of the failed connect.
struct KexFault {
    std::string_view server;
    std::string_view fault;
};
constexpr KexFault kPassingKexFaults[] = {
    {"Mocana SSH", "Invalid PKCS v1.5 PS separator"},
    {"mod_sftp", "Invalid r/s in DSA signature validation"},
};

constexpr std::string_view kTextModePathMarks[] = {"+mode=binary", "+mode=text"};

bool isPassingKexFault(std::string_view errorText) {
    return std::ranges::any_of(kPassingKexFaults, [&](const KexFault& row) {
        return containsSubstring(errorText, row.server) && containsSubstring(errorText, row.fault);
    });
}

bool isTextModePath(std::string_view path) {
    return std::ranges::any_of(kTextModePathMarks,
                               [&](std::string_view mark) { return containsSubstring(path, mark); });
}

uint32_t packetSizeForServer(std::string_view version, uint32_t maxPacket, LogBase& log) {
    for (const PacketRule& rule : kPacketRules) {
        if (!containsSubstringNoCase(version, rule.marker)) continue;
        log.LogInfo(rule.note);
        return std::min(maxPacket, rule.maxPacket);
    }
    return maxPacket;
}

bool takesOnlyVersion3(std::string_view version) {
    return std::ranges::any_of(kVersion3Servers,
                               [&](std::string_view marker) { return containsSubstringNoCase(version, marker); });
}

bool skipsAttributes(std::string_view version) {
    return std::ranges::any_of(kSkipAttributesServers,
                               [&](std::string_view prefix) { return version.starts_with(prefix); });
}

bool serverHas(SftpServerHabit habit, const SftpServerLines& server) {
    return std::ranges::any_of(kHabits, [&](const HabitRow& row) {
        return row.habit == habit && row.match.matches(row.line == Line::Version ? server.version : server.identifier);
    });
}

}  // namespace vantrel
