// What some servers need of a transfer other than the defaults, as rows on the server's line.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

class LogBase;
struct SftpDownloadPlan;

/// The lines that a server gave: the one that the transport read, and the one kept as the ServerIdentifier setting.
struct SftpServerLines {
    std::string_view version;
    std::string_view identifier;
};

/// The caller's side of a download's shape.
struct SftpReadSettings {
    bool textModeServer = false;    ///< a server that takes "+mode=" paths: large reads, until end of file
    bool treadLightly = false;      ///< few and small reads in flight
    bool allowReadUntilEnd = true;  ///< a server's habit may drop the expected length
    bool quiet = false;
};

/// Sets the plan's reads in flight and their size for the server, and drops the expected length where the server's
/// sizes are not to be trusted.
void applyServerReadRules(const SftpServerLines& server, const SftpReadSettings& settings, SftpDownloadPlan& plan,
                          LogBase& log);

/// An upload's writes sent ahead of their replies, and the size of each.
struct SftpWriteShape {
    uint32_t sendAhead = 12;
    uint32_t chunkSize = 32000;
};

/// Narrows the shape for servers, by the ServerIdentifier setting, that take few or small writes, and for the
/// uncommon options that ask for the same.
void applyServerWriteRules(std::string_view identifier, bool quiet, SftpWriteShape& shape, LogBase& log);

/// The chunk size, made smaller where the channel's first window would hold only a few.
uint32_t chunkForWindow(uint32_t chunkSize, uint32_t initialWindow);

/// Habits of single servers, each known by one of the server's lines.
enum class SftpServerHabit {
    UploadOpensReadWrite,      ///< opens a file for upload only with read access too
    OpendirNeedsStat,          ///< a directory that is not there is found out by a stat before the open
    OpenOrCreateMayNotCreate,  ///< "openOrCreate" may leave a missing file uncreated
    RemoveWantsLeadingSlash,   ///< a remove that failed may work from the root
    DriveLetterPaths,          ///< on Windows: takes "C:/dir/f" as "/C/dir/f"
    AttributesSkippedAtStart,  ///< answers a request for attributes badly: known so when SFTP starts
};
bool serverHas(SftpServerHabit habit, const SftpServerLines& server);

/// The channel's largest packet for servers, by the transport's line, that cannot take larger; a lowered size is
/// logged.
uint32_t packetSizeForServer(std::string_view version, uint32_t maxPacket, LogBase& log);

/// Errors of a connect, by the log's text, that two servers give now and then in their key exchange signature, and
/// that a second try usually passes.
bool isPassingKexFault(std::string_view errorText);

/// Paths in the text or binary mode of a mainframe's server, which make it known.
bool isTextModePath(std::string_view path);

/// Servers, by the transport's line, that are offered no SFTP version above 3.
bool takesOnlyVersion3(std::string_view version);

/// Servers, by the transport's line, whose attributes are not asked for before a download.
bool skipsAttributes(std::string_view version);

}  // namespace vantrel
