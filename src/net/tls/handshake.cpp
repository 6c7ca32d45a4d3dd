/*
 * Provides the shared steps from which a client or server handshake is built: waiting for
 * messages, taking them, queueing replies, switching keys and checking Finished. Incoming records
 * pass through absorb into the connection's handshake queue, and take moves a message from there
 * into the transcript. Outgoing messages enter the same transcript as they are queued, so the
 * order of calls decides what the Finished values cover. Agreed values stay in this object until
 * complete copies them to the connection.
 */
#include "net/tls/handshake.h"

#include "net/tls/wire_writer.h"

namespace vantrel::tls {
namespace {

Role peerOf(Role role) {
    return role == Role::Client ? Role::Server : Role::Client;
}

bool isNoRenegotiation(const Record& alert) {
    // An alert is a level byte followed by a description byte, so the payload must hold two bytes
    // and index 1 is the description.
    return Alert{alert.payload[1]} == Alert::NoRenegotiation;
}

}  // namespace

// Whether this is a renegotiation is fixed here, from the state of the connection. On an
// established connection the peer may still be sending application data, so that is accepted at
// first.
Handshake::Handshake(Connection& connection, const Call& call)
    : connection_(connection),
      records_(connection.records),
      settings_(connection.settings),
      results_(connection.results),
      call_(call),
      log_(call.log),
      renegotiating_(connection.isEstablished()),
      acceptsApplicationData_(renegotiating_) {}

bool Handshake::awaitMessage() {
    if (!awaitMessageOrChangeCipherSpec()) return false;
    // A successful wait without a message means that a ChangeCipherSpec ended it.
    if (hasMessage()) return true;
    return abort(Alert::UnexpectedMessage, readFailure_,
                 "Sending fatal alert because we received a ChangeCipherSpec before more handshake messages..");
}

bool Handshake::awaitMessageOrChangeCipherSpec() {
    LogContextExitor context(log_, "readHandshakeMessages", !hasMessage());
    // A message left over from an earlier record is used without reading again.
    while (!hasMessage()) {
        const auto record = records_.receive(call_);
        if (!record)
            return fail(readFailure_,
                        records_.fatalAlertReceived() ? "Aborting handshake because of fatal alert." : "");
        // When ignored, the record goes on to absorb, which drops it and lets the loop continue.
        if (record->type == ContentType::ChangeCipherSpec && !ignoreChangeCipherSpec_) return true;
        if (!absorb(*record)) return false;
    }
    return checkFrontMessage();
}

bool Handshake::absorb(const Record& record) {
    if (record.type == ContentType::Handshake) {
        if (!connection_.handshakeQueue.append(record.payload))
            return abort(Alert::DecodeError, readFailure_, "A handshake message is longer than this side takes.");
    } else if (record.type == ContentType::ApplicationData) {
        if (!acceptsApplicationData_)
            return abort(Alert::UnexpectedMessage, readFailure_, "Received application data during the handshake.");
        // Data that arrives during a renegotiation is kept aside, so that it neither gets lost nor
        // disturbs the handshake.
        connection_.heldData.append(record.payload);
    } else if (records_.closeNotifyReceived()) {
        // No transcript covers alerts, so anyone on the path could have sent it to cut short what follows.
        call_.params.connectionClosed = true;
        return fail(readFailure_, "Received close-notify during the handshake.");
    } else if (record.type == ContentType::Alert && renegotiating_ && isNoRenegotiation(record)) {
        // A refusal counts as declined while no cipher suite has been chosen. Later in the
        // handshake the same alert is just a failure.
        declined_ = !keys_.suite;
        return fail(readFailure_, "The peer declined to renegotiate.");
    }
    return true;
}

bool Handshake::checkFrontMessage() {
    // There must be a front message, which the wait loop has ensured.
    const HandshakeMessage message = *connection_.handshakeQueue.front();
    const bool bodiless = message.type == HandshakeType::HelloRequest || message.type == HandshakeType::ServerHelloDone;
    if (bodiless || !message.body().empty()) return true;
    logHandshakeType("EmptyMessageType", message.type, log_);
    return abort(Alert::DecodeError, readFailure_, "Empty handshake message.");
}

bool Handshake::nextIs(HandshakeType type) const {
    const auto message = connection_.handshakeQueue.front();
    return message && message->type == type;
}

ByteView Handshake::take() {
    const HandshakeMessage message = connection_.handshakeQueue.pop();
    if (log_.verboseTls()) log_.LogInfo("Dequeued " + std::string(handshakeTypeName(message.type)) + " message.");
    // The size is noted before the message is added, so that transcriptBeforeLast can leave this
    // message out.
    sizeBeforeLast_ = transcript_.size();
    // TLS keeps HelloRequest out of the handshake hash on both sides; queueMessage makes the same
    // exception.
    if (message.type != HandshakeType::HelloRequest) transcript_.append(message.whole);
    return message.body();
}

std::optional<ByteView> Handshake::expect(HandshakeType type, std::string_view error) {
    if (!awaitMessage()) return std::nullopt;
    // A message of the wrong type stays in the queue, where unexpected can still read its type for
    // the log.
    if (nextIs(type)) return take();
    logHandshakeType("expectedMsgType", type, log_);
    return unexpected(error.empty() ? "Dequeued unexpected handshake message." : error);
}

bool Handshake::changeIncomingKeys(std::unique_ptr<TlsSecurityParams> keys) {
    // Even a fragment counts here: its rest would arrive under the new keys and be joined to bytes
    // sent under the old ones.
    if (!connection_.handshakeQueue.empty()) return unexpected("A handshake message spans the change of keys.");
    records_.installIncomingParams(std::move(keys));
    // Between the change of keys and the end of the handshake the peer has not yet proved itself
    // with Finished, so application data is refused from here on.
    acceptsApplicationData_ = false;
    trace(log_, "Installed new incoming security params.");
    return true;
}

void Handshake::queueMessage(HandshakeType type, ByteView body) {
    WireWriter out;
    out.u8(type);
    out.prefixed24(body);
    const DataBuffer message = out.take();
    // The transcript gets the header too: a body of 12 bytes adds 16, one for the type and three
    // for the length.
    if (type != HandshakeType::HelloRequest) transcript_.append(message);
    records_.queue(ContentType::Handshake, message);
}

bool Handshake::sendFlight(TlsFailReason reason, std::string_view error) {
    LogContextExitor context(log_, "sendHandshakeMessages", log_.verboseTls());
    return records_.flush(call_.patient()) || fail(reason, error);
}

// The order matters: ChangeCipherSpec still belongs to the old keys, and Finished must be the
// first message under the new ones.
void Handshake::queueChangeCipherSpecAndFinished() {
    trace(log_, "Sending ChangeCipherSpec...");
    records_.queue(ContentType::ChangeCipherSpec, kChangeCipherSpecPayload);
    records_.installOutgoingParams(keys_.deriveKeys(connection_.role));
    trace(log_, "Installed new outgoing security params.");
    trace(log_, "Sending FINISHED message..");
    DataBuffer& verifyData = verifyDataOf(connection_.role);
    // Computed before queueMessage adds Finished to the transcript, because a Finished value does
    // not cover its own message.
    verifyData = keys_.finishedVerifyData(connection_.role, transcript_);
    queueMessage(HandshakeType::Finished, verifyData);
}

bool Handshake::receiveFinished(std::string_view mismatchError) {
    const Role peer = peerOf(connection_.role);
    if (!changeIncomingKeys(keys_.deriveKeys(peer))) return false;
    const auto received =
        expect(HandshakeType::Finished, peer == Role::Server
                                            ? "Expected FINISHED message from server, but received something else."
                                            : "Expected FINISHED message from client, but received something else.");
    if (!received) return false;
    DataBuffer& expected = verifyDataOf(peer);
    // Taking the message has already put it in the transcript, so the view that ends before it is
    // used. The result is kept in a member because complete stores it for a later renegotiation.
    expected = keys_.finishedVerifyData(peer, transcriptBeforeLast());
    return constantTimeEqual(*received, expected) ||
           abort(Alert::DecryptError, TlsFailReason::WrongFinished, mismatchError);
}

bool Handshake::mayOmitRenegotiationInfo() const {
    // This logs the refusal but sends no alert.
    return !connection_.secureRenegotiation ||
           log_.fail("The peer agreed on secure renegotiation, but its new hello has no renegotiation_info.");
}

// The connection is updated at the very end, so a renegotiation that fails earlier leaves the
// previously agreed values in place.
bool Handshake::complete() {
    connection_.secureRenegotiation = secureRenegotiation_;
    connection_.extendedMasterSecret = extendedMasterSecret_;
    connection_.clientVerifyData = std::move(clientVerifyData_);
    connection_.serverVerifyData = std::move(serverVerifyData_);
    trace(log_, "Handshake completed successfully.");
    return true;
}

Failure Handshake::abort(Alert alert, TlsFailReason reason, std::string_view error) {
    if (!error.empty()) log_.LogError(error);
    records_.sendFatalAlert(alert, call_);
    // The reason is set after the alert is sent, so it replaces whatever was recorded before,
    // unlike in fail.
    return failWith(reason, call_.params);
}

// Sends no alert and keeps a reason that a lower layer has already recorded.
Failure Handshake::fail(TlsFailReason reason, std::string_view error) {
    if (!error.empty()) log_.LogError(error);
    return failWithUnlessSet(reason, call_.params);
}

Failure Handshake::unexpected(std::string_view error) {
    log_.LogError(error);
    if (const auto message = connection_.handshakeQueue.front())
        logHandshakeType("receivedMsgType", message->type, log_);
    return abort(Alert::UnexpectedMessage, TlsFailReason::UnexpectedMessage);
}

}  // namespace vantrel::tls
