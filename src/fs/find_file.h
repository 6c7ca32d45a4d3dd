#pragma once

// Listing one directory, and the bookkeeping of a walk over many.

#include <deque>
#include <optional>
#include <set>
#include <string>

#include "platform/directory_reader.h"

namespace vantrel {

class LogBase;

/// The entries of one directory, without "." and "..". A link counts as what it points to.
class _vnFindFile {
public:
    [[nodiscard]] bool openDir(std::string_view directory, LogBase& log);
    /// Moves to the first entry, then to each further one; false after the last.
    bool findNext();
    void closeSearch();

    const FileError& openError() const { return openError_; }
    FileIdentity directoryIdentity() const;

    std::string_view getFileName() const { return reader_.entryName(); }
    bool isLink() const { return reader_.entryKind() == FileKind::symbolicLink; }
    bool isDirectory() const;
    /// Asks the system only when first called for an entry.
    const FileStatus& status() const;

private:
    DirectoryReader reader_;
    FileError openError_;
    mutable std::optional<FileStatus> status_;
};

/// The directories that a breadth-first walk has still to list. None is entered twice, however links lead; those
/// reached by a link wait for all the others, so that a directory inside the tree is listed under its own name.
class DirectoryQueue {
public:
    void push(std::string path, bool reachedByLink = false);
    std::optional<std::string> pop();
    /// To be asked once a directory is open: false when the walk has been there before.
    bool enter(const _vnFindFile& directory) { return entered_.insert(directory.directoryIdentity()).second; }

private:
    std::deque<std::string> direct_;
    std::deque<std::string> linked_;
    std::set<FileIdentity> entered_;
};

}  // namespace vantrel
