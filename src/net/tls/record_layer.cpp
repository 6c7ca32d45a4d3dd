/*
 * Cuts an incoming byte stream into TLS records and batches outgoing content into records for the
 * transport. Receiving runs from readTlsRecord through fill and decrypt to processAlert over one
 * input buffer, and a returned payload is a view into that buffer. Sending runs from queue to
 * flush under the send lock, which alerts take as well. The two directions share the version and
 * the terminated flag. On a protocol error the receiving side calls sendFatalAlert, which tells
 * the peer and closes the transport.
 */
#include "net/tls/record_layer.h"

#include "net/socket/vantrel_socket.h"
#include "net/tls/fail_reason.h"

namespace vantrel::tls {
namespace {

// One byte of type, two of version and two of length.
constexpr size_t kHeaderSize = 5;
constexpr uint16_t kLengthMask = 0x7FFF;
// Must exceed the largest accepted record with its header, because fill asks the transport for
// what this limit leaves free.
constexpr size_t kReadAheadSize = 80 * 1024;
constexpr uint32_t kLeastWaitMs = 3000;
/// What protection may add to a fragment (RFC 5246 section 6.2.3, RFC 8446 section 5.2).
constexpr size_t kMaxExpansion = 2048;
constexpr size_t kMaxTls13Expansion = 256;
/// Warnings that carry no news are read only so many times in a row, or a peer could keep us reading forever.
constexpr int kMaxWarningsInARow = 4;

// An SSL 2.0 header sets the top bit of its first byte and has the message type in the third. TLS
// content types leave that bit clear. The caller must supply at least three bytes.
bool isSsl2ClientHello(ByteView header) {
    return (header[0] & 0x80) != 0 && header[2] == static_cast<uint8_t>(HandshakeType::ClientHello);
}

bool isKnown(ContentType type) {
    return ContentType::ChangeCipherSpec <= type && type <= ContentType::ApplicationData;
}

// A header that announces 10 bytes needs 15 in all. The size test comes first, since the length
// field can be read only once the header is there.
bool startsWithWholeRecord(ByteView bytes) {
    return bytes.size() >= kHeaderSize &&
           bytes.size() - kHeaderSize >= (loadBe16(&bytes[kHeaderSize - 2]) & kLengthMask);
}

}  // namespace

Call Call::patient() const {
    return {waitLimitMs(maxWaitMs) < kLeastWaitMs ? kLeastWaitMs : maxWaitMs, params, log};
}

std::optional<Record> RecordLayer::receive(const Call& call) {
    // Reading may have fetched several records at once. The flag is renewed before any return, so
    // it describes the bytes behind this record even when this one is refused.
    const auto record = readTlsRecord(call);
    hasWholeRecord_ = startsWithWholeRecord(unread());
    if (!record) return std::nullopt;
    if (!isKnown(record->type)) {
        call.log.LogError("Invalid TLS record type.");
        return sendFatalAlert(Alert::UnexpectedMessage, call);
    }
    if (record->type == ContentType::ChangeCipherSpec && !equalBytes(record->payload, kChangeCipherSpecPayload)) {
        call.log.LogError("Unexpected messages size when processing ChangeCipherSpec.");
        return sendFatalAlert(Alert::UnexpectedMessage, call);
    }
    if (record->type != ContentType::Alert) {
        // An empty record carries no news either, or warnings between empty records would never end.
        if (!record->payload.empty()) warningsInARow_ = 0;
    } else if (!processAlert(record->payload, call)) {
        return std::nullopt;
    }
    return record;
}

// Moving the offset to the end marks everything as consumed, and the flag must fall with it, or
// hasWholeRecord would promise a record that is gone.
DataBuffer RecordLayer::takeUnreadBytes() {
    DataBuffer bytes(unread());
    inputOffset_ = input_.size();
    hasWholeRecord_ = false;
    return bytes;
}

std::optional<Record> RecordLayer::readTlsRecord(const Call& call) {
    LogBase& log = call.log;
    // An expected timeout is not logged. Nothing has been consumed at that point, so a repeated
    // call starts again at the same header.
    const auto failToRead = [&](std::string_view error) -> Failure {
        if (call.isQuietTimeout()) return {};
        LogContextExitor context(log, "readTlsRecord");
        log.LogError(error);
        log.LogDataLong("nReadNBytes", unread().size());
        log.LogDataLong("idleTimeoutMs", call.maxWaitMs);
        return {};
    };
    if (!fill(kHeaderSize, call)) return failToRead("Failed to read beginning of SSL/TLS record.");
    if (isSsl2ClientHello(unread())) {
        log.LogError("Received SSL 2.0 ClientHello.");
        log.LogError("Cannot accept SSL 2.0 connections.");
        sendFatalAlert(Alert::InsufficientSecurity, call);
        return failWith(TlsFailReason::Ssl2Hello, call.params);
    }
    ByteReader header(unread());
    Record record{ContentType{header.u8()}, Version{header.u16()}};
    const size_t length = header.u16() & kLengthMask;
    if (log.verboseTls() && record.type != ContentType::ApplicationData)
        logRecordHeader(record.type, record.version, length, log);
    // Without protection nothing may be added, so the plaintext limit itself applies. The check
    // comes before the body is read, so an oversized length never makes fill wait for it.
    const size_t expansion = !incoming_ ? 0 : version_ == Version::Tls13 ? kMaxTls13Expansion : kMaxExpansion;
    if (length > kMaxPlaintextSize + expansion) return refuseOverflow(length, call);
    if (!fill(kHeaderSize + length, call)) return failToRead("Failed to read TLS record (2)");

    // The address is taken only after the last fill, which may move the buffer's contents. The
    // offset advances only now that the whole record is present.
    const MutableByteView fragment(input_.data() + inputOffset_ + kHeaderSize, length);
    inputOffset_ += kHeaderSize + length;
    record.payload = fragment;
    // A ChangeCipherSpec in TLS 1.3 skips decryption, so it does not use up a sequence number of
    // the incoming protection.
    if (!incoming_ || (version_ == Version::Tls13 && record.type == ContentType::ChangeCipherSpec)) return record;
    return decrypt(record, fragment, call);
}

/// Makes `size` unread bytes lie side by side in the input buffer.
bool RecordLayer::fill(size_t size, const Call& call) {
    if (terminated_) {
        call.params.connectionClosed = true;
        return false;
    }
    if (unread().size() >= size) return true;
    // Consumed records are dropped only when more bytes are needed. This shifts the rest to the
    // front and ends the validity of payload views handed out earlier.
    input_.removeHead(std::exchange(inputOffset_, 0));
    while (input_.size() < size) {
        if (!transport_.receiveBytes(input_, kReadAheadSize - input_.size(), call.maxWaitMs, call.params, call.log))
            return false;
    }
    return true;
}

std::optional<Record> RecordLayer::decrypt(Record record, MutableByteView fragment, const Call& call) {
    const auto plaintext = incoming_->decryptFragment(record.type, record.version, fragment, call.log);
    if (!plaintext) return sendFatalAlert(Alert::BadRecordMac, call);
    record.payload = *plaintext;
    // In TLS 1.3 the limit holds for the content with its type byte and padding (RFC 8446 section 5.4).
    const size_t limit = version_ == Version::Tls13 ? kMaxPlaintextSize + 1 : kMaxPlaintextSize;
    if (plaintext->size() > limit) return refuseOverflow(plaintext->size(), call);
    if (version_ != Version::Tls13) return record;

    // The real type is the last byte before the padding of zeros.
    const size_t typeOffset = asText(*plaintext).find_last_not_of('\0');
    // For the content "hi", the type byte 23 and two zeros, the offset is 2: the type is
    // ApplicationData and the payload is the first two bytes. If all bytes are zero, the type
    // becomes 0 and is refused below, before the offset is used as a length.
    record.type = typeOffset == std::string_view::npos ? ContentType{} : ContentType{(*plaintext)[typeOffset]};
    if (!isKnown(record.type)) {
        call.log.LogError("Invalid TLS 1.3 actual content type..");
        call.log.LogDataLong("actualContentType", static_cast<int>(record.type));
        sendFatalAlert(Alert::BadRecordMac, call);
        return failWith(TlsFailReason::Tls13Step, call.params);
    }
    record.payload = plaintext->first(typeOffset);
    // Only the ChangeCipherSpec that pleases middleboxes exists in TLS 1.3, and it travels in the clear (section 5).
    if (record.type == ContentType::ChangeCipherSpec) {
        call.log.LogError("Received a protected ChangeCipherSpec.");
        return sendFatalAlert(Alert::UnexpectedMessage, call);
    }
    return record;
}

Failure RecordLayer::refuseOverflow(size_t length, const Call& call) {
    call.log.LogError("The TLS record is longer than the protocol allows.");
    call.log.LogDataLong("recordLength", length);
    return sendFatalAlert(Alert::RecordOverflow, call);
}

bool RecordLayer::processAlert(ByteReader alert, const Call& call) {
    const AlertLevel level{alert.u8()};
    const Alert description{alert.u8()};
    const bool isNews = level == AlertLevel::Fatal || description == Alert::CloseNotify;
    // A close notification or a fatal alert neither raises nor resets the count.
    if (!isNews) ++warningsInARow_;
    // Of a run of warnings only the first is logged.
    const bool shown = isNews || warningsInARow_ == 1;
    LogContextExitor context(call.log, "processAlert",
                             shown && (description != Alert::CloseNotify || call.log.verbose()));
    // Both bytes are read first and ok() then tells whether they existed. Nothing is sent or
    // recorded as received from the alert before this test.
    if (!alert.ok()) {
        call.log.LogError("The TLS alert is too short.");
        return sendFatalAlert(Alert::DecodeError, call);
    }
    // Four warnings in a row pass and the fifth is refused. Its outer log context is hidden by
    // then, so the error opens one of its own.
    if (warningsInARow_ > kMaxWarningsInARow) {
        LogContextExitor refusal(call.log, "processAlert");
        call.log.LogError("Too many warning alerts in a row.");
        return sendFatalAlert(Alert::UnexpectedMessage, call);
    }
    if (shown) logTlsAlert(level, description, call.log);
    // At warning level this still returns true, so the caller gets the alert as a record and
    // learns of the closure from the flags.
    if (description == Alert::CloseNotify) closeNotifyReceived_ = call.params.tlsCloseNotifyReceived = true;
    if (level != AlertLevel::Fatal) return true;
    fatalAlertReceived_ = true;
    call.log.LogError("Closing connection in response to fatal SSL/TLS alert.");
    terminate(call);
    return false;
}

void RecordLayer::queue(ContentType type, ByteView content) {
    // Until outgoing protection is installed, TLS 1.3 records also carry their real type.
    const bool hidesType = outgoing_ && version_ == Version::Tls13;
    // TLS 1.3 keeps the number of TLS 1.2 in its record headers, and its real version is
    // negotiated in the handshake.
    const Version wireVersion = std::min(version_, Version::Tls12);
    // Empty content yields no record at all.
    while (!content.empty()) {
        const ByteView payload = content.first(std::min(content.size(), kMaxPlaintextSize));
        content = content.subspan(payload.size());
        output_.appendChar(static_cast<uint8_t>(hidesType ? ContentType::ApplicationData : type));
        output_.appendUint16_be(static_cast<uint16_t>(wireVersion));
        // A placeholder, since the protected size is not known yet. If the first record starts its
        // fragment at offset 5 and the buffer ends at 40, then 35 is stored at offset 3. The
        // address is computed only after encryption, because growth may move the buffer.
        output_.appendUint16_be(0);
        const size_t start = output_.size();
        outgoing_ ? outgoing_->encryptFragment({type, wireVersion, payload}, output_) : output_.append(payload);
        storeBe16(output_.data() + start - sizeof(uint16_t), static_cast<uint16_t>(output_.size() - start));
    }
}

bool RecordLayer::flush(const Call& call) {
    const size_t size = output_.size();
    size_t sent = 0;
    if (terminated_) {
        call.params.connectionClosed = true;
    } else if (outputBroken_) {
        call.params.fatalError = true;
        call.log.LogError("An earlier send stopped inside a TLS record, so nothing more can be sent.");
    } else {
        const bool whole = transport_.sendBytes(output_, call.maxWaitMs, call.params, call.log);
        sent = whole ? size : call.params.bytesSent;
    }
    // The batch is dropped even after a failure. Its protected records have already used up
    // sequence numbers, so later ones would not verify at the peer, and outputBroken_ is set even
    // if no byte left.
    output_.clear();
    if (sent == size) return true;
    outputBroken_ = true;
    if (sent == 0) return call.log.fail("Failed to send TLS message.");
    call.log.LogError("Failed to send entire TLS message.");
    call.log.LogDataLong("tlsRecSize", size);
    call.log.LogDataLong("numBytesSent", sent);
    call.log.LogDataLong("idleTimeoutMs", call.maxWaitMs);
    return false;
}

bool RecordLayer::sendWarning(Alert description, const Call& call) {
    return sendAlert(AlertLevel::Warning, description, call);
}

Failure RecordLayer::sendFatalAlert(Alert description, const Call& call) {
    LogContextExitor context(call.log, "sendFatalAlert");
    // The caller's flags must not say that the peer closed the connection, which might pass for the end of the data.
    SocketParams ownParams(call.params.progress);
    // The result is ignored, because the connection is closed whether or not the alert gets out.
    sendAlert(AlertLevel::Fatal, description, {kLeastWaitMs, ownParams, call.log});
    if (!terminated_) call.log.LogError("Closing connection after sending fatal TLS alert.");
    terminate(call);
    return {};
}

void RecordLayer::terminate(const Call& call) {
    // The exchange lets only the first caller close the transport, even if a receiving and a
    // sending thread fail together.
    if (!terminated_.exchange(true)) transport_.close({.maxWaitMs = kCloseWaitMs}, call.params.progress, call.log);
}

bool RecordLayer::sendAlert(AlertLevel level, Alert description, const Call& call) {
    LogContextExitor context(call.log, "sendAlert", call.log.verboseTls());
    if (call.log.verboseTls()) logTlsAlert(level, description, call.log);
    // The mutex is recursive, so a thread that already holds it for its own batch can still send
    // an alert. Records queued before go out ahead of the alert in the same flush.
    const std::lock_guard sending(sendLock_);
    transport_.carrier().setTcpNoDelay(true, call.log);
    const uint8_t alert[] = {static_cast<uint8_t>(level), static_cast<uint8_t>(description)};
    queue(ContentType::Alert, alert);
    return flush(call.patient());
}

}  // namespace vantrel::tls
