// The two pipelines of SFTP: reads of one handle kept in flight while their data is written out in order, and writes
// sent ahead of their status replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "net/sftp/sftp_link.h"

namespace vantrel {

class LogBase;
class _vnDataSource;
class _vnOutput;
struct SocketParams;

struct SftpDownloadPlan {
    ByteView handle;
    uint64_t offset = 0;
    std::optional<uint64_t> length;  ///< none: until the server says end of file
    uint32_t requestSize = 32768;
    uint32_t slots = 64;
};

struct SftpTransferResult {
    uint64_t bytes = 0;      ///< written to the output, or sent
    bool endOfFile = false;  ///< the server said end of file
    bool statusFailure = false;
    uint32_t statusCode = 0;  ///< of a failed status reply
    std::string statusMessage;
    SftpReadEnd readEnd;  ///< why the last read, or a send's wait for window, ended without a reply
};

/// Downloads the range. Data goes to the output in file order: a reply shorter than its request has the missing range
/// asked for again, and one longer than its request fails. Any status but OK and end of file fails the download.
/// Requests still in flight after a failure are abandoned on the link, whose later reads pass over their replies.
[[nodiscard]] bool sftpDownload(SftpLink& link, const SftpDownloadPlan& plan, _vnOutput& output,
                                SftpTransferResult& result, SocketParams& sp, LogBase& log);

struct SftpUploadPlan {
    ByteView handle;
    uint64_t offset = 0;
    uint32_t chunkSize = 32000;
    uint32_t sendAhead = 12;
};

/// Writes the rest of the source from the offset. Every write must be answered with OK.
[[nodiscard]] bool sftpUpload(SftpLink& link, const SftpUploadPlan& plan, _vnDataSource& source,
                              SftpTransferResult& result, SocketParams& sp, LogBase& log);

}  // namespace vantrel
