#include "net/connection/socks_wire.h"

#include "core/log_base.h"

namespace vantrel::socks {

bool Wire::send(ByteView bytes, std::string_view failure) const {
    return socket.sendBytes(bytes, timeoutMs, params, log) || log.fail(failure);
}

bool Wire::receive(MutableByteView buffer, std::string_view failure) const {
    return socket.receiveExact(buffer, timeoutMs, params, log) || log.fail(failure);
}

std::optional<DataBuffer> Wire::receiveCounted(std::string_view lengthFailure, std::string_view failure) const {
    uint8_t length = 0;
    DataBuffer bytes;
    bytes.setSecure();
    if (!receive({&length, 1}, lengthFailure) || !receive(bytes.extend(length), failure)) return std::nullopt;
    return bytes;
}

std::optional<int> Wire::receivePort(std::string_view failure) const {
    uint8_t bytes[2];
    if (!receive(bytes, failure)) return std::nullopt;
    return loadBe16(bytes);
}

}  // namespace vantrel::socks
