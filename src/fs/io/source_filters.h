#pragma once

// Sources that stand in front of another source, which must outlive them.

#include "core/data_buffer.h"
#include "core/data_source.h"

namespace vantrel {

class DataTransform;

/// Decodes the bytes as they are read.
class TransformSource final : public _vnDataSource {
public:
    TransformSource(_vnDataSource& source, DataTransform& transform) : source_(source), transform_(transform) {}

    std::optional<uint64_t> size() const override { return source_.size(); }

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

    _vnDataSource& source_;
    DataTransform& transform_;
};

/// Keeps the CRC-32 of what is read.
class Crc32Source final : public _vnDataSource {
public:
    explicit Crc32Source(_vnDataSource& source) : source_(source) {}

    uint32_t getCrc32() const { return crc_; }
    std::optional<uint64_t> size() const override { return source_.size(); }

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

    _vnDataSource& source_;
    uint32_t crc_ = 0;
};

/// Reads ahead in large blocks, for a reader that takes a few bytes at a time.
class BufferedSource final : public _vnDataSource {
public:
    explicit BufferedSource(_vnDataSource& source) : source_(source), start_(source.position()) {}

    /// Nothing at the end, and after a failure.
    std::optional<uint8_t> getByte(LogBase& log) {
        if (next_ == block_.size() && !refill(log)) return std::nullopt;
        return block_[next_++];
    }
    bool failed() const { return failed_; }

    bool seekAbsolute(uint64_t position, LogBase& log) override;
    uint64_t position() const override { return start_ + next_; }
    std::optional<uint64_t> size() const override { return source_.size(); }

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;
    bool refill(LogBase& log);

    _vnDataSource& source_;
    DataBuffer block_;
    uint64_t start_;  ///< the position of the block's first byte
    size_t next_ = 0;
    bool failed_ = false;
};

}  // namespace vantrel
