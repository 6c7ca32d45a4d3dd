// One mail transaction: its envelope, its message and what the server made of the recipients.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/output.h"

namespace vantrel {

struct SocketParams;

/// Writes a message onto the connection while DATA is under way, so that it never needs to be in memory whole.
class SmtpMessageSource {
public:
    virtual ~SmtpMessageSource() = default;
    /// The MIME, unstuffed; the engine stuffs the dots.
    [[nodiscard]] virtual bool writeMime(_vnOutput& out, SocketParams& params, LogBase& log) = 0;
};

class SmtpSend {
public:
    // Filled by the caller.
    std::string reversePath;
    std::vector<std::string> recipients;
    ByteView messageData;  ///< borrowed; used when there is no source
    SmtpMessageSource* source = nullptr;
    bool verifyOnly = false;
    bool pipelining = true;
    uint32_t progressAmount = 0;  ///< consumed when the transaction fails before the data
    uint64_t messageSize = 0;     ///< what the source will produce, as far as known

    // Filled by the engine.
    std::vector<std::string> rejected;
    std::vector<std::string> accepted;
    uint32_t acceptedCount = 0;
    uint32_t sentCount = 0;
    /// The server closed the channel (421) or the connection broke before the data: a new connection may succeed.
    bool retryOnNewConnection = false;
};

/// RFC 5321 transparency: a period that begins a line gets a second one. The data is buffered and goes out in pieces
/// of at most `chunk` bytes; the terminator travels with the last piece.
class DotStuffingOutput final : public _vnOutput {
public:
    DotStuffingOutput(_vnOutput& connection, size_t chunk) : connection_(connection), chunk_(chunk) {}

    /// Sends what is buffered, then CRLF "." CRLF.
    [[nodiscard]] bool finishWithTerminator(LogBase& log);
    /// The stuffed bytes, kept only when asked for the sent-mail log.
    void keepCopy(DataBuffer* copy) { copy_ = copy; }
    uint64_t stuffedSize() const { return stuffedSize_; }

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override;
    bool flush(LogBase& log);

    _vnOutput& connection_;
    size_t chunk_;
    DataBuffer pending_;
    DataBuffer* copy_ = nullptr;
    bool atLineStart_ = true;
    uint64_t stuffedSize_ = 0;
};

}  // namespace vantrel
