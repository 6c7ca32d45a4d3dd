/*
 * Collects record fragments in one buffer and hands out whole messages as views into it. Popping
 * moves just the offset, and the consumed bytes are removed at the next append, which is why views
 * last until then.
 */
#include "net/tls/handshake_queue.h"

#include "core/byte_reader.h"

namespace vantrel::tls {

bool HandshakeQueue::append(ByteView fragment) {
    if (offset_ != 0) bytes_.removeHead(std::exchange(offset_, 0));
    bytes_.append(fragment);
    if (!claimsTooMuch()) return true;
    bytes_.clear();
    return false;
}

bool HandshakeQueue::claimsTooMuch() const {
    // The header alone decides: with a bound of 100, a claim of 200 is refused when its four
    // header bytes are there.
    for (ByteReader in(bytes_.view().subspan(offset_)); in.remaining() >= HandshakeMessage::kHeaderSize;) {
        const HandshakeType type{in.u8()};
        const size_t size = in.u24();
        if (size > maxBodySize_(type)) return true;
        in.skip(size);
    }
    return false;
}

std::optional<HandshakeMessage> HandshakeQueue::front() const {
    const ByteView waiting = bytes_.view().subspan(offset_);
    ByteReader in(waiting);
    const HandshakeType type{in.u8()};
    const ByteView body = in.prefixed24();
    if (!in.ok()) return std::nullopt;
    return HandshakeMessage{type, waiting.first(HandshakeMessage::kHeaderSize + body.size())};
}

HandshakeMessage HandshakeQueue::pop() {
    const HandshakeMessage message = *front();
    offset_ += message.whole.size();
    return message;
}

}  // namespace vantrel::tls
