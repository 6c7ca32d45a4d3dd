#include "fs/dir_tree.h"

#include "fs/paths.h"

namespace vantrel {

void DirTreeWalker::setBaseDir(std::string_view directory) {
    baseDir_ = getFullPathname(directory);
}

bool DirTreeWalker::beginIterate(LogBase& log) {
    if (baseDir_.empty()) setBaseDir(".");
    finder_.closeSearch();
    pending_ = {};
    pending_.push(baseDir_);
    done_ = false;
    return advancePosition(log);
}

bool DirTreeWalker::advancePosition(LogBase& log) {
    while (!done_ && !finder_.findNext()) done_ = !enterNextDirectory(log);
    if (!done_ && recurse && finder_.isDirectory()) pending_.push(fullPath(), finder_.isLink());
    return !done_;
}

bool DirTreeWalker::enterNextDirectory(LogBase& log) {
    while (std::optional<std::string> directory = pending_.pop()) {
        if (finder_.openDir(*directory, log) && pending_.enter(finder_)) {
            currentDir_ = std::move(*directory);
            return true;
        }
    }
    finder_.closeSearch();
    return false;
}

std::string DirTreeWalker::fullPath() const {
    return done_ ? "" : joinPath(currentDir_, finder_.getFileName());
}

std::string DirTreeWalker::relativePath() const {
    return done_ ? "" : joinPath(withoutBaseDir(currentDir_, baseDir_), finder_.getFileName());
}

}  // namespace vantrel
