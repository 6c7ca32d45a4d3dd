// In-place rewrites of binary data. For searching it, use the string functions over asText().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/bytes.h"

namespace vantrel {

class DataBuffer;

/// Reverse every group of two or four bytes; a shorter last group is reversed too.
void byteSwap16(MutableByteView bytes);
void byteSwap32(MutableByteView bytes);

// These work on as many bytes as both have.
void andBytes(MutableByteView bytes, ByteView mask);
void xorBytes(MutableByteView bytes, ByteView other);

/// Up to `length` bytes from `offset` on, where a length of 0 means all the rest.
ByteView clampRange(ByteView bytes, size_t offset, size_t length);

void removeByteOccurances(DataBuffer& data, uint8_t byte);
void keep7bitNonNull(DataBuffer& data);
/// Keeps the bytes at positions 0, 2, 4 ...
void keepEvenBytes(DataBuffer& data);
/// Makes the content end in exactly one zero byte.
void nullTerminate(DataBuffer& data);
/// Removes a terminal's colour sequences and its size probe.
void removeAnsiEscapes(DataBuffer& data);

/// Returns the number of replacements, made from the left without overlap.
size_t replaceAllOccurances(DataBuffer& data, ByteView find, ByteView replacement);

}  // namespace vantrel
