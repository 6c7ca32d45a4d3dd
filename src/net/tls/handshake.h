#pragma once

#include "net/tls/fail_reason.h"
#include "net/tls/key_derivation.h"
#include "net/tls/tls_connection.h"

namespace vantrel::tls {

/// The steps that the handshakes of both roles are written in. A message enters the transcript when it is taken or
/// sent, and is taken only by the step that expects it, so that none can be skipped or repeated.
class Handshake {
public:
    /// The peer turned a renegotiation down, and the connection carries on as it was.
    bool wasDeclined() const { return declined_; }

protected:
    Handshake(Connection& connection, const Call& call);
    ~Handshake() = default;

    /// Reads until a whole message is waiting. A failure to read has the reason `readFailure_`.
    [[nodiscard]] bool awaitMessage();
    /// The same, but a ChangeCipherSpec also ends the wait, with no message waiting.
    [[nodiscard]] bool awaitMessageOrChangeCipherSpec();
    bool hasMessage() const { return connection_.handshakeQueue.front().has_value(); }
    bool nextIs(HandshakeType type) const;
    /// The body of the waiting message, valid until the next read.
    ByteView take();
    /// Waits for the next message and takes it, if it has the type. Without `error` a general line is logged.
    std::optional<ByteView> expect(HandshakeType type, std::string_view error = {});
    /// The transcript as it was before the last message was taken.
    ByteView transcriptBeforeLast() const { return transcript_.view().first(sizeBeforeLast_); }
    /// Refuses a message that began under the old keys.
    [[nodiscard]] bool changeIncomingKeys(std::unique_ptr<TlsSecurityParams> keys);
    /// Once both sides have tied their handshakes together, neither may stop (RFC 5746 sections 3.5 and 3.7).
    [[nodiscard]] bool mayOmitRenegotiationInfo() const;

    /// Messages wait for sendFlight, so that a whole flight goes out in one write.
    void queueMessage(HandshakeType type, ByteView body);
    [[nodiscard]] bool sendFlight(TlsFailReason reason, std::string_view error);

    // The end of a handshake, up to TLS 1.2.
    void queueChangeCipherSpecAndFinished();
    /// To be called once the peer's ChangeCipherSpec has arrived.
    [[nodiscard]] bool receiveFinished(std::string_view mismatchError);
    bool complete();

    // Ways to fail.
    Failure abort(Alert alert, TlsFailReason reason, std::string_view error = {});
    Failure fail(TlsFailReason reason, std::string_view error = {});
    /// For a message that did not parse, which counts as a failure to read.
    Failure malformed(Alert alert = Alert::DecodeError) { return abort(alert, readFailure_); }
    Failure unexpected(std::string_view error);

    Connection& connection_;
    RecordLayer& records_;
    const TlsSettings& settings_;
    HandshakeResults& results_;
    const Call& call_;
    LogBase& log_;
    const bool renegotiating_;

    TlsFailReason readFailure_ = TlsFailReason::ReadFailed;
    /// TLS 1.3 peers send ChangeCipherSpec only to please middleboxes.
    bool ignoreChangeCipherSpec_ = false;
    bool secureRenegotiation_ = false;
    /// Both sides derive the master secret from the transcript (RFC 7627).
    bool extendedMasterSecret_ = false;
    DataBuffer transcript_;
    LegacyKeySchedule keys_;
    DataBuffer clientVerifyData_;
    DataBuffer serverVerifyData_;

private:
    bool absorb(const Record& record);
    bool checkFrontMessage();
    DataBuffer& verifyDataOf(Role role) { return role == Role::Client ? clientVerifyData_ : serverVerifyData_; }

    size_t sizeBeforeLast_ = 0;
    bool acceptsApplicationData_;
    bool declined_ = false;
};

}  // namespace vantrel::tls
