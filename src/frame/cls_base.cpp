/*
 * Implements the shared properties and calls that take more than a one-line body. Most work on the
 * object's own log, while the threading and progress keywords change state that other objects use
 * too.
 */
#include "frame/cls_base.h"

#include "core/file_io.h"
#include "core/process_settings.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "core/version.h"
#include "platform/clock.h"

namespace vantrel {

ClsBase::ClsBase() = default;

ClsBase::~ClsBase() {
    tag_ = 0;
}

bool ClsBase::toText(std::string& out) {
    out.clear();
    return false;
}

std::string_view ClsBase::get_Version() const {
    return kVersion;
}

void ClsBase::put_UncommonOptions(std::string_view options) {
    log_.setUncommonOptions(options);
    // SingleThreaded wins when both keywords are present. With neither, the mode set earlier stays
    // in force.
    if (log_.hasUncommonOption("SingleThreaded")) {
        VantrelCritSec::setSingleThreaded(true);
    } else if (log_.hasUncommonOption("MultiThreaded")) {
        VantrelCritSec::setSingleThreaded(false);
    }
    // Nothing here switches this off again, even when later options lack the keyword.
    if (log_.hasUncommonOption("VerboseProgress")) processSettings.verboseProgress = true;
}

void ClsBase::put_PercentDoneScale(int scale) {
    percentDoneScale_ = ProgressMonitor::clampScale(scale);
}

bool ClsBase::SaveLastError(std::string_view path) const {
    path = trimmed(path);
    // The write gets a log of its own, so saving leaves the log being saved unchanged.
    LogNull quiet;
    return !path.empty() && writeFileUtf8(path, asBytes(log_.getXml()), quiet);
}

void ClsBase::SleepMs(int milliseconds) const {
    sleepMs(milliseconds);
}

}  // namespace vantrel
