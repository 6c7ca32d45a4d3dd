// Downloads (RETR), with resume (REST, RFC 3659 section 5), MODE Z, line-ending conversion and size checks.
#include "compress/deflate/vantrel_deflate.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/sleep.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/io/output_filters.h"
#include "fs/temp_file.h"
#include "net/connection/socket2_streams.h"
#include "net/ftp/ftp2_data_channel.h"
#include "net/ftp/listing/listing_fields.h"
#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

/// The data copy is the hot path: large blocks keep the system calls few.
constexpr size_t kDataBlockSize = 256 * 1024;
// Upper limit of one receive call under LargeFileMeasures. The receive loop can look at the NOOP
// clock only between two such slices, so a larger slice means later keep-alives on a slow link.
constexpr uint64_t kLargeFileSlice = 4 * 1024 * 1024;
// Least time between two NOOPs. The clock starts with the transfer, so a download that ends within
// a minute sends none.
constexpr uint64_t kNoopIntervalMs = 60000;
/// What an announced size may reserve in memory at once; more grows with what arrives.
constexpr uint64_t kMostReserved = 64 * 1024 * 1024;
// Counts the tries after the first one, so downloadToFile makes at most six attempts.
// downloadToOutput doesn't use it and retries once.
constexpr int kMostAddressInUseRetries = 5;

/// The number before "bytes)" (or "Bytes)"): the last such mention, since the echoed file name may hold the same
/// words.
std::optional<uint64_t> sizeBefore(std::string_view reply, std::string_view marker) {
    // In "150 Opening a.txt (1234 bytes)" the marker is found first, then the nearest bracket
    // before it, and "1234 " between them gives 1234. Only a missing marker gives nullopt; a
    // missing bracket or unreadable digits give 0, which the caller takes as an announced size of
    // zero.
    const size_t at = reply.rfind(marker);
    if (at == reply.npos) return std::nullopt;
    const size_t open = reply.rfind('(', at);
    if (open == reply.npos) return uint64_t{0};
    return parseUnsigned(leadingDigits(trimmedLeft(reply.substr(open + 1, at - open - 1)))).value_or(0);
}

// Servers send 425 for other failures to open the data connection too, so the wording must match
// as well. A match is what lets the callers try again.
bool isAddressInUse(const FtpReply& reply) {
    return reply.text.starts_with("425") && containsSubstringNoCase(reply.text, "Address already in use");
}

}  // namespace

// Looks for the size in the reply first, then in ProgressMonSize64, then in prefetchedSize. An
// expected value can come back together with ignoreSize: it then still serves progress and the
// buffer reservation, but receiveDownload doesn't hold the transfer to it.
void _vnFtp2::parseIntermediateRetrReply(std::string_view reply, bool restarted, int64_t restPosition,
                                         bool useMonitorSize, SocketParams& params, LogBase& log, bool& knownEmpty,
                                         std::optional<uint64_t>& expected, bool& ignoreSize) {
    LogContextExitor context(log, "parseIntermediateRetrReply", log.verbose());
    if (log.verbose()) log.LogData("RETR_reply", reply);
    knownEmpty = false;
    expected.reset();
    // With MODE Z the data travels compressed, while receiveDownload counts what comes out of the
    // inflater, so an announced number is no sound basis for an exact comparison.
    ignoreSize = ignoreByteCount_ || modeZ_;
    if (const size_t at = indexOfNoCase(reply, "Opening data connection for");
        at != reply.npos && containsChar(reply, ';')) {
        // The phrase searched for is 27 characters long, so this takes the word right after it. In
        // "Opening data connection for A.TXT;1 (10 bytes)" that word is "A.TXT;1", and its
        // semicolon turns the size check off. A semicolon elsewhere in the reply doesn't.
        const std::string_view word = firstWord(trimmedLeft(reply.substr(at + 27), " \t\r\n"));
        if (containsChar(word, ';')) ignoreSize = true;
    }
    if (containsSubstring(reply, "_ bytes") || containsSubstring(reply, "( 0 : ")) {
        ignoreSize = true;
    } else if (containsSubstringNoCase(greeting, "One Communications FTP Server") ||
               containsSubstringNoCase(greeting, "EdiBasic FTP Server") ||
               containsSubstringNoCase(greeting, "Oracle Internet") ||
               containsSubstringNoCase(greeting, " EC/FTP server") ||
               containsSubstringNoCase(systValue, "UNIX TCPware")) {
        if (log.verbose()) log.LogInfo("Ignoring size information from this particular server.");
        ignoreSize = true;
    }
    const bool ignoredEarly = ignoreSize;
    std::optional<uint64_t> found;
    // When the size is already to be ignored, the reply isn't parsed at all and found stays empty,
    // so the fallbacks further down can still supply a number for progress.
    if (!ignoreSize) {
        if (containsSubstring(reply, "Bytes)")) {
            found = sizeBefore(reply, "Bytes)");
        } else if (containsSubstring(reply, "bytes)")) {
            found = sizeBefore(reply, "bytes)");
        } else if (const size_t kbytes = reply.find("kbytes to"); kbytes != reply.npos) {
            // Steps back over the blanks and then over the word before them: "Sending 12.5 kbytes
            // to" yields "12.5" and so 12500 bytes. A figure in kbytes is rounded, which is why it
            // also sets ignoreSize and can't fail a good download.
            size_t end = kbytes;
            while (end > 0 && reply[end - 1] == ' ') --end;
            size_t begin = end;
            while (begin > 0 && reply[begin - 1] != ' ') --begin;
            found = static_cast<uint64_t>(doubleValue(reply.substr(begin, end - begin)) * 1000);
            ignoreSize = true;
        } else if (reply.ends_with(')')) {
            const std::string_view after = reply.substr(reply.rfind('(') + 1);
            if (!containsAnyOf(after, ".,")) found = parseUnsigned(leadingDigits(after)).value_or(0);
        }
    }
    // The number is kept as the expected size here, but only as an estimate: a transfer that ends
    // with another count is still accepted.
    if (!ignoredEarly && (listingFormat_ == kListingOpenVms || containsSubstring(reply, "IMAGE retrieve of"))) {
        ignoreSize = true;
    }
    // Resetting found doesn't end the search; it hands over to the fallbacks below, as if the
    // reply had named no size. The first test drops any number, the other two drop only a zero.
    if (found && (containsSubstring(systValue, "UNIX Cway") ||
                  (*found == 0 && settings.ProgressMonSize64 != 0 && containsSubstring(systValue, "UNKNOWN")))) {
        if (log.verbose()) log.LogInfo("Ignoring \"0 bytes\" in intermediate reply.");
        found.reset();
    } else if (found && *found == 0 && containsSubstring(greeting, "IDC FTP Gateway")) {
        found.reset();
    }
    // The two fallbacks mark "unknown" differently: ProgressMonSize64 counts only above zero,
    // while prefetchedSize uses a negative value, so a prefetched 0 is a real size and leads to
    // knownEmpty.
    if (!found) {
        if (useMonitorSize && settings.ProgressMonSize64 > 0) {
            found = static_cast<uint64_t>(settings.ProgressMonSize64);
            if (log.verbose()) log.LogDataLong("expectedSize64_5", settings.ProgressMonSize64);
        } else if (prefetchedSize >= 0) {
            found = static_cast<uint64_t>(prefetchedSize);
            if (log.verbose()) log.LogDataLong("expectedSize64_6", prefetchedSize);
        }
    }
    if (!found) {
        if (log.verbose()) {
            LogContextExitor hint(log, "NoPercentCompleteEventsPossible");
            log.LogInfo("The remote file size is not known.");
            log.LogInfo("If percent progress monitoring events are needed,");
            log.LogInfo("set the AutoGetSizeForProgress property = true");
            log.LogInfo("or explicitly set the ProgressMonSize property");
        }
        return;
    }
    // An empty file returns before the REST arithmetic and before the progress reset, so there is
    // no total of zero to work out percentages from.
    knownEmpty = *found == 0;
    if (knownEmpty) {
        if (log.verbose()) log.LogInfo("This file is known to be 0 bytes in length.");
        expected = 0;
        return;
    }
    // After REST most servers announce the whole size; ProFTPD announces what is left.
    uint64_t count = *found;
    // With 1000 announced and a restart at 400, 600 bytes are expected. A restart position past
    // the announced size gives 0, because the unsigned subtraction would otherwise wrap to a huge
    // count.
    if (restarted && restPosition > 0 && !remainingCount_) {
        count = static_cast<uint64_t>(restPosition) > count ? 0 : count - static_cast<uint64_t>(restPosition);
        if (log.verbose()) log.LogDataLong("adjustedExpectedNumDownloadBytes", static_cast<int64_t>(count));
    }
    expected = count;
    if (useMonitorSize) {
        // Progress is measured against the announced size and not against the adjusted count: for
        // a whole size of 1000 resumed at 400, the 400 bytes already held are booked at once and
        // the display starts at 40 percent.
        params.progress.progressReset(static_cast<int64_t>(*found), log);
        if (restarted && restPosition > 0) params.progress.consumeProgress(static_cast<uint64_t>(restPosition), log);
    }
}

// Sends the NOOP without waiting for its answer, since the control connection still owes the final
// reply of the transfer. noopsSent_ records the debt, and downloadToOutput2 collects that many
// replies through readNoopReplies after the final one.
bool _vnFtp2::sendKeepAliveNoop(SocketParams& params, LogBase& log) {
    if (!control_) return false;
    DataBuffer line;
    line.append("NOOP\r\n");
    if (!control_->sendBytes(line, static_cast<uint32_t>(settings.IdleTimeoutMs), params, log)) return false;
    appendSessionLog("NOOP\r\n");
    ++noopsSent_;
    lastNoopTick_ = tickCountMs();
    return true;
}

// Fails in two ways that the caller tells apart. A broken, timed-out or aborted transfer, or a
// failed output, sets receiveFailed; a transfer that ended in order but with the wrong number of
// bytes returns false with receiveFailed still false.
bool _vnFtp2::receiveDownload(DataChannel& channel, _vnOutput& output, std::optional<uint64_t> expected,
                              bool ignoreSize, bool quiet, SocketParams& params, LogBase& log, bool& receiveFailed) {
    LogContextExitor context(log, "receiveDataToOutput", !quiet || log.verbose());
    receiveFailed = false;
    // The output may hold bytes from before this call, so the size checks work with the difference
    // and not with its total.
    const uint64_t before = output.totalWritten();
    const uint32_t timeoutMs = static_cast<uint32_t>(settings.readTimeoutMs);
    downloadCounters.byteCount = 0;
    const StreamingOptions options{
        .chunkSize = kDataBlockSize, .timeoutMs = timeoutMs, .expectedTotal = expected.value_or(0)};
    // The data connection gets its own flags, so that a timeout or close there isn't mistaken for
    // one on the control connection. Progress is shared, and an abort is carried over to params by
    // hand further down.
    SocketParams receive(params.progress);
    LogNull muted(log);
    bool received = false;
    // Here the counters and progress sit behind the inflater, at the output, so they follow the
    // unpacked bytes. The other two branches hand the counters to receiveToOutput instead.
    if (modeZ_) {
        Socket2Source source(*channel.data, timeoutMs, receive);
        MeteredOutput metered(output, downloadCounters, expected.value_or(0), nullptr, params.progress, log);
        received = VantrelDeflate::inflateFromSource(DeflateFormat::Zlib, source, metered, log);
        if (!received) log.LogError("The compressed (MODE Z) data stream is broken.");
    } else if (settings.LargeFileMeasures) {
        lastNoopTick_ = tickCountMs();
        for (;;) {
            received =
                receiveToOutput(*channel.data, output, kLargeFileSlice, options, downloadCounters, receive, muted);
            // No size is tested in this loop: apart from errors, the transfer ends when the server
            // closes the data connection, which is how FTP stream mode marks the end of a file.
            if (!received || receive.connectionClosed || !channel.data->isSock2Connected(muted)) break;
            const uint64_t now = tickCountMs();
            // The first comparison protects the unsigned subtraction: if the clock read lower than
            // the last tick, the difference would wrap and a NOOP would go out at once. A NOOP
            // that can't be sent counts as a failed transfer.
            if (now > lastNoopTick_ && now - lastNoopTick_ >= kNoopIntervalMs && !sendKeepAliveNoop(params, log)) {
                received = false;
                break;
            }
        }
    } else {
        // With a size that can be trusted, one byte more than announced is enough to know the data is wrong: a
        // server that never stops sending must not fill the disk or the memory.
        const bool bounded = expected && !ignoreSize && binaryWanted;
        // For 1000 expected bytes the limit is 1001, and reaching it trips the "more than
        // announced" check below. A resumed file with nothing left gets a limit of 1, which keeps
        // it apart from the 0 used for an unbounded transfer.
        received = receiveToOutput(*channel.data, output, bounded ? *expected + 1 : 0, options, downloadCounters,
                                   receive, muted);
    }
    const uint64_t count = output.totalWritten() - before;
    if (!quiet || log.verbose()) log.LogDataLong("totalNumBytesReceived", static_cast<int64_t>(count));
    if (receive.timedOut) {
        log.LogError("Timeout while receiving data to output.");
        log.LogDataLong("readTimeoutMs", timeoutMs);
    }
    if (receive.fatalError) log.LogError("Data read fatal error.");
    // The application is asked once more here, so an abort that arrives as the last block comes in
    // still counts. downloadToOutput2 reads params.aborted to shorten its wait for the final
    // reply.
    if (receive.aborted || params.progress.abortCheck(log)) {
        log.LogError("Data read aborted by application");
        params.aborted = true;
    }
    if (output.failed()) log.LogError("Failed to send received data to output.");
    if (!received || receive.timedOut || receive.fatalError || receive.aborted || output.failed()) {
        receiveFailed = true;
        partialTransfer = true;
        return false;
    }
    // Counts are compared only in binary mode, because line-ending conversion changes the number
    // of bytes. With 1000 expected, 900 fail here and 1001 fail in the next check.
    if (!ignoreSize && binaryWanted && expected && count < *expected) {
        log.LogError(quiet ? "Partial transfer received." : "Downloaded byte count less than expected byte count.");
        log.LogDataLong("numBytesDownloaded", static_cast<int64_t>(count));
        log.LogDataLong("expectedNumBytesToDownload", static_cast<int64_t>(*expected));
        if (quiet) partialTransfer = true;
        return false;
    }
    if (!ignoreSize && binaryWanted && expected && count > *expected) {
        log.LogError("The server sent more bytes than it announced.");
        log.LogDataLong("numBytesDownloaded", static_cast<int64_t>(count));
        log.LogDataLong("expectedNumBytesToDownload", static_cast<int64_t>(*expected));
        return false;
    }
    return true;
}

// Lends waitMs to the shared idle timeout for these reads and restores it at the single exit; an
// early return added in between would leave the setting changed. Reading stops at the first reply
// that is missing or outside 200 to 299.
bool _vnFtp2::readNoopReplies(uint32_t count, uint32_t waitMs, SocketParams& params, LogBase& log) {
    const int saved = settings.IdleTimeoutMs;
    settings.IdleTimeoutMs = static_cast<int>(waitMs);
    bool all = true;
    for (uint32_t index = 0; index < count && all; ++index) {
        LogContextExitor context(log, "largeFileMeasuresNoopResponse");
        FtpReply reply;
        // A failure that such a reply reports would otherwise pass unseen.
        all = readCommandResponse(true, reply, params, log) && reply.inRange(200, 299);
    }
    settings.IdleTimeoutMs = saved;
    return all;
}

bool _vnFtp2::readFinalReply(DataChannel& channel, uint32_t waitMs, bool quiet, SocketParams& params, LogBase& log) {
    // The final reply may already have been read while the preliminary one was awaited. Reading
    // again would wait for a reply that isn't due, or swallow the answer to a NOOP.
    if (channel.gotFinal) return true;
    const int saved = settings.IdleTimeoutMs;
    settings.IdleTimeoutMs = static_cast<int>(waitMs);
    params.initFlags();
    const bool read = readCommandResponse(quiet, channel.final, params, log);
    settings.IdleTimeoutMs = saved;
    channel.gotFinal = read;
    return read;
}

// Makes one attempt and never repeats it; retry only tells the caller that a 425 for an address in
// use makes another one worthwhile. The restart flags are used up here, so a caller that tries
// again must set them again first.
bool _vnFtp2::downloadToOutput2(std::string_view remotePath, _clsTls& tls, bool quiet, bool useMonitorSize,
                                _vnOutput& output, DataBuffer* memoryTarget, bool& skipFile, bool& retry,
                                SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "downloadToOutput2", !quiet || log.verbose());
    lastRetrStatus = 0;
    lastRetrReply.clear();
    partialTransfer = false;
    skipFile = retry = false;
    if (!ensureCorrectMode(params, log)) return false;
    if (!quiet) {
        log.LogDataBool("modeZ", modeZ_);
        log.LogDataBool("binaryMode", binaryWanted);
        if (!binaryWanted) log.LogDataLong("crlfMode", settings.CrlfMode);
    }
    // Text mode writes through the converter, which must outlive the transfer because sink refers
    // to it. A CrlfMode outside 1 to 3 leaves line endings as they come.
    std::optional<OutputPipeCrlf> converter;
    if (!binaryWanted && settings.CrlfMode >= 1 && settings.CrlfMode <= 3) {
        converter.emplace(output, static_cast<OutputPipeCrlf::Mode>(settings.CrlfMode));
    }
    _vnOutput& sink = converter ? static_cast<_vnOutput&>(*converter) : output;

    bool protect = false;
    if (!pbszProtP(quiet, protect, params, log)) return false;
    DataChannel channel;
    // The data connection is arranged before REST and RETR, because REST has to come directly
    // before the transfer command it applies to.
    if (!setupDataConnection(channel, tls, quiet, skipFile, params, log)) {
        log.LogError("Failed to setup data connection for download.");
        if (!params.aborted) (void)readRepliesAfterFailedDataConn(quiet, params, log);
        return false;
    }
    bool restarted = false;
    int64_t restPosition = 0;
    // RestartNext wins when both kinds of start position are set. Both flags are cleared before
    // REST is sent, so a failure here can't make a later, unrelated download start in the middle.
    if (settings.RestartNext || nextDownloadStartSet) {
        restPosition = settings.RestartNext ? restartPosition : nextDownloadStart;
        settings.RestartNext = nextDownloadStartSet = false;
        log.LogDataLong("RestartPosition", restPosition);
        if (!restart(std::to_string(restPosition), params, log)) {
            closeDataQuickly(channel, log);
            return false;
        }
        restarted = true;
    }
    // Trailing line ends would cut the command line short. A path made of nothing else becomes
    // empty and is refused before RETR goes out.
    const std::string_view path = trimmedRight(remotePath, "\r\n");
    if (path.empty()) {
        closeDataQuickly(channel, log);
        return log.fail("Filename name is empty or NULL");
    }
    if (!sendCommand("RETR", path, quiet, params, log)) {
        closeDataQuickly(channel, log);
        return false;
    }
    nextDownloadStartSet = false;
    if (!completeDataConnection(channel, tls, quiet, params, log)) {
        if (channel.gotFinal && isAddressInUse(channel.final)) retry = true;
        lastRetrStatus = channel.gotFinal ? channel.final.status : channel.preliminary.status;
        lastRetrReply = channel.gotFinal ? channel.final.text : channel.preliminary.text;
        return log.fail("Failed to complete data connection.");
    }
    if (!readTransferReply(channel, quiet, params, log)) {
        closeDataQuickly(channel, log);
        return log.fail("Failed to read RETR intermediate reply");
    }
    // Some servers answer with a final reply straight away and skip the preliminary one; that
    // final reply is then judged in its place.
    const FtpReply& working = channel.gotFinal && !channel.gotPreliminary ? channel.final : channel.preliminary;
    lastRetrStatus = working.status;
    lastRetrReply = working.text;
    if (working.status >= 300) {
        retry = isAddressInUse(working);
        closeDataQuickly(channel, log);
        log.LogError("Failed due to status code.");
        log.LogDataLong("statusCode", working.status);
        log.LogData("statusReply", working.text);
        return false;
    }
    bool knownEmpty = false;
    bool ignoreSize = false;
    std::optional<uint64_t> expected;
    parseIntermediateRetrReply(working.text, restarted, restPosition, useMonitorSize, params, log, knownEmpty, expected,
                               ignoreSize);
    // The announced size only sizes the buffer, within a cap: the data decides how much arrives.
    if (expected && memoryTarget)
        memoryTarget->reserve(memoryTarget->size() + std::min(*expected + 128, kMostReserved));
    // TLS starts on the data connection only after the server has accepted RETR, and has to be up
    // before receiveDownload reads the first byte.
    if (protect && !convertDataConnToSsl(*channel.data, tls, quiet, false, params, log)) {
        closeDataQuickly(channel, log);
        return false;
    }
    // An accepted (active-mode) connection has no throttle of its own yet.
    if (const int limit = tls.get_BandwidthThrottleDown()) {
        if (log.verbose()) log.LogDataLong("bandwidthThrottleDown", limit);
        channel.data->getUnderlyingSocket().downloadThrottle.setLimit(limit);
    }
    // The data connection is read to its end even when the reply announced nothing: the announcement can be wrong.
    bool receiveFailed = false;
    // A known-empty file is passed on without a size. Passing 0 would limit the read to one byte
    // and fail the download if the server sent data after all.
    const bool received = receiveDownload(channel, sink, knownEmpty ? std::optional<uint64_t>() : expected, ignoreSize,
                                          quiet, params, log, receiveFailed);
    // Closing comes before the wait for the final reply: after an abort or a reached limit, the
    // server may still be sending and would not answer until it notices the close.
    closeDataQuickly(channel, log);
    uint32_t waitMs = static_cast<uint32_t>(settings.IdleTimeoutMs);
    if (params.aborted) {
        // After an abort the wait is at most three seconds. Zero needs its own case, since the
        // smaller of 0 and 3000 would be 0 and the cap would be lost.
        waitMs = waitMs == 0 ? 3000 : std::min<uint32_t>(waitMs, 3000);
        log.LogInfo(
            "Note: The final response from the FTP server may indicate success, but this download was "
            "aborted and likely did not actually receive the entire file.");
    }
    // The final reply is read even when the data failed to arrive, because left unread it would be
    // taken as the answer to the next command.
    if (!readFinalReply(channel, waitMs, quiet, params, log)) return log.fail("No final status reply.");
    const uint32_t noops = std::exchange(noopsSent_, 0);
    if (noops > 0 && !readNoopReplies(noops, waitMs, params, log))
        return log.fail("Filed to get large file measure NOOP reply.");
    if (!channel.final.inRange(200, 299)) {
        log.LogError("Reply status code indicates an error.");
        log.LogData("ftpServerGreeting", greeting);
        return false;
    }
    if (params.aborted) return log.fail("Returning false because application aborted the download.");
    if (receiveFailed) return log.fail("The download did not arrive whole.");
    // A success code from the server doesn't settle it: a wrong byte count found by
    // receiveDownload still makes the download fail here.
    return received;
}

bool _vnFtp2::downloadToOutput(std::string_view remotePath, _clsTls& tls, bool useMonitorSize, _vnOutput& output,
                               int64_t restartAt, DataBuffer* memoryTarget, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "downloadToOutput");
    if (controlLost(log)) return false;
    lastRetrStatus = 0;
    lastRetrReply.clear();
    if (settings.RestartNext) {
        // A resume from 0 is an ordinary download, so the flag is dropped and no REST is sent on
        // its account.
        if (restartAt != 0) {
            restartPosition = restartAt;
        } else {
            settings.RestartNext = false;
            restartPosition = 0;
        }
    }
    // REST holds for the next transfer command only, so a retry sends it again.
    const bool restartNext = settings.RestartNext;
    const bool nextStart = nextDownloadStartSet;
    bool skipFile = false;
    bool retry = false;
    if (downloadToOutput2(remotePath, tls, false, useMonitorSize, output, memoryTarget, skipFile, retry, params, log)) {
        return true;
    }
    // Once anything has been written, a second attempt would put the start of the file after the
    // bytes already there, so only an output that is still empty is retried.
    if (!retry || output.totalWritten() != 0) return false;
    sleepWithAbortCheck(50, params.progress, log);
    log.LogInfo("Retrying one time because problem may be temporary.");
    settings.RestartNext = restartNext;
    nextDownloadStartSet = nextStart;
    return downloadToOutput2(remotePath, tls, false, useMonitorSize, output, memoryTarget, skipFile, retry, params,
                             log);
}

bool _vnFtp2::downloadToFile(std::string_view remotePath, _clsTls& tls, bool quiet, bool createDirs,
                             bool useMonitorSize, std::string_view localPath, int64_t& bytesWritten, bool& skipFile,
                             bool deleteOnFailure, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "downloadToFile", !quiet || log.verbose());
    bytesWritten = 0;
    skipFile = false;
    lastRetrStatus = 0;
    lastRetrReply.clear();
    if (controlLost(log)) return false;
    if (!quiet || log.verbose()) log.LogData("localFilePath", localPath);
    const bool exists = FileSys::fileExists(localPath);
    // Without a local file there is nothing to resume, so a pending RestartNext is dropped and the
    // whole file is fetched.
    if (!exists) {
        settings.RestartNext = false;
        restartPosition = 0;
    } else if (settings.RestartNext) {
        log.LogInfo("Resuming transfer to local file");
        // A local file of 500 bytes leads to REST 500, and the new data is appended from there. If
        // the size can't be read, the download falls back to fetching the whole file.
        const std::optional<uint64_t> size = FileSys::getFileSize64(localPath, log);
        if (!size) {
            log.LogError("Failed to get files size for restart position.");
            settings.RestartNext = false;
            restartPosition = 0;
        } else {
            restartPosition = static_cast<int64_t>(*size);
            log.LogDataLong("RestartSize32", static_cast<uint32_t>(*size));
        }
    } else {
        log.LogInfo("Replacing existing local file");
    }
    if (createDirs && !DirAutoCreate::ensureFile(localPath, log)) return false;

    // A resumed file is written in place, after what it holds; any other is written aside and replaces the existing
    // file only once it has arrived whole, so a failed or refused download loses nothing.
    const bool append = settings.RestartNext;
    // Exactly one of these two is filled, and file points into it. Both must therefore live until
    // the function ends, and neither may be reset while file is in use.
    std::optional<OutputFile> inPlace;
    std::optional<ReplacementFile> replacement;
    OutputFile* file = nullptr;
    if (append) {
        log.LogInfo("Opening local file for append...");
        inPlace.emplace();
        if (!inPlace->openForAppend(localPath, log)) return false;
        file = &*inPlace;
    } else {
        replacement.emplace();
        if (!replacement->open(localPath, log)) {
            if (quiet && replacement->openError().isDenied()) skipFile = true;
            return false;
        }
        file = &*replacement;
    }
    const bool restartNext = settings.RestartNext;
    const bool nextStart = nextDownloadStartSet;
    bool success = false;
    for (int attempt = 0;; ++attempt) {
        bool retry = false;
        const uint64_t started = tickCountMs();
        success =
            downloadToOutput2(remotePath, tls, quiet, useMonitorSize, *file, nullptr, skipFile, retry, params, log);
        if (!quiet || log.verbose()) log.LogDataLong("downloadToOutput", static_cast<int64_t>(tickCountMs() - started));
        if (success || !retry || file->totalWritten() != 0 || attempt >= kMostAddressInUseRetries) break;
        bool aborted = false;
        // Waits about five seconds, in 100 steps of 50 ms so that an abort is noticed quickly, and
        // gives the address still in use time to come free.
        for (int wait = 0; wait < 100 && !aborted; ++wait) aborted = sleepWithAbortCheck(50, params.progress, log);
        if (aborted) break;
        log.LogInfo("Retrying because problem may be temporary.");
        // The attempt that just failed cleared these flags, though not the positions that go with
        // them. Without them the retry would fetch from byte 0 into a file opened for append.
        settings.RestartNext = restartNext;
        nextDownloadStartSet = nextStart;
    }
    bytesWritten = static_cast<int64_t>(file->totalWritten());
    if (!hasMdtm && (!quiet || log.verbose())) {
        log.LogInfo("MDTM is not supported by this FTP server.");
        log.LogInfo("Cannot maintain the last-modified date/time automatically.");
    }
    if (success && !quiet && hasMdtm && !containsSubstringNoCase(log.uncommonOptions(), "NO_SET_LOCAL_FILE_TIME") &&
        !containsSubstringNoCase(log.uncommonOptions(), "NoPreserveFileTime")) {
        VantrelSysTime utc;
        // MDTM goes over the control connection, so it has to wait until the transfer's own
        // replies have been read. The time is set before the file is committed or closed, and a
        // failure here doesn't undo a successful download.
        if (getMdtm(remotePath, utc, params, log)) {
            if (!file->setFileTime(utc.toFileTime().seconds, log)) log.LogError("Unable to set file date/time");
        }
    }
    if (replacement) {
        // A failed download never costs an existing file. Where there was none, what arrived stays, so that
        // RestartNext can resume it; a tree download leaves nothing.
        if (success) return replacement->commit(log);
        if (!exists && bytesWritten > 0 && !deleteOnFailure) {
            (void)replacement->commit(log);
        } else {
            replacement->discard();
        }
        return false;
    }
    const bool closed = inPlace->closeOutputFile(log);
    // The file is closed first, so that its size on disk is settled. A failed resume that leaves
    // an empty file removes it; if the size can't be read, the 1 stands for "not empty" and that
    // test doesn't delete it.
    if (!success && (deleteOnFailure || FileSys::getFileSize64(localPath, log).value_or(1) == 0)) {
        FileSys::deleteFile(localPath, log);
    }
    // A failed close counts as a failed download, because the last buffered data may not have
    // reached the disk.
    return success && closed;
}

}  // namespace vantrel
