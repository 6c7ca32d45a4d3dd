#include "archive/extracted_file.h"

#include "core/log_base.h"
#include "fs/file_sys.h"

namespace vantrel {

ExtractedFile::~ExtractedFile() {
    LogNull quiet;
    if (removeAtEnd_) FileSys::deleteFile(path_, quiet);
}

bool ExtractedFile::open(LogBase& log) {
    LogNull quiet;
    const std::optional<FileStatus> existing = FileSys::getFileStatus(path_, quiet);
    if (existing && existing->kind == FileKind::other) return log.fail("A device or a pipe is in the file's place.");
    if (!existing || !existing->isRegular()) return create(log);
    if (!mayBeWritten(log)) return false;
    if (existing->linkCount > 1) return FileSys::deleteFile(path_, log) && create(log);
    return replacement_.open(path_, log);
}

bool ExtractedFile::create(LogBase& log) {
    removeAtEnd_ = created_.createFile(path_, log);
    openError_ = created_.openError();
    return created_.isOpen();
}

/// A rename would replace even a file that is in use, or that this user may not write.
bool ExtractedFile::mayBeWritten(LogBase& log) {
    VantrelHandle probe;
    const bool opened = probe.openForAppend(path_, log, FileSharing::exclusive);
    openError_ = probe.openError();
    return opened;
}

bool ExtractedFile::commit(int64_t accessed, int64_t modified, LogBase& log) {
    if (isNew()) {
        created_.setFileTimes(accessed, modified, log);
        if (!created_.closeOutputFile(log)) return false;
        removeAtEnd_ = false;
        return true;
    }
    if (!replacement_.commit(log)) return false;
    FileSys::setFileTimes(path_, accessed, modified, log);
    return true;
}

}  // namespace vantrel
