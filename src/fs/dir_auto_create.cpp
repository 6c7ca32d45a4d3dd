#include "fs/dir_auto_create.h"

#include "core/log_base.h"
#include "core/string_edit.h"
#include "fs/file_sys.h"
#include "platform/caller_path.h"

namespace vantrel::DirAutoCreate {
namespace {

bool ensureOneDir(const std::string& path, LogBase& log, std::vector<std::string>* created) {
    if (FileSys::isDirectory(path)) {
        return true;
    }
    if (!FileSys::createDir(path, log)) {
        return false;
    }
    if (created != nullptr) {
        created->push_back(path);
    }
    return true;
}

bool failAt(std::string_view message, std::string_view path, LogBase& log) {
    log.LogError(message);
    log.LogData("path", path);
    return false;
}

bool ensureLevels(std::string path, LogBase& log, std::vector<std::string>* created) {
    LogContextExitor context(log, "ensureDir");
    path.resize(path.find_last_not_of('/') + 1);
    if (path.empty() || FileSys::isDirectory(path)) {
        return true;
    }
    const size_t firstSlash = path.find('/', path.find_first_not_of('/'));
    for (size_t end = firstSlash; end != std::string::npos; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        if (!ensureOneDir(level, log, created)) {
            return failAt("Cannot ensure directory existence (2)", level, log);
        }
    }
    if (ensureOneDir(path, log, created)) {
        return true;
    }
    const bool singleLevel = firstSlash == std::string::npos;
    return failAt(singleLevel ? "Cannot ensure directory existence (1)" : "Cannot ensure directory existence (3)", path,
                  log);
}

}  // namespace

bool ensureDir(std::string_view path, LogBase& log, std::vector<std::string>* created) {
    return ensureLevels(nativePath(trimmed(path)), log, created);
}

bool ensureFile(std::string_view filePath, LogBase& log, std::vector<std::string>* created) {
    LogContextExitor context(log, "ensureFile");
    const std::string path = nativePath(trimmed(filePath));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || ensureLevels(path.substr(0, slash), log, created);
}

}  // namespace vantrel::DirAutoCreate
