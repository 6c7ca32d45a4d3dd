#include "net/sftp/sftp_open.h"

#include <algorithm>
#include <cctype>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"

namespace vantrel {

namespace {

// The pflags of versions 3 and 4.
namespace pflags {
constexpr uint32_t kRead = 0x01, kWrite = 0x02, kAppend = 0x04, kCreate = 0x08, kTruncate = 0x10, kExclusive = 0x20;
}  // namespace pflags

// The desired access of versions 5 and 6.
namespace ace {
constexpr uint32_t kReadData = 0x001, kWriteData = 0x002, kReadAttributes = 0x080, kWriteAttributes = 0x100;
}  // namespace ace

// The flags of versions 5 and 6: a disposition in the low three bits, then the further bits.
namespace v5flags {
constexpr uint32_t kCreateNew = 0, kCreateTruncate = 1, kOpenExisting = 2, kOpenOrCreate = 3, kTruncateExisting = 4;
constexpr uint32_t kAppendData = 0x0008, kAppendDataAtomic = 0x0010, kTextMode = 0x0020, kBlockRead = 0x0040,
                   kBlockWrite = 0x0080, kBlockDelete = 0x0100, kBlockAdvisory = 0x0200, kNoFollow = 0x0400,
                   kDeleteOnClose = 0x0800, kAccessAuditAlarmInfo = 0x1000, kAccessBackup = 0x2000,
                   kBackupStream = 0x4000, kOverrideOwner = 0x8000;
}  // namespace v5flags

struct DispositionRow {
    std::string_view word;
    uint32_t v3Bits;
    uint32_t v5Value;
};

constexpr DispositionRow kDispositions[] = {
    {"createNew", pflags::kCreate | pflags::kExclusive, v5flags::kCreateNew},
    {"createTruncate", pflags::kCreate | pflags::kTruncate, v5flags::kCreateTruncate},
    {"openExisting", 0, v5flags::kOpenExisting},
    {"openOrCreate", pflags::kCreate, v5flags::kOpenOrCreate},
    {"truncateExisting", pflags::kTruncate, v5flags::kTruncateExisting},
};

struct FlagWord {
    std::string_view word;
    uint32_t bit;
};

constexpr FlagWord kFlagWords[] = {
    {"appendDataAtomic", v5flags::kAppendDataAtomic},
    {"textMode", v5flags::kTextMode},
    {"blockRead", v5flags::kBlockRead},
    {"blockWrite", v5flags::kBlockWrite},
    {"blockDelete", v5flags::kBlockDelete},
    {"blockAdvisory", v5flags::kBlockAdvisory},
    {"noFollow", v5flags::kNoFollow},
    {"deleteOnClose", v5flags::kDeleteOnClose},
    {"accessAuditAlarmInfo", v5flags::kAccessAuditAlarmInfo},
    {"accessBackup", v5flags::kAccessBackup},
    {"backupStream", v5flags::kBackupStream},
    {"overrideOwner", v5flags::kOverrideOwner},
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
    SftpRefusal refusal;
    std::string_view server;  ///< a text in the server's line; empty for any server
    LineCase serverCase;
    std::string_view messages[4];  ///< any of them in the status message, case ignored
};
constexpr RefusalRow kRefusals[] = {
    {SftpRefusal::DotSlashDenied, "CoreFTP", LineCase::Ignored, {"Permission denied"}},
    {SftpRefusal::AttributesDenied, "mod_sftp", LineCase::Kept, {"denied"}},
    {SftpRefusal::MisleadingBadMessage, {}, LineCase::Ignored, {"Bad message"}},
    {SftpRefusal::MaybeWrongHome, {}, LineCase::Ignored, {"not found", "bad message", "denied", "No such file"}},
    {SftpRefusal::RemoveMaybeWrongHome, {}, LineCase::Ignored, {"not found", "No such file"}},
};

}  // namespace

bool isRefusal(SftpRefusal refusal, std::string_view serverVersion, std::string_view statusMessage) {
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
    constexpr uint32_t kReadAccess = ace::kReadData | ace::kReadAttributes;
    constexpr uint32_t kWriteAccess = ace::kWriteData | ace::kWriteAttributes;
    if (containsSubstringNoCase(access, "readOnly")) {
        flags.v3Flags = pflags::kRead;
        flags.desiredAccess = kReadAccess;
    } else if (containsSubstringNoCase(access, "writeOnly")) {
        flags.v3Flags = pflags::kWrite;
        flags.desiredAccess = kWriteAccess;
    } else {
        flags.v3Flags = pflags::kRead | pflags::kWrite;
        flags.desiredAccess = kReadAccess | kWriteAccess;
    }
    for (const DispositionRow& row : kDispositions) {
        if (containsSubstringNoCase(disposition, row.word)) {
            flags.v3Flags |= row.v3Bits;
            flags.v5Flags = row.v5Value;
            break;
        }
    }
    if (hasAppendWord(disposition)) {
        flags.v3Flags |= pflags::kWrite | pflags::kAppend;
        flags.v5Flags |= v5flags::kAppendData;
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
