// The flag words of SSH_FXP_OPEN, from the caller's access and disposition words, for each protocol version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

class LogBase;

struct SftpOpenFlags {
    uint32_t v3Flags = 0;        ///< versions 3 and 4: pflags
    uint32_t desiredAccess = 0;  ///< versions 5 and 6
    uint32_t v5Flags = 0;        ///< versions 5 and 6: disposition and the further bits
};

/// Swaps access and disposition first when they were given in the wrong order. Logs the words that the version
/// cannot carry.
SftpOpenFlags sftpOpenFlags(std::string& access, std::string& disposition, uint32_t version, bool quiet, LogBase& log);

/// The refusals of an open or a remove that are worth another try, each known by the status message and, for some, by
/// the server's line.
enum class SftpRefusal {
    DotSlashDenied,        ///< a server that refuses "./" paths: try without it
    AttributesDenied,      ///< a server that refuses the attributes sent with the open: try without them
    MisleadingBadMessage,  ///< "Bad message" that means the directory is not accessible
    MaybeWrongHome,        ///< the path may be meant from the home directory: try with "./"
    RemoveMaybeWrongHome,  ///< the same for a remove
};
bool isRefusal(SftpRefusal refusal, std::string_view serverVersion, std::string_view statusMessage);

/// "C:/dir/f" as "/C/dir/f", for servers on Windows that want drive letters so.
bool rewriteDriveLetter(std::string& path);

}  // namespace vantrel
