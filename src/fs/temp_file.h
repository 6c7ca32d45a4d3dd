#pragma once

// Temporary files and names, and replacing a file in one step.

#include <optional>
#include <string>
#include <string_view>

#include "fs/io/output_file.h"

namespace vantrel {

/// A new file that only this user can read, deleted with the object unless it was moved away or kept.
class TemporaryFile : public OutputFile {
public:
    ~TemporaryFile() override { discard(); }

    /// An empty directory means the system's. The name is formed as by FileSys::getTempFilename.
    [[nodiscard]] bool create(std::string_view directory, std::string_view prefix, LogBase& log,
                              uint32_t permissions = OpenOptions::kOwnerOnly);
    void keep() { owned_ = false; }
    void discard();

private:
    bool owned_ = false;
};

/// The new content of a file, written aside. The file itself, which may be the operation's own input, stays as it is
/// until commit(); it keeps its permissions and the links to it. A device or a pipe is written directly.
class ReplacementFile final : public TemporaryFile {
public:
    /// `permissions` are for a target that does not exist yet.
    [[nodiscard]] bool open(std::string_view target, LogBase& log,
                            uint32_t permissions = OpenOptions::kDefaultPermissions);
    /// Close any source that reads the target first.
    [[nodiscard]] bool commit(LogBase& log);

private:
    enum class Method { direct, rename, copy };

    std::string target_;
    Method method_ = Method::direct;
};

namespace FileSys {

/// The path of a file that does not exist yet, such as "prefix_Q7ZB.tmp", or "log_4K2A.txt" for the prefix "log.txt".
/// Nothing is created, so somebody else may take the name: the library's own files are TemporaryFile objects.
std::optional<std::string> getTempFilename(std::string_view directory, std::string_view prefix, LogBase& log);

}  // namespace FileSys
}  // namespace vantrel
