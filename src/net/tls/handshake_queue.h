#pragma once

#include <optional>

#include "core/data_buffer.h"
#include "net/tls/tls_codes.h"

namespace vantrel::tls {

struct HandshakeMessage {
    static constexpr size_t kHeaderSize = 4;

    HandshakeType type;
    ByteView whole;

    ByteView body() const { return whole.subspan(kHeaderSize); }
};

/// Reassembles handshake messages from records: a message may span records, and a record may hold several.
class HandshakeQueue {
public:
    /// Ends the life of all views.
    void append(ByteView fragment);
    /// Nothing until the first message is complete.
    std::optional<HandshakeMessage> front() const;
    /// There must be a front message.
    HandshakeMessage pop();
    /// Not even a part of a message is waiting.
    bool empty() const { return offset_ == bytes_.size(); }

private:
    DataBuffer bytes_;
    size_t offset_ = 0;
};

}  // namespace vantrel::tls
