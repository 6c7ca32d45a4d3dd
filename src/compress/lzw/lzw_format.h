// What the LZW encoder and decoder must agree on.
#pragma once

#include <cstdint>

namespace vantrel::lzw {

/// The flags byte.
constexpr uint8_t kMaxWidthMask = 0x1F;
constexpr uint8_t kBlockMode = 0x80;  // the clear code is in use

constexpr unsigned kMinWidth = 9;
constexpr unsigned kMaxWidth = 16;
constexpr uint32_t kCodeCount = 1U << kMaxWidth;
constexpr uint32_t kByteCodes = 256;
constexpr uint32_t kClearCode = 256;
constexpr uint32_t kNoCode = UINT32_MAX;

/// Codes go in groups of eight, and a group that is open when the width changes is filled up.
constexpr unsigned codesToEndOfGroup(uint32_t codesAtThisWidth) {
    return (0 - codesAtThisWidth) % 8;
}

}  // namespace vantrel::lzw
