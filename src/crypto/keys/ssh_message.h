// The data types of SSH (RFC 4251 section 5), for messages and key files alike.
#pragma once

#include <string_view>
#include <vector>

#include "core/byte_reader.h"
#include "crypto/pubkey/bignum/mp_int.h"

namespace vantrel {

class LogBase;

namespace SshMessage {

inline void pack_bool(bool value, DataBuffer& out) {
    out.appendChar(value ? 1 : 0);
}
inline void pack_uint32(uint32_t value, DataBuffer& out) {
    out.appendUint32_be(value);
}
inline void pack_uint64(uint64_t value, DataBuffer& out) {
    out.appendUint64_be(value);
}
void pack_binString(ByteView bytes, DataBuffer& out);
inline void pack_string(std::string_view text, DataBuffer& out) {
    pack_binString(asBytes(text), out);
}
/// An empty name means UTF-8.
void pack_stringCharset(std::string_view text, std::string_view charset, DataBuffer& out);
/// An mpint from a big-endian magnitude, which may have leading zeros.
void pack_mpintBytes(ByteView magnitude, DataBuffer& out);
void pack_bignum(const mp_int& value, DataBuffer& out);

/// What payloadMsgType gives for an empty payload.
inline constexpr unsigned kNoMessage = 999999;

inline unsigned payloadMsgType(ByteView payload) {
    return payload.empty() ? kNoMessage : payload.front();
}

}  // namespace SshMessage

/// A ByteReader, which brings bytes and integers, that also reads the other types of SSH.
class SshReader : public ByteReader {
public:
    static constexpr size_t kMaxTextLength = 65000;
    static constexpr size_t kMaxBinaryLength = 99'000'000;

    explicit SshReader(ByteView payload) : ByteReader(payload), size_(payload.size()) {}

    bool parseBool() { return u8() != 0; }
    std::string_view parseString();
    std::vector<std::string_view> parseNameList();
    /// These log why they fail, unless the reader had failed before.
    ByteView parseBinaryString(LogBase& log);
    /// The bytes are taken as unsigned.
    mp_int parseMpInt(LogBase& log) { return mp_int::fromBytes(parseBinaryString(log)); }

private:
    size_t size_;
};

}  // namespace vantrel
