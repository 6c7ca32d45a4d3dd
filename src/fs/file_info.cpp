#include "fs/file_info.h"

#include "core/log_base.h"
#include "fs/io/vantrel_handle.h"

namespace vantrel {

bool vnFileInfo::loadFileInfo(std::string_view path, LogBase& log) {
    *this = {};
    const std::optional<FileStatus> status = FileSys::getFileStatus(path, log);
    if (!status) {
        doesNotExist = !FileSys::fileExists(path);
        if (doesNotExist) log.LogError("File does not exist.");
        return false;
    }
    name = path;
    attributes = FileAttributes::of(path, *status);
    isDirectory = status->isDirectory();
    if (VantrelHandle file; status->isRegular() && !file.openForRead(path, log)) {
        inUse = file.openError().isDenied();
        return false;
    }
    size = status->size;
    lastWriteTime = {status->modified};
    creationTime = {status->created};
    lastAccessTime = {status->accessed};
    return true;
}

DosDateTime vnFileInfo::getDosDateTime() const {
    return (isDirectory ? creationTime : lastWriteTime).toSystemTime().toDosDateTime(true);
}

}  // namespace vantrel
