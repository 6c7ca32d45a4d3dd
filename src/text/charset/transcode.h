// The inner loop of the charset conversions: any reader of characters joined to any writer, with nothing in between.
#pragma once

#include "core/data_buffer.h"
#include "core/utf.h"
#include "text/charset/code_page_table.h"

namespace vantrel::transcode {

/// One character of the input, or the bytes that fail to be one.
struct Decoded {
    char32_t character;
    unsigned length;
    bool valid = true;
};

// A reader's `read` is given at least one byte, or one whole unit of UTF-16.

struct Utf8Reader {
    bool readsAscii() const { return true; }

    Decoded read(const uint8_t* in, size_t available) const {
        const char32_t lead = in[0];
        if (lead < 0x80) return {lead, 1};
        unsigned length = 1;
        const unsigned announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t character = lead & (0xFF >> announced);
        for (; length < announced && length < available && (in[length] & 0xC0) == 0x80; ++length) {
            character = character << 6 | (in[length] & 0x3F);
        }
        static constexpr char32_t kLeastOfLength[] = {0, 0x80, 0x80, 0x800, 0x10000};
        const bool valid = length == announced && character >= kLeastOfLength[length] && character <= kMaxCodePoint &&
                           !isSurrogate(character);
        return {character, length, valid};
    }
};

/// Little-endian. Half a surrogate pair is read as a character of its own.
struct Utf16Reader {
    bool readsAscii() const { return false; }

    Decoded read(const uint8_t* in, size_t available) const {
        const char32_t unit = loadLe16(in);
        if (isHighSurrogate(unit) && available >= 4 && isLowSurrogate(loadLe16(in + 2))) {
            return {joinSurrogates(unit, loadLe16(in + 2)), 4};
        }
        return {unit, 2};
    }
};

class TableReader {
public:
    /// `badPairsAreOneError` makes two bytes without a mapping one error instead of an error in the first.
    TableReader(const CodePageTable& table, bool badPairsAreOneError)
        : units_(table.units()),
          doubleByte_(table.isDoubleByte()),
          ascii_(table.isAsciiCompatible()),
          badPairsAreOneError_(badPairsAreOneError) {}

    bool readsAscii() const { return ascii_; }

    Decoded read(const uint8_t* in, size_t available) const {
        const bool maybePair = doubleByte_ && in[0] >= 0x80 && available >= 2;
        if (maybePair) {
            if (const char16_t unit = units_[loadBe16(in)]) return {unit, 2};
        }
        if (units_[in[0]] != 0 || in[0] == 0) return {units_[in[0]], 1};
        return {0, maybePair && badPairsAreOneError_ ? 2U : 1U, false};
    }

private:
    const char16_t* units_;
    bool doubleByte_;
    bool ascii_;
    bool badPairsAreOneError_;
};

// A writer's `write` gives the end of what it wrote, or null for a character that it cannot write.

/// Leaves out U+0000, which would end the text for most of those who read it.
struct Utf8Writer {
    bool keepsAscii() const { return true; }

    uint8_t* write(char32_t character, uint8_t* out) const {
        const auto continuation = [character](int shift) { return 0x80 | (character >> shift & 0x3F); };
        if (character < 0x80) {
            *out = static_cast<uint8_t>(character);
            return out + (character != 0);
        }
        if (character < 0x800) {
            storeBe16(out, static_cast<uint16_t>((0xC0 | character >> 6) << 8 | continuation(0)));
            return out + 2;
        }
        if (character <= kMaxUtf16Unit) {
            storeLe32(out, 0xE0 | character >> 12 | continuation(6) << 8 | continuation(0) << 16);
            return out + 3;
        }
        storeLe32(out, 0xF0 | character >> 18 | continuation(12) << 8 | continuation(6) << 16 | continuation(0) << 24);
        return out + 4;
    }
};

/// Little-endian.
struct Utf16Writer {
    bool keepsAscii() const { return false; }

    uint8_t* write(char32_t character, uint8_t* out) const {
        if (character <= kMaxUtf16Unit) {
            storeLe16(out, static_cast<uint16_t>(character));
            return out + 2;
        }
        storeLe16(out, static_cast<uint16_t>(0xD800 + ((character - 0x10000) >> 10)));
        storeLe16(out + 2, static_cast<uint16_t>(0xDC00 + (character & 0x3FF)));
        return out + 4;
    }
};

struct TableWriter {
    const CodePageTable& table;

    bool keepsAscii() const { return table.isAsciiCompatible(); }

    uint8_t* write(char32_t character, uint8_t* out) const {
        const uint16_t code = character <= kMaxUtf16Unit ? table.codeOf(static_cast<char16_t>(character)) : 0;
        if (code == 0 && character != 0) return nullptr;
        if (code > 0xFF) *out++ = static_cast<uint8_t>(code >> 8);
        *out = static_cast<uint8_t>(code);
        return out + 1;
    }
};

/// Copies the bytes from 1 to 127 that lead the next eight, and returns how many there were.
inline size_t copyAsciiWord(const uint8_t* in, uint8_t* out) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
    const uint64_t word = loadLe64(in);
    storeLe64(out, word);
    return static_cast<size_t>(std::countr_zero(((word - kOnes) | word) & kHighBits)) / 8;
}

/// Converts up to the first bytes that cannot be read or written, and returns the input from there on.
template <class Reader, class Writer>
ByteView convertCleanRun(const Reader reader, const Writer writer, ByteView input, DataBuffer& output) {
    constexpr size_t kWord = 8;
    constexpr size_t kMostGrowth = 3;  // one byte becoming three of UTF-8
    const bool copiesAscii = reader.readsAscii() && writer.keepsAscii();
    const uint8_t* in = input.data();
    const uint8_t* const end = in + input.size();
    uint8_t* out = output.extend(input.size() * kMostGrowth + kWord).data();
    while (in != end) {
        const auto available = static_cast<size_t>(end - in);
        if (copiesAscii && in[0] != 0 && in[0] < 0x80 && available >= kWord) {
            const size_t copied = copyAsciiWord(in, out);
            in += copied;
            out += copied;
            continue;
        }
        const Decoded decoded = reader.read(in, available);
        uint8_t* const written = decoded.valid ? writer.write(decoded.character, out) : nullptr;
        if (!written) break;
        in += decoded.length;
        out = written;
    }
    output.truncate(static_cast<size_t>(out - output.data()));
    return {in, end};
}

}  // namespace vantrel::transcode
