#include "crypto/keys/ssh_message.h"

#include "core/log_base.h"
#include "core/string_split.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

void SshMessage::pack_binString(ByteView bytes, DataBuffer& out) {
    pack_uint32(static_cast<uint32_t>(bytes.size()), out);
    out.append(bytes);
}

void SshMessage::pack_stringCharset(std::string_view text, std::string_view charset, DataBuffer& out) {
    pack_binString(textToCharset(text, charset.empty() ? "utf-8" : charset), out);
}

void SshMessage::pack_mpintBytes(ByteView magnitude, DataBuffer& out) {
    pack_bignum(mp_int::fromBytes(magnitude), out);
}

void SshMessage::pack_bignum(const mp_int& value, DataBuffer& out) {
    pack_binString(value.toIntegerContent(), out);
}

std::string_view SshReader::parseString() {
    const uint32_t length = u32();
    if (length > kMaxTextLength) fail();
    return asText(bytes(length));
}

std::vector<std::string_view> SshReader::parseNameList() {
    return split(parseString(), ',');
}

ByteView SshReader::parseBinaryString(LogBase& log) {
    if (!ok()) return {};
    const bool wasAtEnd = atEnd();
    const uint32_t length = u32();
    if (wasAtEnd) {
        log.LogError("Error 1 parsing binary string");
    } else if (!ok()) {
        log.LogError("Error 2 parsing binary string");
        log.LogDataLong("sz", size_);
    } else if (length > kMaxBinaryLength) {
        log.LogError("Error 3 parsing binary string");
    } else if (length > remaining()) {
        log.LogError("Error 4 parsing binary string");
        log.LogDataLong("sz", size_);
        log.LogDataLong("sLen", length);
        log.LogDataLong("idx", size_ - remaining());
    } else {
        return bytes(length);
    }
    fail();
    return {};
}

}  // namespace vantrel
