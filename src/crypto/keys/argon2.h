// Argon2 (RFC 9106), version 0x13, without a secret value or associated data.
#pragma once

#include <optional>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

enum class Argon2Variant : uint32_t { D = 0, I = 1, Id = 2 };

struct Argon2Parameters {
    Argon2Variant variant = Argon2Variant::Id;
    uint32_t memoryKiB = 0;
    uint32_t passes = 0;
    uint32_t parallelism = 0;
    DataBuffer salt;
};

/// The costs come from files, so more than 1 GiB of memory, or 16 GiB over all passes, is refused.
std::optional<DataBuffer> argon2(ByteView password, const Argon2Parameters& parameters, uint32_t size, LogBase& log);

}  // namespace vantrel
