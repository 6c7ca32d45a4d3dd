#include "compress/legacy/unshrink.h"

#include <array>
#include <bitset>

#include "compress/bit_io.h"
#include "core/log_base.h"

namespace vantrel {
namespace {

constexpr unsigned kMinWidth = 9;
constexpr unsigned kMaxWidth = 13;
constexpr uint32_t kCodeCount = 1U << kMaxWidth;
constexpr uint32_t kControlCode = 256;  // the codes below it are the bytes
constexpr uint32_t kWiden = 1;
constexpr uint32_t kPartialClear = 2;

class StringTable {
public:
    // Spells `code`, which follows a code whose string was `previous`. Empty if its chain of parents has no end.
    ByteView spell(uint32_t code, ByteView previous) {
        size_t start = stack_.size();
        for (; code > kControlCode && inUse_[code]; code = parents_[code]) {
            if (start == 0) return {};
            stack_[--start] = lastBytes_[code];
        }
        // A free code is the one that this very step defines: the previous string and its own first byte.
        const bool isFree = code > kControlCode;
        if (isFree ? previous.empty() || previous.size() >= start : start == 0) return {};
        stack_[--start] = isFree ? previous[0] : static_cast<uint8_t>(code);
        if (isFree) copyBytes(&stack_[start -= previous.size()], previous);
        return ByteView(stack_).subspan(start);
    }

    // Gives the lowest free code to a new string; a full table stays as it is.
    void add(uint32_t parent, uint8_t lastByte) {
        while (searchFrom_ < kCodeCount && inUse_[searchFrom_]) ++searchFrom_;
        if (searchFrom_ == kCodeCount) return;
        inUse_[searchFrom_] = true;
        parents_[searchFrom_] = static_cast<uint16_t>(parent);
        lastBytes_[searchFrom_] = lastByte;
    }

    // Frees the codes that are nobody's parent.
    void clearLeaves() {
        std::bitset<kCodeCount> hasChild;
        for (uint32_t code = kControlCode + 1; code < kCodeCount; ++code) {
            if (inUse_[code]) hasChild[parents_[code]] = true;
        }
        inUse_ &= hasChild;
        searchFrom_ = kControlCode + 1;
    }

private:
    std::bitset<kCodeCount> inUse_;
    std::array<uint16_t, kCodeCount> parents_{};
    std::array<uint8_t, kCodeCount> lastBytes_{};
    std::array<uint8_t, kCodeCount> stack_{};
    uint32_t searchFrom_ = kControlCode + 1;
};

}  // namespace

bool unshrinkBytes(ByteView input, uint64_t uncompressedSize, DataBuffer& out, LogBase& log) {
    LsbBitReader bits;
    bits.setInput(input);
    StringTable table;
    unsigned width = kMinWidth;
    uint32_t previousCode = 0;
    size_t previousLength = 0;
    for (uint64_t remaining = uncompressedSize; remaining > 0 && bits.has(width);) {
        const uint32_t code = bits.take(width);
        if (code == kControlCode) {
            if (!bits.has(width)) break;
            const uint32_t command = bits.take(width);
            if (command == kWiden && ++width > kMaxWidth) return log.fail("(Unshrink) The code width exceeds 13 bits.");
            if (command == kPartialClear) table.clearLeaves();
            continue;
        }
        const ByteView string = table.spell(code, out.view().last(previousLength));
        if (string.empty()) return log.fail("(Unshrink) A code stands for no string.");
        if (previousLength > 0) table.add(previousCode, string[0]);
        previousCode = code;
        previousLength = string.size() < remaining ? string.size() : static_cast<size_t>(remaining);
        out.append(string.first(previousLength));
        remaining -= previousLength;
    }
    return true;
}

}  // namespace vantrel
