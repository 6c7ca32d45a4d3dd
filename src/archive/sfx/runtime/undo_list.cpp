#include "archive/sfx/runtime/undo_list.h"

#include "archive/sfx/runtime/diagnostic_log.h"
#include "core/log_base.h"
#include "fs/file_sys.h"

namespace vantrel {

void UndoList::addDirectories(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) entries_.push_back({path, true});
}

void UndoList::process(DiagnosticLog& log, bool verbose) {
    log.line("processing undo list...");
    LogNull quiet;
    for (; !entries_.empty(); entries_.pop_back()) {
        const auto& [path, isDirectory] = entries_.back();
        if (verbose) log.line((isDirectory ? "(deleteDir) " : "(deleteFile) ") + path);
        const bool removed = isDirectory ? FileSys::removeDirectory(path, quiet) : FileSys::deleteFile(path, quiet);
        if (verbose && !removed) log.line("(failedToDelete) " + path);
    }
}

}  // namespace vantrel
