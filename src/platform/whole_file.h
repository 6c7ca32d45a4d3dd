// The file calls behind core/file_io.h, which reads and writes files in one piece. Paths are the caller's (see
// nativePath), and a failure leaves its reason in errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantrel {

class WholeFile {
public:
    enum class Mode { Read, Replace, Append };

    /// Opening a directory fails.
    WholeFile(std::string_view path, Mode mode);
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();

    bool isOpen() const { return descriptor_ >= 0; }
    /// The size when it was opened. Pipes and generated files report 0 whatever they hold.
    uint64_t size() const { return size_; }

    [[nodiscard]] bool seek(uint64_t offset);
    /// Reads until `into` is full or the file ends, and returns the number of bytes read.
    std::optional<size_t> read(std::span<uint8_t> into);
    /// Also fails for the write errors that only show on closing.
    [[nodiscard]] bool writeAndClose(std::span<const uint8_t> bytes);

private:
    bool close();

    int descriptor_ = -1;
    uint64_t size_ = 0;
};

}  // namespace vantrel
