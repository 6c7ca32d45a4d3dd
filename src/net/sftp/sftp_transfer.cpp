/*
 * Moves file data over an SFTP link with several requests in flight at once. A download fills its
 * slots with reads, takes the replies in whatever order they come, holds data that lies ahead of
 * the write position, and refills the slots after each reply. An upload sends chunks as the source
 * yields them, takes status replies whenever the send-ahead limit is reached, and collects the
 * rest at the end. Both match replies to requests by id, and hand ids left unanswered by a failure
 * to the link, which outlives the transfer.
 */
#include "net/sftp/sftp_transfer.h"

#include <algorithm>
#include <map>

#include "core/byte_reader.h"
#include "core/data_buffer.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "crypto/keys/ssh_message.h"
#include "net/sftp/sftp_link.h"
#include "net/sftp/sftp_names.h"
#include "net/socket/socket_params.h"

namespace vantrel {

namespace {

// Replies that move nothing forward (empty data, OK for a read) before the server counts as stuck.
constexpr int kMaxFruitlessReplies = 16;

struct Request {
    uint64_t offset = 0;
    uint32_t size = 0;
};

// Runs one download. New ranges are asked for at nextRequest_, output has been written up to
// nextWrite_, and data between the two is either in flight in outstanding_ or held in early_.
class Downloader {
public:
    Downloader(SftpLink& link, const SftpDownloadPlan& plan, _vnOutput& output, SftpTransferResult& result,
               SocketParams& sp, LogBase& log)
        : link_(link),
          plan_(plan),
          output_(output),
          result_(result),
          sp_(sp),
          log_(log),
          nextRequest_(plan.offset),
          nextWrite_(plan.offset) {
        if (plan.length) end_ = plan.offset + *plan.length;
    }

    // Abandons whatever loop() left in flight, so that a later user of the link does not take
    // those late replies for faults. After a success nothing is left in flight.
    bool run() {
        const bool ok = loop();
        for (const auto& [id, unused] : outstanding_) link_.abandon(id);
        return ok;
    }

private:
    // With a known end the position decides; without one, reads are sent ahead blindly until the
    // server reports end of file.
    bool moreToRequest() const {
        if (stop_) return false;
        if (end_) return nextRequest_ < *end_;
        return !result_.endOfFile;
    }

    bool send(uint64_t offset, uint32_t size) {
        body_.clear();
        SshMessage::pack_binString(plan_.handle, body_);
        body_.appendUint64_be(offset);
        body_.appendUint32_be(size);
        uint32_t id = 0;
        if (!link_.sendPacket(true, fxp::kRead, body_.view(), id, result_.readEnd, sp_, log_))
            return log_.fail("Failed to send SSH_FXP_READ request.");
        // Recorded only once sent, so a failed send leaves no id that would wait for a reply.
        outstanding_[id] = Request{offset, size};
        return true;
    }

    // Tops up the slots. With a known end the last request is cut to fit: 70000 bytes from offset
    // 0 at 32768 each become requests of 32768, 32768 and 4464.
    bool fill() {
        while (outstanding_.size() < plan_.slots && moreToRequest()) {
            uint64_t size = plan_.requestSize;
            if (end_) size = std::min<uint64_t>(size, *end_ - nextRequest_);
            if (size == 0) break;
            if (!send(nextRequest_, static_cast<uint32_t>(size))) return false;
            nextRequest_ += size;
        }
        return true;
    }

    bool write(ByteView data) {
        if (!output_.writeBytes(data, log_)) return log_.fail("Failed to write downloaded data to the output.");
        nextWrite_ += data.size();
        result_.bytes += data.size();
        // The new data may have closed the hole before held blocks. The map is sorted by offset,
        // so only its first entry can be next; the loop runs on until the next hole.
        while (!early_.empty() && early_.begin()->first == nextWrite_) {
            const DataBuffer held = std::move(early_.begin()->second);
            early_.erase(early_.begin());
            if (!output_.writeBytes(held.view(), log_))
                return log_.fail("Failed to write downloaded data to the output.");
            nextWrite_ += held.size();
            result_.bytes += held.size();
        }
        return true;
    }

    /// The part of a request that a short reply left out.
    bool askAgain(const Request& request, uint32_t got) {
        // Empty replies are counted across all requests, and the one after the sixteenth gives up,
        // which keeps a server that answers without data from holding the loop forever. A short
        // reply with data resets the count.
        if (++fruitless_ > kMaxFruitlessReplies && got == 0) return log_.fail("The server sends no data for a read.");
        if (got != 0) fruitless_ = 0;
        // With no known end, the end-of-file flag means that the missing part does not exist, so
        // it is not asked for.
        if (result_.endOfFile && !end_) return true;
        // A request for 32768 bytes at 0 that got 20000 is followed by one for 12768 at 20000.
        return send(request.offset + got, request.size - got);
    }

    bool onData(const SftpReply& reply, const Request& request) {
        // Skips the packet's length, type and request id, 4 + 1 + 4 bytes, to reach the data
        // string.
        ByteReader in(reply.packet.subspan(9));
        const ByteView data = in.prefixed32();
        if (!in.ok()) return log_.fail("Failed to parse FXP message data length.");
        // A further byte after the data is the end-of-file flag of later protocol versions. It
        // must be read before askAgain(), which decides by it.
        if (!in.atEnd()) {
            const uint8_t eof = in.u8();
            if (!in.finished()) {
                log_.LogError("Inconsistent FX_DATA message");
                return false;
            }
            if (eof != 0) result_.endOfFile = true;
        }
        if (data.size() > request.size) {
            log_.LogError("The server sent more data than was asked for.");
            log_.LogDataLong("requested", request.size);
            log_.LogDataLong("received", data.size());
            return false;
        }
        // The remainder is requested under a new id before the data at hand is written, as the old
        // id is already used up.
        if (data.size() < request.size && !askAgain(request, static_cast<uint32_t>(data.size()))) return false;
        if (data.empty()) return true;
        if (request.offset == nextWrite_) return write(data);
        if (request.offset < nextWrite_) return log_.fail("Received data for a range already written.");
        early_[request.offset] = DataBuffer(data);
        return true;
    }

    // End of file is a normal outcome here, OK counts as an empty read, and any other code is kept
    // in the result and fails the download.
    bool onStatus(const SftpReply& reply, const Request& request) {
        const SftpStatus status = decodeStatus(reply);
        const uint32_t code = status.code;
        if (!status.hasCode) return log_.fail("Failed to parse FXP status code.");
        if (code == fx::kEof) {
            result_.endOfFile = true;
            // The file ends here, so nothing at or beyond this offset can come.
            end_ = std::min(end_.value_or(request.offset), request.offset);
            // Replies come in any order, so the end only moves down, but not below what is already
            // written. For a file of 50000 bytes, an end-of-file reply at 65536 sets 65536 and a
            // later one at 50000 lowers it.
            end_ = std::max(*end_, nextWrite_);
            return true;
        }
        if (code == fx::kOk) return askAgain(request, 0);
        logFxStatus(code, log_);
        result_.statusFailure = true;
        result_.statusCode = code;
        result_.statusMessage = status.complete ? std::string(asText(status.message)) : std::string();
        if (!result_.statusMessage.empty()) log_.LogData("FXP_status_message", result_.statusMessage);
        return log_.fail("The server failed a read of the file.");
    }

    // Ends well only when no request is in flight, no held data remains and the known end was
    // reached or the server said end of file.
    bool loop() {
        if (!fill()) return false;
        SftpReply reply;
        while (!outstanding_.empty()) {
            if (sp_.abortCheck(log_)) return log_.fail("Download aborted by the application.");
            if (!link_.readPacket(reply, result_.readEnd, sp_, log_))
                return log_.fail("Failed to read the reply to a read.");
            const auto found = outstanding_.find(reply.id);
            if (found == outstanding_.end()) {
                // A reply to a request that an earlier transfer gave up is passed over; any other
                // unknown id means that the link is out of step, so it is marked broken.
                if (link_.takeAbandoned(reply.id)) continue;
                link_.markBroken();
                log_.LogError("Received non-matching request ID");
                log_.LogDataLong("fxpRequestId", reply.id);
                return false;
            }
            const Request request = found->second;
            // Removed before the reply is handled, so that a failure does not abandon an id that
            // has had its answer.
            outstanding_.erase(found);
            bool ok;
            if (reply.type == fxp::kData)
                ok = onData(reply, request);
            else if (reply.type == fxp::kStatus)
                ok = onStatus(reply, request);
            else {
                log_.LogError("Unexpected FXP message.");
                log_.LogData("fxpMsgType", fxpMsgName(reply.type));
                ok = false;
            }
            if (!ok) return false;
            if (!fill()) return false;
        }
        if (!early_.empty()) {
            // Data beyond a hole that no request will fill: the file shrank while it was read.
            log_.LogError("The server's data has a gap.");
            return false;
        }
        if (end_ && nextWrite_ < *end_ && !result_.endOfFile) return log_.fail("The download ended early.");
        return true;
    }

    SftpLink& link_;
    const SftpDownloadPlan& plan_;
    _vnOutput& output_;
    SftpTransferResult& result_;
    SocketParams& sp_;
    LogBase& log_;
    // File position just past the range, not a length: offset 1000 with length 500 gives 1500.
    // Empty while the end is unknown.
    std::optional<uint64_t> end_;
    uint64_t nextRequest_;
    uint64_t nextWrite_;
    bool stop_ = false;
    int fruitless_ = 0;
    std::map<uint32_t, Request> outstanding_;
    // Data that arrived ahead of nextWrite_, by file offset.
    std::map<uint64_t, DataBuffer> early_;
    DataBuffer body_;
};

// Takes one reply, to any of the writes in flight, and drops its id whether or not the write
// succeeded.
bool readWriteStatus(SftpLink& link, std::map<uint32_t, uint32_t>& outstanding, SftpTransferResult& result,
                     SocketParams& sp, LogBase& log) {
    SftpReply reply;
    for (;;) {
        if (!link.readPacket(reply, result.readEnd, sp, log)) {
            log.LogError("Failed to read packet (write status response) in SFTP file upload");
            if (sp.fatalError)
                log.LogError("Try setting the SFtp.UploadChunkSize property to a small value such as 4096 or 2048.");
            return false;
        }
        if (outstanding.erase(reply.id) != 0) break;
        if (link.takeAbandoned(reply.id)) continue;
        link.markBroken();
        log.LogError("Received non-matching request ID");
        log.LogDataLong("fxpRequestId", reply.id);
        return false;
    }
    if (reply.type != fxp::kStatus) {
        log.LogError("Unexpected response.");
        log.LogData("fxpMsgType", fxpMsgName(reply.type));
        return false;
    }
    const SftpStatus status = decodeStatus(reply);
    if (status.code == fx::kOk) return true;
    result.statusFailure = true;
    result.statusCode = status.code;
    result.statusMessage = status.complete ? std::string(asText(status.message)) : std::string();
    log.LogData("request", "SSH_FXP_WRITE");
    logFxStatus(status.code, log);
    log.LogData("statusMessage", result.statusMessage);
    return false;
}

}  // namespace

bool sftpDownload(SftpLink& link, const SftpDownloadPlan& plan, _vnOutput& output, SftpTransferResult& result,
                  SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "sftpDownload", log.verbose());
    // An empty range succeeds without a request; an absent length is different and reads to end of
    // file.
    if (plan.length && *plan.length == 0) return true;
    Downloader downloader(link, plan, output, result, sp, log);
    return downloader.run();
}

bool sftpUpload(SftpLink& link, const SftpUploadPlan& plan, _vnDataSource& source, SftpTransferResult& result,
                SocketParams& sp, LogBase& log) {
    LogContextExitor context(log, "writeDataSource", log.verbose());
    const uint32_t chunkSize = std::max<uint32_t>(plan.chunkSize, 1);
    // At least one, since with zero the wait below would go on after the last reply and read for
    // one that is not due.
    const uint32_t sendAhead = std::max<uint32_t>(plan.sendAhead, 1);
    DataBuffer chunk(chunkSize);
    DataBuffer body;
    std::map<uint32_t, uint32_t> outstanding;
    uint64_t offset = plan.offset;
    bool ok = true;
    for (;;) {
        const std::optional<size_t> got = source.read(MutableByteView(chunk.data(), chunkSize), log);
        if (!got) {
            ok = log.fail("Failed to get next chunk from data source.");
            break;
        }
        if (sp.abortCheck(log)) {
            ok = log.fail("SFTP upload aborted by application (1)");
            break;
        }
        if (*got == 0) break;
        body.clear();
        SshMessage::pack_binString(plan.handle, body);
        body.appendUint64_be(offset);
        body.appendUint32_be(static_cast<uint32_t>(*got));
        body.append(ByteView(chunk.data(), *got));
        uint32_t id = 0;
        if (!link.sendPacket(true, fxp::kWrite, body.view(), id, result.readEnd, sp, log)) {
            ok = log.fail("Failed to send packet in SFTP file upload.");
            break;
        }
        outstanding[id] = static_cast<uint32_t>(*got);
        offset += *got;
        // Counts bytes sent, not yet confirmed, so after a failure it may exceed what the server
        // stored.
        result.bytes += *got;
        // Replies are taken as they are due, so that the server's window and queue stay open.
        while (ok && outstanding.size() >= sendAhead) ok = readWriteStatus(link, outstanding, result, sp, log);
        if (!ok) break;
    }
    while (ok && !outstanding.empty()) ok = readWriteStatus(link, outstanding, result, sp, log);
    for (const auto& [id, unused] : outstanding) link.abandon(id);
    return ok;
}

}  // namespace vantrel
