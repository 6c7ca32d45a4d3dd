#include "compress/huffman.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

// A leaf is a frequency above a symbol, so that sorting the words sorts the symbols by frequency.
constexpr unsigned kSymbolBits = 9;
constexpr uint32_t kSymbolMask = (1U << kSymbolBits) - 1;

using LengthCounts = std::array<uint32_t, kMaxHuffmanLength + 1>;

// Builds the tree over sorted leaves and counts the leaves at each depth; deeper ones count as `maxLength`.
LengthCounts countDepths(std::span<const uint32_t> leaves, unsigned maxLength) {
    std::array<uint32_t, 2 * kMaxHuffmanSymbols> weights;
    std::array<uint16_t, 2 * kMaxHuffmanSymbols> parents;
    const size_t leafCount = leaves.size();
    for (size_t i = 0; i < leafCount; ++i) {
        weights[i] = leaves[i] >> kSymbolBits;
    }

    // Inner nodes come into being in order of weight, so two queues do the work of a heap.
    const size_t root = 2 * leafCount - 2;
    size_t nextLeaf = 0;
    size_t nextInner = leafCount;
    for (size_t node = leafCount; node <= root; ++node) {
        uint32_t weight = 0;
        for (int side = 0; side < 2; ++side) {
            const bool takeLeaf =
                nextLeaf < leafCount && (nextInner == node || weights[nextLeaf] <= weights[nextInner]);
            const size_t child = takeLeaf ? nextLeaf++ : nextInner++;
            weight += weights[child];
            parents[child] = static_cast<uint16_t>(node);
        }
        weights[node] = weight;
    }

    auto& depths = weights;
    depths[root] = 0;
    LengthCounts counts{};
    for (size_t node = root; node-- > 0;) {
        depths[node] = depths[parents[node]] + 1;
        if (node < leafCount) {
            ++counts[std::min(depths[node], maxLength)];
        }
    }
    return counts;
}

// Lifting deep leaves oversubscribes the code. Each round frees one longest code by pushing a shorter leaf down.
void rebalance(LengthCounts& counts, unsigned maxLength) {
    uint32_t spaceUsed = 0;
    for (unsigned length = 1; length <= maxLength; ++length) {
        spaceUsed += counts[length] << (maxLength - length);
    }
    for (; spaceUsed > (1U << maxLength); --spaceUsed) {
        unsigned length = maxLength - 1;
        while (counts[length] == 0) {
            --length;
        }
        --counts[length];
        counts[length + 1] += 2;
        --counts[maxLength];
    }
}

}  // namespace

void makeCodeLengths(std::span<const uint32_t> frequencies, unsigned maxLength, std::span<uint8_t> lengths) {
    std::array<uint32_t, kMaxHuffmanSymbols> leaves;
    size_t leafCount = 0;
    for (uint32_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        lengths[symbol] = 0;
        if (frequencies[symbol] != 0) {
            leaves[leafCount++] = frequencies[symbol] << kSymbolBits | symbol;
        }
    }
    for (uint32_t symbol = 0; leafCount < 2; ++symbol) {
        if (frequencies[symbol] == 0) {
            leaves[leafCount++] = symbol;
        }
    }
    std::sort(leaves.begin(), leaves.begin() + leafCount);

    LengthCounts counts = countDepths({leaves.data(), leafCount}, maxLength);
    rebalance(counts, maxLength);
    size_t leaf = 0;
    for (unsigned length = maxLength; length > 0; --length) {
        for (uint32_t i = 0; i < counts[length]; ++i) {
            lengths[leaves[leaf++] & kSymbolMask] = static_cast<uint8_t>(length);
        }
    }
}

void assignCodes(std::span<const uint8_t> lengths, std::span<uint32_t> codes) {
    LengthCounts counts{};
    for (const uint8_t length : lengths) {
        ++counts[length];
    }
    LengthCounts nextCode{};
    for (unsigned length = 1; length < kMaxHuffmanLength; ++length) {
        nextCode[length + 1] = (nextCode[length] + counts[length]) << 1;
    }
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        codes[symbol] = lengths[symbol] != 0 ? nextCode[lengths[symbol]]++ : 0;
    }
}

}  // namespace vantrel
