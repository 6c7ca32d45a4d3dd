#pragma once

#include <algorithm>
#include <array>

#include "core/bytes.h"

namespace vantrel {

/// Cuts a stream of bytes into the blocks of a digest or MAC. `compress(blocks, count)` is given whole blocks, straight
/// from the caller's memory where possible.
template <size_t kCapacity>
class BlockBuffer {
public:
    explicit BlockBuffer(size_t blockSize = kCapacity) : blockSize_(static_cast<uint32_t>(blockSize)) {}

    size_t blockSize() const { return blockSize_; }
    size_t pendingSize() const { return pending_; }
    uint64_t totalSize() const { return total_; }

    template <class Compress>
    void update(ByteView data, Compress compress) {
        total_ += data.size();
        if (pending_ > 0) {
            data = data.subspan(keep(data));
            if (pending_ < blockSize_) return;
            flush(compress);
        }
        if (data.size() >= blockSize_) {
            const size_t count = data.size() / blockSize_;
            compress(data.data(), count);
            data = data.subspan(count * blockSize_);
        }
        keep(data);
    }

    /// Ends the message with the marker byte, zeros, and the trailer at the very end of a block.
    template <class Compress>
    void finish(uint8_t marker, ByteView trailer, Compress compress) {
        block_[pending_++] = marker;
        if (pending_ + trailer.size() > blockSize_) flush(compress);
        std::fill(block_.data() + pending_, block_.data() + blockSize_, 0);
        std::copy(trailer.begin(), trailer.end(), block_.data() + blockSize_ - trailer.size());
        pending_ = blockSize_;
        flush(compress);
    }

    /// Fills an incomplete block with zeros and compresses it.
    template <class Compress>
    void flush(Compress compress) {
        if (pending_ == 0) return;
        std::fill(block_.data() + pending_, block_.data() + blockSize_, 0);
        compress(block_.data(), size_t{1});
        pending_ = 0;
    }

private:
    size_t keep(ByteView data) {
        const size_t count = std::min<size_t>(data.size(), blockSize_ - pending_);
        std::copy_n(data.data(), count, block_.data() + pending_);
        pending_ += static_cast<uint32_t>(count);
        return count;
    }

    std::array<uint8_t, kCapacity> block_{};
    uint64_t total_ = 0;
    uint32_t blockSize_;
    uint32_t pending_ = 0;
};

}  // namespace vantrel
