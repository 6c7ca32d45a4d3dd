#include "archive/zip/unzip.h"

#include "archive/zip/zip_system.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

ProgressEvent::ZipEntryInfo describe(ZipEntryBase& entry, std::string_view name) {
    return {name, entry.getCompressedSize(), entry.getUncompressedSize(), entry.isDirectory()};
}

/// Selects first, so that the total for the progress is known and the new files do not sway the choice.
class Unzipper {
public:
    Unzipper(ZipSystem& model, const UnzipOptions& options, ProgressMonitor& progress, LogBase& log)
        : model_(model), options_(options), progress_(progress), log_(log) {
        const std::string_view directory = trimmed(options.directory);
        run_.directory = directory.empty() ? "." : directory;
        run_.noPath = options.ignoreDirectories;
        run_.clearReadOnly = model.clearReadOnlyAttr;
    }

    bool run() {
        LogContextExitor context(log_, "unzipFromBaseDir");
        return (select() || log_.fail("Unzip aborted by application")) && extract();
    }

    int count() const { return run_.count; }

private:
    /// False after an abort.
    bool select() {
        if (progress_.abortCheck(log_)) return false;
        if (log_.verbose()) log_.LogDataLong("numEntries", model_.entries().size());
        uint64_t total = 0;
        for (const auto& entry : model_.entries()) {
            if (progress_.abortCheck(log_)) return false;
            if (!isWanted(*entry)) continue;
            selected_.push_back(entry.get());
            if (!entry->isDirectory()) total += entry->getUncompressedSize();
        }
        log_.LogDataLong("totalSizeToUnzip", total);
        progress_.progressReset(static_cast<int64_t>(total), log_);
        return true;
    }

    bool isWanted(ZipEntryBase& entry) {
        const std::string name = entry.getFileName();
        if (options_.onlyNewer && !entry.isDirectory() && !entry.isNewerThanTarget(run_)) {
            return skip(entry, name, "excludeNotNewer");
        }
        if (!model_.overwriteExisting && entry.targetExists(run_)) return skip(entry, name, "excludeNoOverwrite");
        if (options_.pattern && !vnMatchesWildcard(name, *options_.pattern, model_.caseSensitive)) return false;
        if (!progress_.events().ZipToBeUnzipped(describe(entry, name))) return true;
        if (log_.verbose()) log_.LogData("excludeByCallback", name);
        return false;
    }

    bool skip(ZipEntryBase& entry, const std::string& name, std::string_view reason) {
        if (log_.verbose()) log_.LogData(reason, name);
        progress_.events().ZipSkippedForUnzip(describe(entry, name));
        progress_.progressInfo("skippedForUnzip", name);
        return false;
    }

    bool extract() {
        bool allSucceeded = true;
        for (ZipEntryBase* entry : selected_) {
            if (!entry->inflateToDir(run_, progress_, log_)) {
                allSucceeded = false;
            } else if (progress_.hasSink()) {
                const std::string name = entry->getFileName();
                if (progress_.events().ZipFileUnzipped(describe(*entry, name))) return allSucceeded;
                progress_.progressInfo("fileUnzipped", name);
            }
            if (progress_.abortCheck(log_)) return allSucceeded;
        }
        progress_.consumeRemaining(log_);
        return allSucceeded;
    }

    ZipSystem& model_;
    const UnzipOptions& options_;
    ProgressMonitor& progress_;
    LogBase& log_;
    ZipExtraction run_;
    std::vector<ZipEntryBase*> selected_;
};

}  // namespace

std::optional<int> unzipEntries(ZipSystem& model, const UnzipOptions& options, ProgressMonitor& progress,
                                LogBase& log) {
    log.LogDataLong("oemCodePage", model.oemCodePage);
    log.LogData("unzipDir", options.directory);
    if (options.pattern) log.LogData("matchPattern", *options.pattern);
    log.LogDataLong("onlyNewer", int{options.onlyNewer});
    log.LogDataLong("ignoreZipDirs", int{options.ignoreDirectories});

    progress.events().UnzipBegin();
    progress.progressInfo("unzipBegin", "unzipBegin");
    Unzipper unzipper(model, options, progress, log);
    const bool succeeded = unzipper.run();
    progress.events().UnzipEnd();
    progress.progressInfo("unzipEnd", "unzipEnd");

    log.LogDataLong("numUnzipped", unzipper.count());
    if (!succeeded) return log.fail("Not all files extracted successfully.");
    return unzipper.count();
}

}  // namespace vantrel
