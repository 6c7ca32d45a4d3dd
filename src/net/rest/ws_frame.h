// The framing of WebSocket messages (RFC 6455, section 5.2), apart from any connection.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "core/data_buffer.h"

namespace vantrel {

namespace wsOpcode {
inline constexpr uint8_t kContinuation = 0;
inline constexpr uint8_t kText = 1;
inline constexpr uint8_t kBinary = 2;
inline constexpr uint8_t kClose = 8;
inline constexpr uint8_t kPing = 9;
inline constexpr uint8_t kPong = 10;
}  // namespace wsOpcode

/// The name of an opcode, or nothing for one that RFC 6455 does not define.
std::optional<std::string_view> wsOpcodeName(uint8_t opcode);
/// Whether the opcode is one of the six above. The low seven bits of the first byte count, so a reserved bit that is
/// set makes an unknown opcode.
bool isKnownWsOpcode(uint8_t opcode);

using WsMaskKey = std::array<uint8_t, 4>;

struct WsFrameHeader {
    bool final = false;
    uint8_t opcode = 0;
    bool masked = false;
    uint64_t payloadLength = 0;
    WsMaskKey key{};
    size_t size = 0;  ///< of the header itself, in bytes
};

/// The header at the start of `bytes`; nothing while more bytes are needed to hold it all.
std::optional<WsFrameHeader> parseWsFrameHeader(ByteView bytes);

/// The header of a frame that a client sends: masked with `key` when it has one.
DataBuffer wsFrameHeader(bool final, uint8_t opcode, uint64_t payloadLength, const WsMaskKey* key);

/// XORs the bytes with the key, starting at `offset` bytes into the payload, eight bytes at a time where it can.
void maskWsPayload(MutableByteView bytes, const WsMaskKey& key, uint64_t offset = 0);

/// The value of Sec-WebSocket-Accept that answers a Sec-WebSocket-Key (RFC 6455, section 4.2.2).
std::string wsAcceptValue(std::string_view key);

}  // namespace vantrel
