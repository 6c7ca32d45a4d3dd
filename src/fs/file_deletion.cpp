#include "fs/file_deletion.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "fs/file_matching.h"
#include "fs/file_sys.h"
#include "fs/paths.h"
#include "platform/caller_path.h"
#include "platform/directory_reader.h"

namespace vantrel::FileSys {
namespace {

/// Works through open directories, so that a link put in place of one meanwhile cannot lead it astray.
bool deleteEntries(DirectoryReader& directory, const std::string& path, LogBase& log) {
    bool allDeleted = true;
    while (directory.next()) {
        const std::string entryPath = joinPath(path, directory.entryName());
        const bool isDirectory = directory.entryKind() == FileKind::directory;
        if (DirectoryReader below; isDirectory && !below.openEntryOf(directory)) {
            allDeleted &= deleteEntries(below, entryPath, log);
        }
        const FileError error = directory.removeEntry();
        if (error && !error.isNotFound()) {
            allDeleted = false;
            if (log.verbose()) {
                log.LogData(isDirectory ? "failedToDeleteDir" : "failedToDeleteFile", entryPath);
            }
        }
    }
    return allDeleted;
}

}  // namespace

bool deleteTree(std::string_view directory, LogBase& log) {
    if (trimmed(directory).empty()) {
        return log.fail("The path of the directory tree to delete is empty.");
    }
    if (directory.find('*') != std::string_view::npos) {
        return log.fail("Cannot use wildcards when deleting a directory tree.");
    }
    std::string path = nativePath(directory);
    while (path.size() > 1 && path.ends_with('/')) {
        path.pop_back();  // With a trailing slash the system would follow a link.
    }
    LogNull quiet;
    if (getFileType(path, quiet) == FileType::symbolicLink) {
        return deleteFile(path, log);
    }
    DirectoryReader reader;
    const FileError unreadable = reader.open(path);  // Then it is only removed, which works if it is empty.
    const bool emptied = unreadable || deleteEntries(reader, path, log);
    if (!removeDirectory(path, log)) {
        log.LogData("failedToDeleteDir", directory);
        return false;
    }
    return emptied;
}

void deleteMatchingFiles(std::string_view pattern, bool logOnly, LogBase& log) {
    if (!pattern.ends_with("*.*")) {
        log.LogError("expected wildcarded path ending in *.*");
        log.LogData("deleteMatchingPath", pattern);
        return;
    }
    const std::string directory = removeFilenamePart(pattern);
    const std::string namePattern = getFilenamePart(pattern);
    DirectoryReader reader;
    if (reader.open(directory.empty() ? "." : directory)) {
        return;
    }
    while (reader.next()) {
        if (reader.entryKind() == FileKind::directory || !matchesSearchPattern(reader.entryName(), namePattern)) {
            continue;
        }
        log.LogData("deleteFile", joinPath(directory, reader.entryName()));
        if (!logOnly) {
            (void)reader.removeEntry();
        }
    }
}

}  // namespace vantrel::FileSys
