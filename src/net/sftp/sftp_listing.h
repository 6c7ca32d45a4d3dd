// The entries of SSH_FXP_NAME replies: a directory listing, its filters and its sort orders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "net/sftp/sftp_attr.h"

namespace vantrel {

class LogBase;
class PatternList;

struct SftpEntry {
    SFtpFileAttr attr;
    std::string filename;  ///< UTF-8
};

/// What shapes a listing as it is read.
struct SftpNameFilter {
    bool includeDotDirs = false;
    uint32_t version = 3;
    std::string_view charset;  ///< of the names on the wire; empty for UTF-8
    const PatternList* mustMatch = nullptr;
    const PatternList* mustNotMatch = nullptr;
};

/// Appends the entries of one SSH_FXP_NAME packet (the whole packet) that pass the filter, and gives the count that
/// the reply announced. On a failure the entries appended before it stay.
[[nodiscard]] bool loadSshFxpName(bool quiet, const SftpNameFilter& filter, ByteView packet,
                                  std::vector<SftpEntry>& entries, uint32_t& count, LogBase& log);

/// Sorts by the field that the name chooses: "lastMod", "nocase", "size", "lastAcc" or "create" (tested in this
/// order, any case), else by filename byte for byte.
void sortEntries(std::vector<SftpEntry>& entries, std::string_view field, bool ascending);

/// Converts a path to the charset of the names on the wire.
DataBuffer pathOnWire(std::string_view utf8Path, std::string_view charset);
/// Converts a name from the wire to UTF-8.
std::string nameFromWire(ByteView bytes, std::string_view charset);

}  // namespace vantrel
