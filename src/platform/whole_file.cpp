#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/caller_path.h"

namespace vantrel {

WholeFile::WholeFile(std::string_view path, Mode mode) {
    constexpr mode_t kNewFilePermissions = 0666;
    const int access = mode == Mode::Read ? O_RDONLY : O_WRONLY | O_CREAT | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    descriptor_ =
        static_cast<int>(TEMP_FAILURE_RETRY(open(nativePath(path).c_str(), access | O_CLOEXEC, kNewFilePermissions)));

    struct stat status;
    if (!isOpen() || fstat(descriptor_, &status) != 0) return;
    size_ = static_cast<uint64_t>(status.st_size);
    if (S_ISDIR(status.st_mode)) {
        close();
        errno = EISDIR;
    }
}

WholeFile::~WholeFile() {
    if (isOpen()) close();
}

bool WholeFile::seek(uint64_t offset) {
    return lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<size_t> WholeFile::read(std::span<uint8_t> into) {
    size_t filled = 0;
    while (filled < into.size()) {
        const ssize_t count = TEMP_FAILURE_RETRY(::read(descriptor_, into.data() + filled, into.size() - filled));
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        filled += static_cast<size_t>(count);
    }
    return filled;
}

bool WholeFile::writeAndClose(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = TEMP_FAILURE_RETRY(write(descriptor_, bytes.data(), bytes.size()));
        if (count < 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(count));
    }
    return close();
}

bool WholeFile::close() {
    // An interrupted close has still released the descriptor, so it is not repeated.
    return ::close(std::exchange(descriptor_, -1)) == 0 || errno == EINTR;
}

}  // namespace vantrel
