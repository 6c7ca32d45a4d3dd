// The LZW format of the Unix compress program (.Z files).
#pragma once

#include <memory>

#include "compress/stream_codec.h"

namespace vantrel {

constexpr uint8_t kLzwMagic[] = {0x1F, 0x9D};

/// Whether the data starts with the two magic bytes or with the flags byte that follows them.
enum class LzwMagic { Present, Absent };

/// Writes codes of up to 16 bits, and starts a new table when the old one stops paying.
std::unique_ptr<StreamCodec> makeLzwEncoder(LzwMagic magic);
/// The format has neither an end mark nor a checksum, so data that was cut short decodes without complaint.
std::unique_ptr<StreamCodec> makeLzwDecoder(LzwMagic magic);

}  // namespace vantrel
