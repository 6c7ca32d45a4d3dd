// Construction of length-limited Huffman codes, shared by the deflate and bzip2 encoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel {

constexpr size_t kMaxHuffmanSymbols = 288;
constexpr unsigned kMaxHuffmanLength = 20;

/// Gives every symbol that occurs a length of at most `maxLength`, and the others 0. The code is always complete: if
/// fewer than two symbols occur, unused ones fill it up. The frequencies must add up to less than 2^23.
void makeCodeLengths(std::span<const uint32_t> frequencies, unsigned maxLength, std::span<uint8_t> lengths);

/// Numbers the codes canonically: by length, then by symbol.
void assignCodes(std::span<const uint8_t> lengths, std::span<uint32_t> codes);

}  // namespace vantrel
