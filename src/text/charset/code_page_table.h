// The mapping between one single- or double-byte code page and UTF-16.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel {

/// A code below 0x100 is one byte; any other is a lead byte and a trail byte. In every lookup 0 means "no mapping",
/// so callers treat the zero byte and U+0000, which always map to each other, themselves.
class CodePageTable {
public:
    /// Null for a code page without a table. A table is built on first use, then shared and never freed.
    static const CodePageTable* find(int codePage);

    bool isAsciiCompatible() const { return asciiCompatible_; }
    bool isDoubleByte() const { return units_.size() > 0x100; }

    /// The UTF-16 unit of each code: 0x100 entries, or 0x10000 for a double-byte page.
    const char16_t* units() const { return units_.data(); }

    uint16_t codeOf(char16_t unit) const { return codeRows_[rowOfHighByte_[unit >> 8]][unit & 0xFF]; }

private:
    CodePageTable() = default;

    void load(int codePage);
    void loadSingleByte(int codePage);
    void loadDoubleByte(int codePage);
    void setCode(char16_t unit, uint16_t code);

    bool asciiCompatible_ = true;
    std::vector<char16_t> units_;
    std::array<uint16_t, 0x100> rowOfHighByte_{};
    std::vector<std::array<uint16_t, 0x100>> codeRows_{1};  // row 0 stays empty
};

}  // namespace vantrel
