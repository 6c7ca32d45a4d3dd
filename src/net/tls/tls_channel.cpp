// Application data and closing.
#include "net/tls/tls_channel.h"

#include "net/socket/vantrel_socket.h"
#include "platform/clock.h"

namespace vantrel {

using namespace tls;

namespace {

/// How much is protected before each write.
constexpr size_t kSendBatchSize = 4 * kMaxPlaintextSize;
constexpr uint32_t kAfterCloseNotifyWaitMs = 50;

}  // namespace

bool SChannelVantrel::sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    RecordLayer& records = connection_.records;
    params.initFlags();
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ByteView batch = bytes.subspan(sent, std::min(bytes.size() - sent, kSendBatchSize));
        const std::lock_guard sending(records.sendLock());
        records.queue(ContentType::ApplicationData, batch);
        if (!records.flush({timeoutMs, params, log})) break;
        sent += batch.size();
    }
    params.bytesSent = sent;
    return sent == bytes.size();
}

bool SChannelVantrel::receiveBytes(DataBuffer& out, size_t, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "receiveApplicationData", log.verboseTls());
    const std::lock_guard receiving(receiveLock_);
    params.initFlags();
    if (takeHeldData(out)) return true;
    if (!connection_.records.closeNotifyReceived()) return receiveApplicationData(out, {timeoutMs, params, log});

    log.LogError("Already received close-notify.");
    answerCloseNotify(params.progress, log);
    transport_->close({.maxWaitMs = kAfterCloseNotifyWaitMs}, params.progress, log);
    params.tlsCloseNotifyReceived = params.connectionClosed = true;
    return false;
}

/// The peer waits for our close_notify to tell a clean close from a cut connection; it is sent once.
void SChannelVantrel::answerCloseNotify(ProgressMonitor& progress, LogBase& log) {
    RecordLayer& records = connection_.records;
    const std::unique_lock sending(records.sendLock(), std::try_to_lock);
    if (!sending || closeNotifySent_ || carrier().isInvalidSocket()) return;
    closeNotifySent_ = true;
    SocketParams ownParams(progress);
    LogNull quiet(log);
    records.sendWarning(Alert::CloseNotify, {kAfterCloseNotifyWaitMs, ownParams, quiet});
}

bool SChannelVantrel::takeHeldData(DataBuffer& out) {
    if (!hasHeldData_) return false;
    out.append(std::exchange(connection_.heldData, {}));
    hasHeldData_ = false;
    return true;
}

bool SChannelVantrel::receiveApplicationData(DataBuffer& out, const Call& call) {
    RecordLayer& records = connection_.records;
    LogBase& log = call.log;
    const uint64_t start = tickCountMs();
    while (!records.closeNotifyReceived()) {
        if (!dropSessionTickets(call)) return false;
        if (connection_.handshakeQueue.front()) {
            if (!answerHandshakeMessage(call)) return false;
            takeHeldData(out);
            return true;
        }
        const auto record = records.receive(call);
        if (!record) {
            if (call.isQuietTimeout() || records.fatalAlertReceived()) return false;
            log.LogError("Failed to receive more TLS application data.");
            call.params.logSocketResults("tlsApp", log);
            if (call.params.timedOut) log.LogElapsedMs("elapsedMs", start);
            return false;
        }
        if (record->type == ContentType::Handshake && !connection_.handshakeQueue.append(record->payload)) {
            log.LogError("A handshake message is longer than this side takes.");
            return records.sendFatalAlert(Alert::DecodeError, call);
        }
        if (record->type == ContentType::ChangeCipherSpec) {
            log.LogError("Received a ChangeCipherSpec after the handshake.");
            return records.sendFatalAlert(Alert::UnexpectedMessage, call);
        }
        if (record->type == ContentType::ApplicationData && !record->payload.empty()) {
            out.append(record->payload);
            return true;
        }
    }
    if (log.verbose()) log.LogInfo("Received close-notify.");
    return true;
}

bool SChannelVantrel::dropSessionTickets(const Call& call) {
    HandshakeQueue& queue = connection_.handshakeQueue;
    while (queue.front() && queue.front()->type == HandshakeType::NewSessionTicket) {
        if (!processNewSessionTicket(queue.pop().body(), call.log))
            return connection_.records.sendFatalAlert(Alert::DecodeError, call);
    }
    return true;
}

/// The only such message that is in order asks for a renegotiation.
bool SChannelVantrel::answerHandshakeMessage(const Call& call) {
    const bool isClient = connection_.role == Role::Client;
    const HandshakeType request = isClient ? HandshakeType::HelloRequest : HandshakeType::ClientHello;
    if (connection_.handshakeQueue.front()->type != request || connection_.results.version == Version::Tls13) {
        call.log.LogError("Received unexpected handshake message when expecting application data..");
        connection_.handshakeQueue.clear();
        return connection_.records.sendFatalAlert(Alert::UnexpectedMessage, call);
    }
    LogContextExitor context(call.log, isClient ? "handshake_hello_request" : "handshake_client_hello");
    trace(call.log, "Need to re-negotiate the security parameters.");
    trace(call.log, "Starting the handshake process again...");
    if (isClient) connection_.handshakeQueue.pop();
    call.log.LogInfo("Not re-using the session for re-negotiation...");
    if (TlsSessionInfo* session = std::exchange(call.params.sessionToResume, nullptr)) session->clearSessionInfo();

    call.params.progress.progressInfo("TlsRenegotiate", "starting");
    const bool succeeded = renegotiate(call.patient(), nullptr);
    call.params.progress.progressInfo("TlsRenegotiate", "finished");
    call.params.tlsRenegotiated |= succeeded;
    return succeeded;
}

bool SChannelVantrel::hasBufferedInput() const {
    return hasHeldData_ || connection_.records.hasWholeRecord() || transport_->hasBufferedInput();
}

bool SChannelVantrel::isConnected(LogBase& log) {
    return hasBufferedInput() || transport_->isConnected(log);
}

void SChannelVantrel::close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "shutdownChannel", log.verbose());
    SocketParams params(progress);
    if (options.sendCloseNotify && !options.abortive && !carrier().isInvalidSocket())
        exchangeCloseNotify({options.maxWaitMs, params, log});
    connection_.records.markTerminated();
    hasHeldData_ = false;
    CloseOptions remaining = options;
    remaining.maxWaitMs = std::min(waitLimitMs(options.maxWaitMs), RecordLayer::kCloseWaitMs);
    if (log.verbose()) log.LogInfo("(bForceClose) socket shutdown..");
    transport_->close(remaining, progress, log);
}

/// Each half is left out while another thread is busy in that direction: closing is what will stop it.
void SChannelVantrel::exchangeCloseNotify(const Call& call) {
    LogBase& log = call.log;
    const std::unique_lock sending(connection_.records.sendLock(), std::try_to_lock);
    if (sending && !std::exchange(closeNotifySent_, true)) {
        if (log.verbose()) log.LogInfo("sending close notify...");
        if (!connection_.records.sendWarning(Alert::CloseNotify, call))
            return log.LogError("Failed to send SSL/TLS close notify.");
    }
    if (transport_.get() == &carrier()) carrier().sendFinOnly(log);

    const std::unique_lock receiving(receiveLock_, std::try_to_lock);
    if (!receiving) return;
    const bool detailed = log.verbose() || log.verboseTls();
    LogNull silent(log);
    LogContextExitor context(log, "readTlsCloseNotify", detailed);
    if (detailed) log.LogInfo("reading TLS close notify...");
    if (!readCloseNotify({call.maxWaitMs, call.params, detailed ? log : silent}) && log.verbose())
        log.LogInfo("Did not receive SSL/TLS close notify (this is common and not an error).");
}

/// Data that comes first is dropped, and must not keep the wait alive.
bool SChannelVantrel::readCloseNotify(const Call& call) {
    const uint64_t deadline = tickCountMs() + waitLimitMs(call.maxWaitMs);
    while (!connection_.records.closeNotifyReceived()) {
        if (!connection_.records.receive(call) || tickCountMs() > deadline)
            return call.log.fail("Failed to read TLS close-notify");
    }
    return true;
}

DataBuffer SChannelVantrel::dropTls(const Call& call) {
    const std::lock_guard receiving(receiveLock_);
    if (connection_.records.sendWarning(Alert::CloseNotify, call)) readCloseNotify(call);
    return connection_.records.takeUnreadBytes();
}

}  // namespace vantrel
