#pragma once

#include <string>
#include <string_view>

#include "platform/file_status.h"

namespace vantrel {

/// The entries of one directory, without "." and "..", in the order that the system gives them.
class DirectoryReader {
public:
    DirectoryReader() = default;
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader() { close(); }

    FileError open(const std::string& path);
    /// Opens the current entry of `parent`, which must be a real directory and not a link to one.
    FileError openEntryOf(const DirectoryReader& parent);
    void close();
    bool isOpen() const { return stream_ != nullptr; }

    /// The status of the directory itself.
    FileError status(FileStatus& status) const;

    /// Moves to the next entry; false after the last.
    bool next();

    /// The current entry. A link is reported as a link.
    std::string_view entryName() const { return name_; }
    FileKind entryKind() const { return kind_; }
    FileError entryStatus(Links links, FileStatus& status) const;
    /// Deletes the current entry: a file, a link or an empty directory.
    FileError removeEntry();

private:
    FileError adopt(int descriptor);
    int descriptor() const;

    void* stream_ = nullptr;
    const char* name_ = "";
    FileKind kind_ = FileKind::other;
};

}  // namespace vantrel
