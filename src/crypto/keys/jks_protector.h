// The key protector of Java's JKS keystores: a salt, the key under a SHA-1 key stream, and a SHA-1 check value.
#pragma once

#include <optional>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// Nothing for a key of fewer than 17 bytes.
std::optional<DataBuffer> jksEncrypt(std::string_view password, ByteView plainKey);
std::optional<DataBuffer> jksDecrypt(std::string_view password, ByteView protectedKey, LogBase& log);

}  // namespace vantrel
