// Records and alerts over a byte stream.
#pragma once

#include <atomic>
#include <mutex>

#include "core/byte_reader.h"
#include "core/log_base.h"
#include "net/socket/byte_stream.h"
#include "net/tls/record_protection.h"

namespace vantrel::tls {

inline constexpr uint8_t kChangeCipherSpecPayload[] = {1};

/// What travels with every call into the engine.
struct Call {
    uint32_t maxWaitMs;
    SocketParams& params;
    LogBase& log;

    /// The same call with at least the time that an alert or a handshake message is given.
    Call patient() const;
    /// The last step found nothing to read, and the caller expects that.
    bool isQuietTimeout() const {
        return params.hasOnlyTimeout() && (!params.reportTimeouts || maxWaitMs == kNoWaitMs);
    }
};

/// One thread may receive while others send. Reads go ahead of the current record, and records are sent in batches.
class RecordLayer {
public:
    static constexpr uint32_t kCloseWaitMs = 300;

    explicit RecordLayer(ByteStream& transport) : transport_(transport) {}

    /// The version in the headers of outgoing records, and the one by whose rules incoming records are read.
    void setVersion(Version version) { version_ = version; }
    void installIncomingParams(std::unique_ptr<TlsSecurityParams> params) { incoming_ = std::move(params); }
    void installOutgoingParams(std::unique_ptr<TlsSecurityParams> params) { outgoing_ = std::move(params); }

    /// The next record, valid until the following call. An alert has been logged and acted on; a fatal one is a
    /// failure. After a timeout the call may be repeated.
    std::optional<Record> receive(const Call& call);
    /// Whether receive would succeed without reading.
    bool hasWholeRecord() const { return hasWholeRecord_ && !terminated_; }
    /// What the peer sent after its last record.
    DataBuffer takeUnreadBytes();
    bool closeNotifyReceived() const { return closeNotifyReceived_; }
    bool fatalAlertReceived() const { return fatalAlertReceived_; }

    /// To be held from queueing to flushing, and while changing the version or the outgoing protection.
    std::recursive_mutex& sendLock() { return sendLock_; }
    /// Cuts the content into protected records, which wait for flush.
    void queue(ContentType type, ByteView content);
    /// After one failure all later calls fail too, since the peer could not make sense of further records.
    [[nodiscard]] bool flush(const Call& call);

    bool sendWarning(Alert description, const Call& call);
    /// Also closes the transport. The result is there for `return sendFatalAlert(...)`.
    Failure sendFatalAlert(Alert description, const Call& call);
    /// Closes the transport; no record passes afterwards.
    void terminate(const Call& call);
    /// The same for a caller that closes the transport itself.
    void markTerminated() { terminated_ = true; }

private:
    std::optional<Record> readTlsRecord(const Call& call);
    bool fill(size_t size, const Call& call);
    std::optional<Record> decrypt(Record record, MutableByteView fragment, const Call& call);
    Failure refuseOverflow(size_t length, const Call& call);
    bool processAlert(ByteReader alert, const Call& call);
    bool sendAlert(AlertLevel level, Alert description, const Call& call);
    ByteView unread() const { return input_.view().subspan(inputOffset_); }

    ByteStream& transport_;
    Version version_ = Version::Tls10;
    std::atomic<bool> terminated_ = false;

    std::unique_ptr<TlsSecurityParams> incoming_;
    DataBuffer input_;
    size_t inputOffset_ = 0;
    std::atomic<bool> hasWholeRecord_ = false;
    std::atomic<bool> closeNotifyReceived_ = false;
    bool fatalAlertReceived_ = false;
    int warningsInARow_ = 0;

    std::recursive_mutex sendLock_;
    std::unique_ptr<TlsSecurityParams> outgoing_;
    DataBuffer output_;
    bool outputBroken_ = false;
};

}  // namespace vantrel::tls
