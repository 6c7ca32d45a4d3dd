/*
 * Edits that cannot lengthen the data work in place: the removals move the kept bytes down over
 * the dropped ones and then truncate, and the swaps and masks change bytes through a view without
 * touching its size. Replacement may lengthen the data, so it builds a second buffer and moves
 * that over the first at the end.
 */
#include "core/byte_edit.h"

#include <algorithm>

#include "core/data_buffer.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

// With groups of 4, the bytes 1 2 3 4 5 6 become 4 3 2 1 6 5. Only the local view advances.
template <size_t kGroupSize>
void reverseGroups(MutableByteView bytes) {
    for (; bytes.size() >= kGroupSize; bytes = bytes.subspan(kGroupSize))
        std::ranges::reverse(bytes.first<kGroupSize>());
    std::ranges::reverse(bytes);
}

template <class Predicate>
void removeBytesIf(DataBuffer& data, Predicate isRemoved) {
    data.truncate(static_cast<size_t>(std::remove_if(data.begin(), data.end(), isRemoved) - data.begin()));
}

// The length of the removable escape sequence that starts the text, or 0.
size_t ansiEscapeLength(std::string_view text) {
    // Save the cursor, reset scrolling, move to the far corner, ask where the cursor is, restore it.
    constexpr std::string_view kSizeProbe = "\0337\033[r\033[999;999H\033[6n\0338";
    // Counts the whole sequence from the escape byte to the 'm'; a longer one stays in the data.
    constexpr size_t kLongestColourSequence = 16;
    // The probe begins with ESC 7, so the test for ESC [ below would not match it.
    if (text.starts_with(kSizeProbe)) return kSizeProbe.size();
    if (!text.starts_with("\033[")) return 0;
    const size_t last = text.substr(0, kLongestColourSequence).find('m');
    // "\033[31m" has its 'm' at offset 4, so its length is 5.
    return last == npos ? 0 : last + 1;
}

}  // namespace

void byteSwap16(MutableByteView bytes) {
    reverseGroups<2>(bytes);
}

void byteSwap32(MutableByteView bytes) {
    reverseGroups<4>(bytes);
}

void andBytes(MutableByteView bytes, ByteView mask) {
    const size_t count = std::min(bytes.size(), mask.size());
    for (size_t i = 0; i < count; ++i) bytes[i] &= mask[i];
}

void xorBytes(MutableByteView bytes, ByteView other) {
    const size_t count = std::min(bytes.size(), other.size());
    for (size_t i = 0; i < count; ++i) bytes[i] ^= other[i];
}

ByteView clampRange(ByteView bytes, size_t offset, size_t length) {
    // subspan past the end is undefined, so an offset that is too large becomes an empty rest. Of
    // 10 bytes, offset 8 with length 5 gives the last 2.
    const ByteView rest = bytes.subspan(std::min(offset, bytes.size()));
    return length == 0 ? rest : rest.first(std::min(length, rest.size()));
}

void removeByteOccurances(DataBuffer& data, uint8_t byte) {
    removeBytesIf(data, [=](uint8_t candidate) { return candidate == byte; });
}

void keep7bitNonNull(DataBuffer& data) {
    removeBytesIf(data, [](uint8_t byte) { return byte == 0 || byte >= 0x80; });
}

void keepEvenBytes(DataBuffer& data) {
    // Rounds up, since an odd size has one more even position: 5 bytes keep positions 0, 2 and 4.
    // Reading at 2 * i is never behind writing at i, so no byte is lost before it is read.
    const size_t kept = (data.size() + 1) / 2;
    for (size_t i = 0; i < kept; ++i) data[i] = data[2 * i];
    data.truncate(kept);
}

void nullTerminate(DataBuffer& data) {
    while (data.text().ends_with('\0')) data.shorten(1);
    data.appendChar(0);
}

void removeAnsiEscapes(DataBuffer& data) {
    // `kept` never passes `at`, so writing cannot overtake reading.
    size_t kept = 0;
    for (size_t at = 0; at < data.size();) {
        const size_t skipped = data[at] == '\033' ? ansiEscapeLength(data.text().substr(at)) : 0;
        at += skipped;
        if (skipped == 0) data[kept++] = data[at++];
    }
    data.truncate(kept);
}

size_t replaceAllOccurances(DataBuffer& data, ByteView find, ByteView replacement) {
    DataBuffer result;
    // The result takes the place of `data`, so the secure setting has to be carried over, and is
    // set before any content is copied in.
    if (data.isSecure()) result.setSecure();
    ByteView rest = data;
    size_t count = 0;
    // The search runs over the original bytes only, so a replacement is not searched again: "a" to
    // "aa" in "aba" gives "aabaa" and a count of 2.
    for (size_t at; (at = findMarker(asText(rest), asText(find))) != npos; rest = rest.subspan(at + find.size())) {
        if (count++ == 0) result.reserve(data.size());
        result.append(rest.first(at));
        result.append(replacement);
    }
    // Without a match `data` is left as it was, and nothing has been reserved.
    if (count == 0) return 0;
    result.append(rest);
    data = std::move(result);
    return count;
}

}  // namespace vantrel
