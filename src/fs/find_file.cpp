#include "fs/find_file.h"

#include "core/log_base.h"
#include "fs/file_sys.h"
#include "platform/caller_path.h"

namespace vantrel {

bool _vnFindFile::openDir(std::string_view directory, LogBase& log) {
    status_.reset();
    openError_ = reader_.open(directory.empty() ? "." : nativePath(directory));
    if (!succeeded(openError_, log)) log.LogBracketed("ffWin32OpenDir_longPath", directory);
    return !openError_;
}

bool _vnFindFile::findNext() {
    status_.reset();
    return reader_.next();
}

void _vnFindFile::closeSearch() {
    status_.reset();
    reader_.close();
}

FileIdentity _vnFindFile::directoryIdentity() const {
    FileStatus directory;
    return reader_.status(directory) ? FileIdentity{} : directory.identity;
}

bool _vnFindFile::isDirectory() const {
    return isLink() ? status().isDirectory() : reader_.entryKind() == FileKind::directory;
}

const FileStatus& _vnFindFile::status() const {
    if (!status_) {
        // A link that leads nowhere, like an entry that has just gone, has an empty status.
        status_.emplace();
        if (!getFileName().empty()) (void)reader_.entryStatus(Links::follow, *status_);
    }
    return *status_;
}

void DirectoryQueue::push(std::string path, bool reachedByLink) {
    (reachedByLink ? linked_ : direct_).push_back(std::move(path));
}

std::optional<std::string> DirectoryQueue::pop() {
    std::deque<std::string>& queue = direct_.empty() ? linked_ : direct_;
    if (queue.empty()) return std::nullopt;
    std::string path = std::move(queue.front());
    queue.pop_front();
    return path;
}

}  // namespace vantrel
