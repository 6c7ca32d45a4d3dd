#include "fs/io/output_file.h"

#include "core/log_base.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"

namespace vantrel {

bool OutputFile::createFile(std::string_view path, LogBase& log, FileSharing sharing) {
    startAt(path, 0);
    return handle_.openForWrite(path, log, sharing);
}

bool OutputFile::openForAppend(std::string_view path, LogBase& log) {
    const auto size = handle_.openForAppend(path, log) ? handle_.getFileSize64(log) : std::nullopt;
    startAt(path, size.value_or(0));
    return size.has_value();
}

void OutputFile::adopt(VantrelHandle handle, std::string path) {
    handle_ = std::move(handle);
    startAt(path, 0);
}

void OutputFile::startAt(std::string_view path, uint64_t position) {
    path_ = path;
    start_ = position_ = position;
    written_ = false;
}

bool OutputFile::_writeBytes(ByteView bytes, LogBase& log) {
    written_ = true;
    if (!handle_.writeBytes(bytes, log)) return false;
    position_ += bytes.size();
    return true;
}

std::optional<uint64_t> OutputFile::copyFrom(_vnFileDataSource& source, uint64_t limit, LogBase& log) {
    written_ = true;
    const std::optional<uint64_t> count = handle_.copyFrom(source.handle_, limit, log);
    position_ += count.value_or(0);
    source.position_ += count.value_or(0);
    return count;
}

bool OutputFile::setFileTime(int64_t time, LogBase& log) {
    if (path_.empty()) return log.fail("Cannot set file time because output file path is empty. (1a)");
    return setFileTimes(time, time, log);
}

bool OutputFile::setFileTimes(int64_t accessed, int64_t modified, LogBase& log) {
    if (path_.empty()) return log.fail("Cannot set file time because output file path is empty. (2a)");
    return isOpen() ? handle_.setFileTimes(accessed, modified, log)
                    : FileSys::setFileTimes(path_, accessed, modified, log);
}

bool OutputFile::truncateAt(uint64_t size, LogBase& log) {
    return seekAbsolute(size, log) && handle_.truncateAt(size, log);
}

bool OutputFile::seekAbsolute(uint64_t position, LogBase& log) {
    if (!handle_.seekAbsolute(static_cast<int64_t>(position), log)) return false;
    position_ = position;
    return true;
}

bool OutputFile::seekToEnd(LogBase& log) {
    const std::optional<uint64_t> size = getFileSize64(log);
    return size && seekAbsolute(*size, log);
}

bool OutputFile::resetOutput(LogBase& log) {
    return !std::exchange(written_, false) || truncateAt(start_, log);
}

}  // namespace vantrel
