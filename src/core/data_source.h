// The byte source that encoders, uploads and archivers read from.
#pragma once

#include <optional>

#include "core/bytes.h"

namespace vantrel {

class LogBase;
class ProgressMonitor;
class _vnOutput;

/// A good size for the blocks in which files and streams are moved.
inline constexpr size_t kStreamBlockSize = 256 * 1024;

class _vnDataSource {
public:
    _vnDataSource() = default;
    _vnDataSource(const _vnDataSource&) = delete;
    virtual ~_vnDataSource() = default;

    /// Reads at least one byte and returns the count, or 0 at the end. Nothing, with the reason logged, when the read
    /// fails or the call was asked to abort.
    [[nodiscard]] std::optional<size_t> read(MutableByteView buffer, LogBase& log);
    /// Like read, but stops short of filling the buffer only at the end.
    [[nodiscard]] std::optional<size_t> readFully(MutableByteView buffer, LogBase& log);
    /// Copies everything that is left.
    [[nodiscard]] bool copyToOutput(_vnOutput& output, LogBase& log);

    uint64_t totalRead() const { return totalRead_; }
    /// Reports what is read from now on as consumed progress; null stops that.
    void countProgress(ProgressMonitor* progress) { progress_ = progress; }

    /// Sources that cannot go back refuse this.
    [[nodiscard]] virtual bool seekAbsolute(uint64_t /*position*/, LogBase&) { return false; }
    virtual uint64_t position() const { return totalRead_; }
    /// The whole size, where it is known beforehand.
    virtual std::optional<uint64_t> size() const { return std::nullopt; }

protected:
    virtual std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) = 0;

private:
    ProgressMonitor* progress_ = nullptr;
    uint64_t totalRead_ = 0;
};

/// Reads bytes that someone else keeps alive.
class _vnMemoryDataSource final : public _vnDataSource {
public:
    explicit _vnMemoryDataSource(ByteView bytes) : bytes_(bytes) {}

    bool seekAbsolute(uint64_t position, LogBase& log) override;
    uint64_t position() const override { return position_; }
    std::optional<uint64_t> size() const override { return bytes_.size(); }

private:
    std::optional<size_t> _readSource(MutableByteView buffer, LogBase& log) override;

    ByteView bytes_;
    size_t position_ = 0;
};

}  // namespace vantrel
