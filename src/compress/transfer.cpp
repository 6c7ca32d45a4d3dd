/*
 * Ties a source and an output, each a file or memory, to one codec run and settles the outcome in
 * close. The source is set first, because toFile compares its path with the one that fromFile
 * stored.
 */
#include "compress/transfer.h"

#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "fs/file_sys.h"
#include "fs/paths.h"

namespace vantrel {

bool Transfer::fromFile(std::string_view path) {
    sourcePath_ = path;
    return sourceFile_.openDataSourceFile(path, log_) && readFrom(sourceFile_);
}

bool Transfer::fromMemory(ByteView bytes) {
    return readFrom(sourceMemory_.emplace(bytes));
}

bool Transfer::toFile(std::string_view path) {
    // A memory source leaves the path empty, which skips this check.
    if (!sourcePath_.empty() && FileSys::isSameFile(sourcePath_, path)) {
        return log_.fail("The input and the output are the same file.");
    }
    output_ = &outputFile_;
    return outputFile_.open(path, log_);
}

bool Transfer::toMemory(DataBuffer& out) {
    memory_ = &out;
    memoryStart_ = out.size();
    output_ = &outputMemory_.emplace(out);
    return true;
}

bool Transfer::close(bool succeeded) {
    if (!succeeded) {
        outputFile_.discard();
        // If the buffer held 10 bytes before and 25 now, it goes back to 10.
        if (memory_) memory_->truncate(memoryStart_);
        return false;
    }
    // Commit comes before the progress is completed, so a late file failure never shows as done.
    if (outputFile_.isOpen() && !outputFile_.commit(log_)) return false;
    progress_.consumeRemaining(log_);
    return true;
}

bool Transfer::readFrom(_vnDataSource& source) {
    source_ = &source;
    // A source of unknown size adds 0 to the total.
    progress_.addToTotal(static_cast<int64_t>(source.size().value_or(0)));
    source.countProgress(&progress_);
    return true;
}

std::string compressedPathFor(std::string_view inPath, std::string_view outPath, std::string_view extension) {
    if (outPath.empty() || !FileSys::isDirectory(outPath)) return std::string(outPath);
    return FileSys::combineDirAndFilename(outPath, inPath).append(extension);
}

std::string uncompressedPathFor(std::string_view inPath, std::string_view outPath) {
    if (outPath.empty() || !FileSys::isDirectory(outPath)) return std::string(outPath);
    const std::string name = getFilenamePart(inPath);
    // "b.tar.gz" becomes "b.tar"; without a dot, rfind gives npos and the whole name stays.
    return FileSys::combineDirAndFilename(outPath, name.substr(0, name.rfind('.')));
}

}  // namespace vantrel
