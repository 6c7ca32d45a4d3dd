/*
 * Derives a key from a password with Argon2, at a cost in memory and time set by the parameters.
 * The inputs are hashed to a seed, which fills the first two blocks of each lane. Every further
 * block is then mixed from its predecessor and an earlier block, pass by pass and slice by slice.
 * The last blocks of all lanes are XORed and hashed to the wanted size.
 */
#include "crypto/keys/argon2.h"

#include <array>
#include <vector>

#include "crypto/hash/blake2b.h"
#include "crypto/keys/key_encoding.h"

namespace vantrel {
namespace {

constexpr uint32_t kVersion = 0x13;
constexpr uint32_t kSlices = 4;
constexpr size_t kBlockWords = 128;
constexpr uint32_t kBlockBytes = 8 * kBlockWords;
constexpr uint64_t kMaxMemoryKiB = 1 << 20;
// The limit is on memory times passes: at the full 1 GiB, 16 passes are the most allowed.
constexpr uint64_t kMaxWorkKiB = 16 << 20;

using Block = std::array<uint64_t, kBlockWords>;

DigestValue blake2b(ByteView data, size_t size) {
    return _vnBlake2b::blake2bBytes(data, {}, size).value();
}

// H' of section 3.3.
DataBuffer longHash(ByteView data, uint32_t size) {
    DataBuffer input = secretBuffer();
    input.appendUint32_le(size);
    input.append(data);
    DataBuffer out = secretBuffer();
    DigestValue link = blake2b(input, std::min<size_t>(size, kMaxDigestSize));
    // Each link but the last gives only its first half. With 64-byte digests, 100 bytes are made
    // of 32, 32 and a last link of 36; 1024 bytes take 30 halves and a full link.
    while (size - out.size() > kMaxDigestSize) {
        out.append(link.view().first(kMaxDigestSize / 2));
        link = blake2b(link, std::min(size - out.size(), kMaxDigestSize));
    }
    out.append(link.view());
    return out;
}

[[gnu::always_inline]] inline void mixStep(uint64_t& sum, uint64_t addend, uint64_t& target, int rotation) {
    // The product uses only the low halves, and everything wraps at 64 bits. With sum 3 and addend
    // 5, the new sum is 3 + 5 + 2 * 3 * 5 = 38.
    sum += addend + 2 * uint64_t{static_cast<uint32_t>(sum)} * static_cast<uint32_t>(addend);
    target = std::rotr(target ^ sum, rotation);
}

[[gnu::always_inline]] inline void mix(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
    mixStep(a, b, d, 32);
    mixStep(c, d, b, 24);
    mixStep(a, b, d, 16);
    mixStep(c, d, b, 63);
}

// P of section 3.6, over eight pairs of words that lie `stride` apart.
template <size_t stride>
[[gnu::always_inline]] inline void permute(uint64_t* words) {
    // With a stride of 2 the sixteen words are consecutive; with 16, v(2) is words[16] and v(3) is
    // words[17].
    const auto v = [words](size_t index) -> uint64_t& { return words[index / 2 * stride + index % 2]; };
    mix(v(0), v(4), v(8), v(12));
    mix(v(1), v(5), v(9), v(13));
    mix(v(2), v(6), v(10), v(14));
    mix(v(3), v(7), v(11), v(15));
    // The first four calls mix the columns of a 4 by 4 square of words, these four its diagonals.
    mix(v(0), v(5), v(10), v(15));
    mix(v(1), v(6), v(11), v(12));
    mix(v(2), v(7), v(8), v(13));
    mix(v(3), v(4), v(9), v(14));
}

// XORs G(first, second) of section 3.5 into the target.
void compressInto(Block& target, const Block& first, const Block& second) {
    Block work;
    for (size_t i = 0; i < kBlockWords; ++i) {
        // The plain XOR goes into the target before the permutation overwrites `work`, as the
        // result needs both. The target's old value stays mixed in, which later passes rely on;
        // for a plain assignment the target must be zero.
        work[i] = first[i] ^ second[i];
        target[i] ^= work[i];
    }
    for (size_t row = 0; row < 8; ++row) permute<2>(work.data() + 16 * row);
    for (size_t column = 0; column < 8; ++column) permute<16>(work.data() + 2 * column);
    for (size_t i = 0; i < kBlockWords; ++i) target[i] ^= work[i];
}

class Memory {
public:
    // The division rounds down, so all lanes get four equal segments: 100 KiB and 3 lanes make
    // segments of 8 and 96 blocks in all. The parameters are held by reference and must outlive
    // this object.
    Memory(const Argon2Parameters& parameters, ByteView seed)
        : parameters_(parameters),
          segmentLength_(parameters.memoryKiB / (kSlices * parameters.parallelism)),
          laneLength_(kSlices * segmentLength_),
          blocks_(size_t{laneLength_} * parameters.parallelism) {
        for (uint32_t lane = 0; lane < parameters.parallelism; ++lane) {
            for (uint32_t column = 0; column < kSeedBlocks; ++column) seedBlock(seed, lane, column);
        }
    }

    void fillSegment(uint32_t pass, uint32_t slice, uint32_t lane) {
        const bool isFirstHalf = pass == 0 && slice < kSlices / 2;
        const bool independent =
            parameters_.variant == Argon2Variant::I || (parameters_.variant == Argon2Variant::Id && isFirstHalf);
        const bool isFirst = pass == 0 && slice == 0;
        const uint32_t start = isFirst ? kSeedBlocks : 0;
        Block addresses{};
        for (uint32_t index = start; index < segmentLength_; ++index) {
            // An address block serves 128 indexes. The test for `start` is needed because the very
            // first segment begins at index 2, which is no multiple of 128.
            if (independent && (index == start || index % kBlockWords == 0)) {
                addresses = addressBlock(pass, slice, lane, index / kBlockWords + 1);
            }
            const uint32_t column = slice * segmentLength_ + index;
            // The block before column 0 is the lane's last one, left by the pass before. In pass 0
            // this never arises, as filling starts at column 2.
            const Block& previous = at(lane, (column + laneLength_ - 1) % laneLength_);
            const uint64_t random = independent ? addresses[index % kBlockWords] : previous[0];
            // During the first slice, other lanes have no finished segment to refer to.
            const uint32_t otherLane = isFirst ? lane : static_cast<uint32_t>(random >> 32) % parameters_.parallelism;
            const uint32_t otherColumn =
                referenceColumn(pass, slice, index, otherLane == lane, static_cast<uint32_t>(random));
            compressInto(at(lane, column), previous, at(otherLane, otherColumn));
        }
    }

    DataBuffer finalBlock() {
        DataBuffer bytes = secretBuffer();
        for (size_t i = 0; i < kBlockWords; ++i) {
            uint64_t word = 0;
            for (uint32_t lane = 0; lane < parameters_.parallelism; ++lane) word ^= at(lane, laneLength_ - 1)[i];
            bytes.appendUint64_le(word);
        }
        return bytes;
    }

private:
    static constexpr uint32_t kSeedBlocks = 2;

    Block& at(uint32_t lane, uint32_t column) { return blocks_[size_t{lane} * laneLength_ + column]; }

    void seedBlock(ByteView seed, uint32_t lane, uint32_t column) {
        DataBuffer input = secretBuffer(seed);
        input.appendUint32_le(column);
        input.appendUint32_le(lane);
        const DataBuffer bytes = longHash(input, kBlockBytes);
        for (size_t i = 0; i < kBlockWords; ++i) at(lane, column)[i] = loadLe64(bytes.data() + 8 * i);
    }

    // Section 3.4.1.2.
    Block addressBlock(uint32_t pass, uint32_t slice, uint32_t lane, uint64_t counter) const {
        // The words not listed are zero. The counter starts at 1 and changes with each address
        // block of a segment.
        const Block input{
            pass, lane, slice, blocks_.size(), parameters_.passes, static_cast<uint32_t>(parameters_.variant), counter};
        Block once{};
        Block twice{};
        compressInto(once, {}, input);
        compressInto(twice, {}, once);
        return twice;
    }

    // Section 3.4.2.
    uint32_t referenceColumn(uint32_t pass, uint32_t slice, uint32_t index, bool sameLane, uint64_t random) const {
        // Candidates are the finished segments, three of them after pass 0, and in the same lane
        // also the blocks already made in this one. The decrement leaves out the immediate
        // predecessor, which is mixed in anyway.
        uint64_t candidates = (pass == 0 ? slice : kSlices - 1) * segmentLength_ + (sameLane ? index : 0);
        if (sameLane || index == 0) --candidates;
        // Squaring favours short distances, and so recent blocks. The distance stays below
        // `candidates`, as the squared value is scaled to under 2^32.
        const uint64_t distance = candidates * (random * random >> 32) >> 32;
        const uint32_t oldest = pass == 0 ? 0 : (slice + 1) * segmentLength_;
        // With segments of 8, at pass 1, slice 1, index 3 in the same lane, there are 26
        // candidates from column 16 on. Distance 0 gives (16 + 26 - 1) % 32 = 9, two before the
        // current column 11.
        return static_cast<uint32_t>((oldest + candidates - 1 - distance) % laneLength_);
    }

    const Argon2Parameters& parameters_;
    uint32_t segmentLength_;
    uint32_t laneLength_;
    std::vector<Block, WipingAllocator<Block>> blocks_;
};

DigestValue initialHash(ByteView password, const Argon2Parameters& parameters, uint32_t size) {
    DataBuffer input = secretBuffer();
    for (const uint32_t number : {parameters.parallelism, size, parameters.memoryKiB, parameters.passes, kVersion,
                                  static_cast<uint32_t>(parameters.variant)}) {
        input.appendUint32_le(number);
    }
    // Each field follows its length, so bytes cannot move from password to salt without changing
    // the hash. The two empty fields still add their zero lengths.
    for (const ByteView field : {password, parameters.salt.view(), ByteView(), ByteView()}) {
        input.appendUint32_le(static_cast<uint32_t>(field.size()));
        input.append(field);
    }
    return blake2b(input, kMaxDigestSize);
}

}  // namespace

std::optional<DataBuffer> argon2(ByteView password, const Argon2Parameters& parameters, uint32_t size, LogBase& log) {
    const uint64_t memoryKiB = parameters.memoryKiB;
    // Each lane needs at least 8 blocks, so that a segment has two and the seed blocks fit in the
    // first.
    if (size == 0 || parameters.passes == 0 || parameters.parallelism == 0 ||
        memoryKiB / (2 * kSlices) < parameters.parallelism) {
        return log.fail("Invalid Argon2 parameters.");
    }
    // The product is taken in 64 bits, where it cannot overflow.
    if (memoryKiB > kMaxMemoryKiB || memoryKiB * parameters.passes > kMaxWorkKiB) {
        return log.fail("The Argon2 parameters ask for too much memory or time.");
    }
    Memory memory(parameters, initialHash(password, parameters, size));
    for (uint32_t pass = 0; pass < parameters.passes; ++pass) {
        for (uint32_t slice = 0; slice < kSlices; ++slice) {
            if (log.abortRequested()) return log.fail("Aborted by application.");
            // All lanes must finish a slice before the next begins, since blocks may refer to
            // finished segments of other lanes.
            for (uint32_t lane = 0; lane < parameters.parallelism; ++lane) memory.fillSegment(pass, slice, lane);
        }
    }
    return longHash(memory.finalBlock(), size);
}

}  // namespace vantrel
