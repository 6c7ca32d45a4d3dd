#pragma once

#include <string>
#include <string_view>

#include "fs/find_file.h"

namespace vantrel {

/// Walks a directory tree breadth-first, one entry at a time. Directories that cannot be read are passed over.
class DirTreeWalker {
public:
    DirTreeWalker() { setBaseDir("."); }

    const std::string& baseDir() const { return baseDir_; }
    /// Stores the absolute form.
    void setBaseDir(std::string_view directory);

    /// Moves to the first entry; false when there is none.
    bool beginIterate(LogBase& log);
    bool advancePosition(LogBase& log);
    bool doneIterating() const { return done_; }

    /// The current entry. The paths are empty once the walk is done.
    const _vnFindFile& entry() const { return finder_; }
    std::string fullPath() const;
    std::string relativePath() const;

    bool recurse = true;

private:
    bool enterNextDirectory(LogBase& log);

    std::string baseDir_;
    std::string currentDir_;
    DirectoryQueue pending_;
    _vnFindFile finder_;
    bool done_ = true;
};

}  // namespace vantrel
