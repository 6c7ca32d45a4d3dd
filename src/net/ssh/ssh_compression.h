// zlib compression of SSH payloads (RFC 4253 section 6.2): one stream per direction, flushed after every packet.
#pragma once

#include <memory>

#include "core/data_buffer.h"

namespace vantrel {

class DeflateState;
class InflateState;
class LogBase;

class SshCompression {
public:
    SshCompression();
    ~SshCompression();

    /// The stream of that direction starts afresh at its next packet.
    void restartOutgoing();
    void restartIncoming();
    bool compressing() const { return outgoing_; }
    bool decompressing() const { return incoming_; }
    void setModes(bool outgoing, bool incoming);

    /// Replaces the payload with its compressed form. Payloads that did not shrink make the next 16 go out stored.
    [[nodiscard]] bool compress(DataBuffer& payload, LogBase& log);
    /// Appends the inflated payload. A packet may not inflate beyond 256 KiB.
    [[nodiscard]] bool inflate(ByteView packet, DataBuffer& payload, LogBase& log);

private:
    bool outgoing_ = false;
    bool incoming_ = false;
    uint32_t storeOnlyCountdown_ = 0;
    std::unique_ptr<DeflateState> deflater_;
    std::unique_ptr<InflateState> inflater_;
    DataBuffer scratch_;
};

}  // namespace vantrel
