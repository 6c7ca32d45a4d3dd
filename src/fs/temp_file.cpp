/*
 * Creates files under random names and uses them to replace the content of a target.
 * ReplacementFile::open() settles the method: rename over the target, copy into it, or write it
 * directly. The caller then writes the new content, and commit() finishes by the same method.
 * owned_ marks a temporary that discard() still has to delete.
 */
#include "fs/temp_file.h"

#include <array>

#include "core/log_base.h"
#include "fs/file_sys.h"
#include "fs/paths.h"
#include "platform/caller_path.h"
#include "platform/entropy.h"
#include "platform/file_operations.h"

namespace vantrel {
namespace {

constexpr int kMostCandidates = 201;
constexpr int kQuietCandidates = 11;
constexpr std::string_view kReplacementPrefix = ".vantrel.tmp";

// Puts the random part before the last dot: "report.txt" may become "report_AB12.txt", and an
// empty prefix "x_AB12.tmp". Four characters out of 36 give about 1.68 million names, so callers
// must expect a name to be taken.
std::string randomPath(std::string_view directory, std::string_view prefix) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

    std::array<uint8_t, 4> random{};
    fillRandom(random);
    std::string suffix = "_";
    for (const uint8_t byte : random) suffix += kAlphabet[byte % kAlphabet.size()];

    std::string name(prefix.empty() ? "x" : prefix);
    if (name.find('.') == std::string::npos) name += ".tmp";
    name.insert(name.rfind('.'), suffix);
    return FileSys::combineDirAndFilename(directory, name);
}

}  // namespace

bool TemporaryFile::create(std::string_view directory, std::string_view prefix, LogBase& log, uint32_t permissions) {
    discard();
    const std::string folder = directory.empty() ? getTempDirectory() : std::string(directory);
    const OpenOptions options{FileAccessMode::readWrite, FileDisposition::createNew, FileSharing::shared, permissions};
    VantrelHandle file;
    LogNull quiet;
    for (int attempt = 0; attempt < kMostCandidates; ++attempt) {
        std::string path = randomPath(folder, prefix);
        if (file.openFile(path, options, quiet)) {
            adopt(std::move(file), std::move(path));
            owned_ = true;
            return true;
        }
        // Only a taken name is worth another try; an error such as a missing directory would come
        // back each time.
        if (file.openError().code() != FileErrorCode::fileExists) break;
    }
    log.LogError("Failed to create a temporary file.");
    log.LogData("directory", folder);
    return succeeded(file.openError(), log);
}

void TemporaryFile::discard() {
    LogNull quiet;
    closeOutputFile(quiet);
    // Cleared as it is tested, so a second call cannot delete a file that has since taken the
    // name.
    if (std::exchange(owned_, false)) FileSys::deleteFile(path(), quiet);
}

bool ReplacementFile::open(std::string_view target, LogBase& log, uint32_t permissions) {
    discard();
    LogNull quiet;
    target_ = FileSys::getFinalPathName(target, quiet).value_or(nativePath(target));
    const std::optional<FileStatus> existing = FileSys::getFileStatus(target_, quiet);
    // A bare "a.txt" becomes "./a.txt" to give it a directory. With an empty one, create() would
    // use the temporary directory, which may lie on another file system, where a rename fails.
    const std::string directory = FileSys::removeFilenamePart(target_.starts_with('/') ? target_ : "./" + target_);

    if (existing && existing->isRegular()) {
        // A rename would part the file from its other names, and needs a directory that can be written.
        const bool canRename = existing->linkCount == 1 && create(directory, kReplacementPrefix, quiet);
        method_ = canRename ? Method::rename : Method::copy;
        return canRename || create("", kReplacementPrefix, log);
    }
    const bool isNew = !target_.empty() && !FileSys::fileExists(target_);
    if (isNew && create(directory, kReplacementPrefix, quiet, permissions)) {
        method_ = Method::rename;
        return true;
    }
    // Left for targets that are not regular files, and for new ones whose directory takes no
    // temporary. Here the writes reach the target before commit().
    method_ = Method::direct;
    return createFile(target_, log);
}

bool ReplacementFile::commit(LogBase& log) {
    if (failed()) return log.fail("The new content of the file is incomplete.");
    if (method_ == Method::direct) return closeOutputFile(log);
    if (method_ == Method::copy) {
        // Once the target is emptied, an abort request must not stop the copy.
        LogNull unabortable;
        VantrelHandle target;
        // Rewinding comes first, so that a failure there leaves the target untouched.
        if (!seekAbsolute(0, log) || !target.openForWrite(target_, log)) return false;
        if (target.copyFrom(handle(), VantrelHandle::kToTheEnd, unabortable) && target.closeHandle(log)) return true;
        // The target may now be half written, so the temporary, which has the full content, is
        // kept and its path logged.
        keep();
        log.LogData("newContentKeptIn", path());
        return log.fail("Failed to write the file.");
    }
    // The renamed file brings its own access rights, so those of an existing target are taken over
    // first.
    const bool sameAccess = !FileSys::fileExists(target_) || handle().adoptAccessOf(target_, log);
    if (!sameAccess || !closeOutputFile(log) || !FileSys::moveFileReplace(path(), target_, log)) return false;
    keep();
    return true;
}

// Only finds a name that is free at this moment and creates nothing. From the twelfth attempt on,
// taken names are logged.
std::optional<std::string> FileSys::getTempFilename(std::string_view directory, std::string_view prefix, LogBase& log) {
    LogContextExitor context(log, "getTempFilename");
    for (int attempt = 0; attempt < kMostCandidates; ++attempt) {
        std::string path = randomPath(directory, prefix);
        if (!fileExists(path)) return path;
        if (attempt >= kQuietCandidates) log.LogData("targetAlreadyExists", path);
    }
    return std::nullopt;
}

}  // namespace vantrel
