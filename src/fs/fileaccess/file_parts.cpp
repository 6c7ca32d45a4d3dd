#include "fs/fileaccess/file_parts.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"
#include "fs/io/output_file.h"
#include "fs/paths.h"

namespace vantrel {
namespace {

bool writePart(_vnFileDataSource& input, const std::string& path, uint64_t size, LogBase& log) {
    log.LogData("outputFile", path);
    OutputFile part;
    if (!part.createFile(path, log)) return log.fail("Failed to open output file.");
    log.LogData("nextPartPath", path);
    if (part.copyFrom(input, size, log) != size || !part.closeOutputFile(log)) {
        return log.fail("Failed to write output file.");
    }
    log.LogDataLong("numBytesWritten", size);
    return true;
}

bool isOneOf(const PartNames& parts, std::string_view path) {
    for (uint64_t number = 1; FileSys::isFile(parts.pathOf(number)); ++number) {
        if (FileSys::isSameFile(parts.pathOf(number), path)) return true;
    }
    return false;
}

}  // namespace

std::string PartNames::pathOf(uint64_t number) const {
    std::string name(trimmed(prefix));
    name += std::to_string(number) + '.';
    name += trimmed(extension.starts_with('.') ? extension.substr(1) : extension);
    return FileSys::combineDirAndFilename(directory, name);
}

bool splitFile(std::string_view path, const PartNames& parts, int partSize, LogBase& log) {
    if (partSize <= 0) return log.fail("The part size must be greater than zero.");
    _vnFileDataSource input;
    if (!input.openDataSourceFile(path, log)) return log.fail("Failed to open input file.");
    const uint64_t fileSize = input.status().size;
    log.LogDataLong("fileSize", fileSize);
    for (uint64_t number = 1; input.position() < fileSize; ++number) {
        const uint64_t size = std::min(static_cast<uint64_t>(partSize), fileSize - input.position());
        if (!writePart(input, parts.pathOf(number), size, log)) return false;
    }
    return true;
}

bool reassembleFile(const PartNames& parts, std::string_view path, LogBase& log) {
    if (isOneOf(parts, path)) return log.fail("The output file is one of the parts.");
    OutputFile output;
    if (!output.createFile(path, log)) return false;
    for (uint64_t number = 1;; ++number) {
        const std::string partPath = parts.pathOf(number);
        if (number > 1 && !FileSys::fileExists(partPath)) return output.closeOutputFile(log);
        _vnFileDataSource part;
        if (!part.openDataSourceFile(partPath, log) || !output.copyFrom(part, VantrelHandle::kToTheEnd, log)) {
            return false;
        }
    }
}

bool fileContentsEqual(std::string_view firstPath, std::string_view secondPath, LogBase& log) {
    const std::optional<uint64_t> firstSize = FileSys::getFileSize64(firstPath, log);
    const std::optional<uint64_t> secondSize = FileSys::getFileSize64(secondPath, log);
    if (!firstSize || !secondSize) return false;
    if (firstSize != secondSize) {
        log.LogInfo("File sizes are different.");
        return false;
    }
    _vnFileDataSource first;
    _vnFileDataSource second;
    if (!first.openDataSourceFile(firstPath, log) || !second.openDataSourceFile(secondPath, log)) return false;

    DataBuffer storage;
    const MutableByteView blocks = storage.extend(2 * kStreamBlockSize);
    const MutableByteView firstBlock = blocks.first(kStreamBlockSize);
    const MutableByteView secondBlock = blocks.last(kStreamBlockSize);
    for (;;) {
        const std::optional<size_t> count = first.readFully(firstBlock, log);
        if (!count) return log.fail("Failed to read more from file 1 source.");
        const std::optional<size_t> secondCount = second.readFully(secondBlock, log);
        if (!secondCount) return log.fail("Failed to read more from file 2 source.");
        if (count != secondCount) return log.fail("Failed to read equal amounts from each file.");
        if (!equalBytes(firstBlock.first(*count), secondBlock.first(*count))) return false;
        if (*count < kStreamBlockSize) return true;
    }
}

}  // namespace vantrel
