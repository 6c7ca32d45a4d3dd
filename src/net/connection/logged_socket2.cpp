#include "net/connection/logged_socket2.h"

#include <algorithm>

#include "core/log_base.h"
#include "fs/io/file_source.h"
#include "fs/io/source_reading.h"
#include "net/connection/socket2_streams.h"
#include "net/tls/cls_tls.h"
#include "net/tls/fail_reason.h"

namespace vantrel {
namespace {

constexpr uint32_t kPlainCloseWaitMs = 5;
constexpr size_t kTextReceiveSize = 2048;
constexpr size_t kByteReceiveSize = 65536;

}  // namespace

void LoggedSocket2::mark(Direction direction) {
    constexpr std::string_view kMarkers[] = {"", "\r\n---- Sending ----\r\n", "\r\n---- Received ----\r\n",
                                             "\r\n---- Not Connected ----\r\n"};
    if (keepLog && direction != lastDirection_) transcript.append(kMarkers[static_cast<size_t>(direction)]);
    lastDirection_ = direction;
}

void LoggedSocket2::record(Direction direction, ByteView bytes) {
    if (bytes.empty()) return;
    mark(direction);
    if (keepLog) transcript.append(bytes);
}

void LoggedSocket2::noteLoss() {
    releaseSocket();
    mark(Direction::notConnected);
}

bool LoggedSocket2::socketConnect(std::string_view host, int port, bool tls, _clsTcp& settings, uint32_t maxWaitMs,
                                  SocketParams& params, LogBase& log) {
    const auto attempt = [&] {
        connection_ = makeRef<Socket2>();
        if (!connection_->socket2Connect(host, port, tls, settings, maxWaitMs, params, log)) releaseSocket();
        return !isNotConnected();
    };
    if (attempt()) return true;
    switch (TlsFailReason{params.connectFailReason}) {
        case TlsFailReason::ExternalKeyFailed:  // some tokens and cards can sign only the older digest
            return dynamic_cast<_clsTls&>(settings).retryWithVersion(SslProtocol::Tls11, attempt);
        case TlsFailReason::NoSecondServerHello:
            return dynamic_cast<_clsTls&>(settings).fallBackToVersion(SslProtocol::Tls12, attempt);
        default: return false;
    }
}

void LoggedSocket2::closeSocket(CloseOptions options, ProgressMonitor& progress, LogBase& log) {
    if (!connection_) return;
    if (!connection_->isTls()) options.maxWaitMs = kPlainCloseWaitMs;
    connection_->sockClose(options, progress, log);
    releaseSocket();
}

bool LoggedSocket2::pollWritable(SocketParams& params, LogBase& log) const {
    return isConnected(log) && connection_->getUnderlyingSocket().waitWriteable(kNoWaitMs, params, log);
}

bool LoggedSocket2::Output::_writeBytes(ByteView bytes, LogBase& log) {
    if (!socket_.connection_) return bytes.empty();
    socket_.record(Direction::sending, bytes);
    return Socket2Output(*socket_.connection_, params_).writeBytes(bytes, log);
}

bool LoggedSocket2::finishSend(bool success, ByteView bytes, LogBase& log) {
    if (success) {
        record(Direction::sending, bytes);
    } else if (!isConnected(log)) {
        noteLoss();
    }
    return success;
}

bool LoggedSocket2::sendBytesLogged(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    if (bytes.empty()) return true;
    return connection_ && finishSend(connection_->sendBytes(bytes, timeoutMs, params, log), bytes, log);
}

bool LoggedSocket2::sendBytesChunkedLogged(ByteView bytes, uint32_t timeoutMs, const _clsTcp& settings,
                                           SocketParams& params, LogBase& log) {
    if (bytes.empty()) return true;
    if (!connection_) return false;
    connection_->getUnderlyingSocket().uploadThrottle.setLimit(settings.get_BandwidthThrottleUp());
    return finishSend(connection_->sendBytesPartialLogged(bytes, timeoutMs, params, log), bytes, log);
}

bool LoggedSocket2::sendFile(std::string_view path, uint64_t offset, uint64_t count, const _clsTcp& settings,
                             SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "sendFile");
    log.LogData("filePath", path);
    if (!connection_) return log.fail("no socket connection.");
    connection_->getUnderlyingSocket().uploadThrottle.setLimit(settings.get_BandwidthThrottleUp());
    _vnFileDataSource file;
    if (!file.openDataSourceFile(path, log) || (offset != 0 && !file.seekAbsolute(offset, log))) return false;
    Socket2Output wire(*connection_, params);
    return count == 0 ? file.copyToOutput(wire, log) : copyNToOutput(file, wire, count, log);
}

DataBufferView& LoggedSocket2::getReadAheadBuffer() {
    if (connection_) return connection_->getReadAheadBuffer();
    noReadAhead_.clear();
    return noReadAhead_;
}

ReadUntilMatchSrc::Received LoggedSocket2::rumReceiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs,
                                                           _vnIoParams& io, LogBase& log) {
    if (!connection_) return Received::failure;
    auto& params = dynamic_cast<SocketParams&>(io);
    const size_t sizeBefore = out.size();
    const bool reportTimeouts = std::exchange(params.reportTimeouts, false);
    const Received received = connection_->rumReceiveBytes(out, maxBytes, timeoutMs, params, log);
    params.reportTimeouts = reportTimeouts;
    record(Direction::received, out.view().subspan(sizeBefore));
    return received;
}

bool LoggedSocket2::receiveUntilMatchLogged(ByteView match, ByteView otherMatch, DataBuffer& out, uint32_t timeoutMs,
                                            SocketParams& params, LogBase& log) {
    out.clear();
    if (match.empty() || !connection_) return false;
    mark(Direction::received);
    params.initFlags();
    const Matched matched = rumReceiveUntilMatchDb(match, otherMatch, out, {kByteReceiveSize, timeoutMs}, params, log);
    if (params.connectionClosed) mark(Direction::notConnected);
    return matched == Matched::yes;
}

bool LoggedSocket2::receiveUntilMatchSbLogged(std::string_view match, std::string& out, uint32_t timeoutMs,
                                              SocketParams& params, LogBase& log) {
    out.clear();
    if (!connection_) return false;
    mark(Direction::received);
    params.initFlags();
    const Matched matched = rumReceiveUntilMatchSb(match, out, {kTextReceiveSize, timeoutMs}, params, log);
    if (params.connectionClosed) mark(Direction::notConnected);
    return matched == Matched::yes;
}

/// Appends 1 to `wanted` bytes.
bool LoggedSocket2::receiveMore(DataBuffer& out, uint64_t wanted, uint32_t timeoutMs, SocketParams& params,
                                LogBase& log) {
    if (!connection_) return false;
    DataBufferView& readAhead = connection_->getReadAheadBuffer();
    if (readAhead.takeInto(out, wanted) > 0) return true;

    const size_t start = out.size();
    const size_t portion = std::min<uint64_t>(wanted, kStreamBlockSize);
    if (connection_->receiveAtLeast(out, start + 1, portion, timeoutMs, params, log)) {
        const ByteView arrived = out.view().subspan(start);
        record(Direction::received, arrived);
        if (arrived.size() > wanted) {
            readAhead.append(arrived.subspan(wanted));
            out.truncate(start + wanted);
        }
        return true;
    }
    params.logSocketResults("readNToOutput", log);
    if (!isConnected(log)) {
        noteLoss();
    } else if (params.fatalError) {
        log.LogError("Received fatal socket error.  Closing the connection.");
        noteLoss();
    }
    return false;
}

bool LoggedSocket2::readNToOutput(uint64_t count, _vnOutput& out, bool stopAtClose, uint32_t timeoutMs,
                                  SocketParams& params, LogBase& log) {
    params.initFlags();
    if (count == 0) return true;
    if (!connection_) return false;
    mark(Direction::received);
    for (DataBuffer portion; count > 0; count -= portion.size()) {
        portion.clear();
        if (!receiveMore(portion, count, timeoutMs, params, log)) {
            // A TLS failure, such as a forged record, also ends the connection but sets neither flag.
            return stopAtClose && (params.connectionClosed || params.fatalError);
        }
        if (!out.writeBytes(portion, log)) return log.fail("Failed to send received bytes to the output.");
    }
    return true;
}

bool LoggedSocket2::readNToDb(size_t count, DataBuffer& out, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    params.initFlags();
    if (count > 0 && connection_) mark(Direction::received);
    for (const size_t start = out.size(); out.size() - start < count;) {
        if (!receiveMore(out, count - (out.size() - start), timeoutMs, params, log)) return false;
    }
    return true;
}

}  // namespace vantrel
