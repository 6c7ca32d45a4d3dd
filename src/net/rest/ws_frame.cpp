/*
 * Builds and reads the header in front of a WebSocket frame's payload, XORs payloads with the mask
 * key and computes the handshake's accept value. parseWsFrameHeader and wsFrameHeader mirror each
 * other over the same bit and length constants, and both leave the payload to maskWsPayload.
 * Nothing is kept between calls, so a caller that masks a payload in pieces passes the running
 * offset.
 */
#include "net/rest/ws_frame.h"

#include <cstring>

#include "core/base64.h"
#include "core/byte_reader.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

constexpr uint8_t kFinalBit = 0x80;
constexpr uint8_t kMaskBit = 0x80;
constexpr uint8_t kLength16 = 126;
constexpr uint8_t kLength64 = 127;
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

struct OpcodeName {
    uint8_t opcode;
    std::string_view name;
};

constexpr OpcodeName kOpcodeNames[] = {
    {wsOpcode::kContinuation, "Continuation"},
    {wsOpcode::kText, "Text"},
    {wsOpcode::kBinary, "Binary"},
    {wsOpcode::kClose, "Close"},
    {wsOpcode::kPing, "Ping"},
    {wsOpcode::kPong, "Pong"},
};

}  // namespace

std::optional<std::string_view> wsOpcodeName(uint8_t opcode) {
    for (const auto& row : kOpcodeNames) {
        if (row.opcode == opcode) return row.name;
    }
    return std::nullopt;
}

bool isKnownWsOpcode(uint8_t opcode) {
    return wsOpcodeName(opcode).has_value();
}

std::optional<WsFrameHeader> parseWsFrameHeader(ByteView bytes) {
    ByteReader in(bytes);
    WsFrameHeader header;
    const uint8_t first = in.u8();
    const uint8_t second = in.u8();
    header.final = (first & kFinalBit) != 0;
    header.opcode = first & 0x7F;
    header.masked = (second & kMaskBit) != 0;
    const uint8_t length = second & 0x7F;
    header.payloadLength = length == kLength16 ? in.u16() : length == kLength64 ? in.u64() : length;
    if (header.masked) {
        const ByteView key = in.bytes(header.key.size());
        if (in.ok()) std::memcpy(header.key.data(), key.data(), key.size());
    }
    // One check covers the reads above, so a header cut off at any point gives nothing. For a
    // masked frame with a 300-byte payload, the size set below is 2 + 2 + 4 = 8.
    if (!in.ok()) return std::nullopt;
    header.size = bytes.size() - in.remaining();
    return header;
}

DataBuffer wsFrameHeader(bool final, uint8_t opcode, uint64_t payloadLength, const WsMaskKey* key) {
    DataBuffer header;
    header.appendChar(static_cast<uint8_t>((final ? kFinalBit : 0) | (opcode & 0x7F)));
    const uint8_t mask = key ? kMaskBit : 0;
    // Takes the shortest form: up to 125 in the byte itself, 126 to 65535 in two more bytes,
    // anything longer in eight.
    if (payloadLength < kLength16) {
        header.appendChar(static_cast<uint8_t>(mask | payloadLength));
    } else if (payloadLength <= UINT16_MAX) {
        header.appendChar(mask | kLength16);
        header.appendUint16_be(static_cast<uint16_t>(payloadLength));
    } else {
        header.appendChar(mask | kLength64);
        header.appendUint64_be(payloadLength);
    }
    if (key) header.append(ByteView(key->data(), key->size()));
    return header;
}

void maskWsPayload(MutableByteView bytes, const WsMaskKey& key, uint64_t offset) {
    // The key turned to start at `offset`, then repeated to fill a word.
    uint8_t turned[8];
    // With offset 6 the first byte takes key[2], then key[3], key[0] and key[1], since 6 % 4 = 2.
    for (size_t i = 0; i < sizeof turned; ++i) turned[i] = key[(offset + i) % key.size()];
    uint64_t word;
    std::memcpy(&word, turned, sizeof word);
    size_t at = 0;
    for (; at + sizeof word <= bytes.size(); at += sizeof word) {
        uint64_t block;
        // Copying through memcpy allows any alignment. Block and key word are loaded the same way,
        // so the machine's byte order does not matter.
        std::memcpy(&block, bytes.data() + at, sizeof block);
        block ^= word;
        std::memcpy(bytes.data() + at, &block, sizeof block);
    }
    // `at` starts here as a multiple of eight, so the index carries on in step with the words
    // above.
    for (; at < bytes.size(); ++at) bytes[at] ^= turned[at % sizeof turned];
}

std::string wsAcceptValue(std::string_view key) {
    // The key is hashed as the text of the header, without decoding its Base64 first.
    return toBase64(_vnHash::hashBufferSet({asBytes(key), asBytes(kAcceptGuid)}, HashId::Sha1));
}

}  // namespace vantrel
