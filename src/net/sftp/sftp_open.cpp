#include "net/sftp/sftp_open.h"

#include <algorithm>
#include <cctype>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"

namespace vantrel {

namespace {

struct DispositionRow {
    std::string_view word;
    uint32_t v3Bits;
    uint32_t v5Value;
};

constexpr DispositionRow kDispositions[] = {
    {"createNew", 0x28, 0},    {"createTruncate", 0x18, 1},   {"openExisting", 0, 2},
    {"openOrCreate", 0x08, 3}, {"truncateExisting", 0x10, 4},
};

struct FlagWord {
    std::string_view word;
    uint32_t bit;
};

constexpr FlagWord kFlagWords[] = {
    {"appendDataAtomic", 0x0010},     {"textMode", 0x0020},      {"blockRead", 0x0040},    {"blockWrite", 0x0080},
    {"blockDelete", 0x0100},          {"blockAdvisory", 0x0200}, {"noFollow", 0x0400},     {"deleteOnClose", 0x0800},
    {"accessAuditAlarmInfo", 0x1000}, {"accessBackup", 0x2000},  {"backupStream", 0x4000}, {"overrideOwner", 0x8000},
};

bool isWordByte(unsigned char c) {
    return std::isalnum(c) || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

/// "appendData" standing as a whole word.
bool hasAppendWord(std::string_view text) {
    constexpr std::string_view word = "appendData";
    for (size_t at = indexOfNoCase(text, word); at != std::string_view::npos; at = indexOfNoCase(text, word, at + 1)) {
        const bool before = at > 0 && isWordByte(static_cast<unsigned char>(text[at - 1]));
        const size_t end = at + word.size();
        const bool after = end < text.size() && isWordByte(static_cast<unsigned char>(text[end]));
        if (!before && !after) return true;
    }
    return false;
}

bool namesAccess(std::string_view text) {
    return containsSubstringNoCase(text, "readOnly") || containsSubstringNoCase(text, "writeOnly") ||
           containsSubstringNoCase(text, "readWrite");
}

enum class LineCase { Ignored, Kept };

struct RefusalRow {
    SftpOpenRefusal refusal;
    std::string_view server;  ///< a text in the server's line; empty for any server
    LineCase serverCase;
    std::string_view messages[4];  ///< any of them in the status message, case ignored
};
constexpr RefusalRow kRefusals[] = {
    {SftpOpenRefusal::DotSlashDenied, "CoreFTP", LineCase::Ignored, {"Permission denied"}},
    {SftpOpenRefusal::AttributesDenied, "mod_sftp", LineCase::Kept, {"denied"}},
    {SftpOpenRefusal::MisleadingBadMessage, {}, LineCase::Ignored, {"Bad message"}},
    {SftpOpenRefusal::MaybeWrongHome, {}, LineCase::Ignored, {"not found", "bad message", "denied", "No such file"}},
};

}  // namespace

bool isOpenRefusal(SftpOpenRefusal refusal, std::string_view serverVersion, std::string_view statusMessage) {
    for (const RefusalRow& row : kRefusals) {
        if (row.refusal != refusal) continue;
        const bool said = std::ranges::any_of(row.messages, [&](std::string_view text) {
            return !text.empty() && containsSubstringNoCase(statusMessage, text);
        });
        if (!said || row.server.empty()) return said;
        return row.serverCase == LineCase::Ignored ? containsSubstringNoCase(serverVersion, row.server)
                                                   : containsSubstring(serverVersion, row.server);
    }
    return false;
}

SftpOpenFlags sftpOpenFlags(std::string& access, std::string& disposition, uint32_t version, bool quiet, LogBase& log) {
    if (namesAccess(disposition)) {
        log.LogInfo("Looks like the access and disposition args were passed in the wrong order...");
        std::swap(access, disposition);
    }
    SftpOpenFlags flags;
    if (containsSubstringNoCase(access, "readOnly")) {
        flags.v3Flags = 0x01;
        flags.desiredAccess = 0x81;
    } else if (containsSubstringNoCase(access, "writeOnly")) {
        flags.v3Flags = 0x02;
        flags.desiredAccess = 0x102;
    } else {
        flags.v3Flags = 0x03;
        flags.desiredAccess = 0x183;
    }
    for (const DispositionRow& row : kDispositions) {
        if (containsSubstringNoCase(disposition, row.word)) {
            flags.v3Flags |= row.v3Bits;
            flags.v5Flags = row.v5Value;
            break;
        }
    }
    if (hasAppendWord(disposition)) {
        flags.v3Flags |= 0x06;
        flags.v5Flags |= 0x0008;
    }
    for (const FlagWord& row : kFlagWords) {
        if (!containsSubstringNoCase(disposition, row.word)) continue;
        flags.v5Flags |= row.bit;
        if (version <= 4) log.LogInfo(std::string(row.word) + " ignored because SFTP protocol version is too old.");
        if (row.word == "textMode" && !quiet) log.LogInfo("Setting SSH_FXF_TEXT_MODE bit flag...");
    }
    return flags;
}

bool rewriteDriveLetter(std::string& path) {
    if (path.size() < 4 || path[1] != ':' || (path[2] != '/' && path[2] != '\\')) return false;
    const char drive = path[0];
    path.replace(0, 3, std::string{'/', drive, '/'});
    return true;
}

}  // namespace vantrel
