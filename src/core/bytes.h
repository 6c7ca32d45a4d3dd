// Views of bytes, and integers in either byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace vantrel {

using ByteView = std::span<const uint8_t>;
using MutableByteView = std::span<uint8_t>;

// The view borrows the text's memory and must not outlive it.
inline ByteView asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view asText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// May stop at the first difference, so its time can reveal how much matches. Two empty views are
// equal whatever their pointers.
inline bool equalBytes(ByteView a, ByteView b) {
    return asText(a) == asText(b);
}

/// Like equalBytes, in a time that depends only on the sizes. For MACs, tags and other secrets.
bool constantTimeEqual(ByteView a, ByteView b);

/// Copies all of `from`, which may be empty or overlap the destination.
inline void copyBytes(uint8_t* to, ByteView from) {
    // An empty view may hold a null pointer, which memmove must not be given even for a size of 0.
    if (!from.empty()) std::memmove(to, from.data(), from.size());
}

namespace detail {

// Swapping twice restores the value, so load and store can share this. Word must be an integer of
// 2, 4 or 8 bytes, as any size other than 2 and 4 takes the 64-bit swap.
template <std::endian order, class Word>
[[gnu::always_inline]] inline Word inOrder(Word word) {
    if constexpr (order == std::endian::native) {
        return word;
    } else if constexpr (sizeof word == 2) {
        return __builtin_bswap16(word);
    } else if constexpr (sizeof word == 4) {
        return __builtin_bswap32(word);
    } else {
        return __builtin_bswap64(word);
    }
}

template <std::endian order, class Word>
[[gnu::always_inline]] inline Word load(const uint8_t* from) {
    Word word;
    // memcpy allows any alignment, where reading through a cast pointer would not. The caller must
    // ensure that all the bytes of the word are there, since no size is passed.
    std::memcpy(&word, from, sizeof word);
    return inOrder<order>(word);
}

// Word is deduced from the argument, so the parameter type of each wrapper below sets how many
// bytes are written.
template <std::endian order, class Word>
[[gnu::always_inline]] inline void store(uint8_t* to, Word word) {
    word = inOrder<order>(word);
    std::memcpy(to, &word, sizeof word);
}

}  // namespace detail

// clang-format off
inline uint16_t loadBe16(const uint8_t* from) { return detail::load<std::endian::big, uint16_t>(from); }
// The bytes 12 34 56 78 (hex) give 0x12345678 here and 0x78563412 from loadLe32, on any CPU.
inline uint32_t loadBe32(const uint8_t* from) { return detail::load<std::endian::big, uint32_t>(from); }
inline uint64_t loadBe64(const uint8_t* from) { return detail::load<std::endian::big, uint64_t>(from); }
inline uint16_t loadLe16(const uint8_t* from) { return detail::load<std::endian::little, uint16_t>(from); }
inline uint32_t loadLe32(const uint8_t* from) { return detail::load<std::endian::little, uint32_t>(from); }
inline uint64_t loadLe64(const uint8_t* from) { return detail::load<std::endian::little, uint64_t>(from); }

// 0x0102 is written as 01 02 here and as 02 01 by storeLe16.
inline void storeBe16(uint8_t* to, uint16_t value) { detail::store<std::endian::big>(to, value); }
inline void storeBe32(uint8_t* to, uint32_t value) { detail::store<std::endian::big>(to, value); }
inline void storeBe64(uint8_t* to, uint64_t value) { detail::store<std::endian::big>(to, value); }
inline void storeLe16(uint8_t* to, uint16_t value) { detail::store<std::endian::little>(to, value); }
inline void storeLe32(uint8_t* to, uint32_t value) { detail::store<std::endian::little>(to, value); }
inline void storeLe64(uint8_t* to, uint64_t value) { detail::store<std::endian::little>(to, value); }
// clang-format on

}  // namespace vantrel
