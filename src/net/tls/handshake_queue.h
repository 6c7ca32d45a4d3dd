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

/// The longest body that the peer may send in a message of the type.
using MessageBound = size_t (*)(HandshakeType type);

/// Reassembles handshake messages from records: a message may span records, and a record may hold several.
class HandshakeQueue {
public:
    /// A message that claims a longer body than its bound is refused before more of it is kept.
    explicit HandshakeQueue(MessageBound maxBodySize) : maxBodySize_(maxBodySize) {}

    /// Ends the life of all views. Fails when a message waiting is longer than the bound; the queue is then empty.
    [[nodiscard]] bool append(ByteView fragment);
    /// Nothing until the first message is complete.
    std::optional<HandshakeMessage> front() const;
    /// There must be a front message.
    HandshakeMessage pop();
    void clear() {
        bytes_.clear();
        offset_ = 0;
    }
    /// Not even a part of a message is waiting.
    bool empty() const { return offset_ == bytes_.size(); }

private:
    bool claimsTooMuch() const;

    MessageBound maxBodySize_;
    DataBuffer bytes_;
    size_t offset_ = 0;
};

}  // namespace vantrel::tls
