/*
 * Settles what an entry shows and where it lands on disk. A value the user set wins over the
 * stored one, which subclasses supply through virtual methods. Extraction paths are built from the
 * cleaned name and joined to the run's directory as untrusted.
 */
#include "archive/zip/zip_entry.h"

#include "archive/zip/zip_system.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "fs/file_sys.h"
#include "fs/untrusted_name.h"

namespace vantrel {

ZipEntryBase::ZipEntryBase(ZipSystem& model, Kind kind) : model_(model), kind_(kind), id_(VantrelRand::nextSerial()) {}

std::string ZipEntryBase::getFileName() {
    std::string name = name_ ? *name_ : storedName();
    cleanPathChars(name);
    return name;
}

void ZipEntryBase::setFileName(std::string_view name) {
    name_ = name;
    model_.forgetNames();
}

VantrelSysTime ZipEntryBase::getLastModTime() {
    return ownTime_ ? VantrelSysTime::fromDosDateTime(*ownTime_) : getDefaultLastModTime();
}

void ZipEntryBase::setTextFlag(bool isText) {
    textFlag_ = isText;
    textFlagSet_ = true;
}

void ZipEntryBase::applyArchiveDefaults() {
    if (!textFlagSet_) textFlag_ = model_.textFlag;
    // The default level stands for "not chosen", so an explicit 6 also gives way to the archive's
    // level.
    if (getCompressionLevel() == zip::kDefaultLevel) setCompressionLevel(model_.compressionLevel());
}

void ZipEntryBase::inheritFrom(ZipEntryBase& old) {
    id_ = old.id_;
    // A replacement may have no stored name to fall back on, so the old entry's effective name is
    // fixed here.
    name_ = old.name_ ? *old.name_ : old.getFileName();
    comment_ = old.comment_;
    ownTime_ = old.ownTime_;
    level_ = old.level_;
    textFlag_ = old.textFlag_;
    textFlagSet_ = old.textFlagSet_;
}

std::optional<std::string> ZipEntryBase::targetPath(const ZipExtraction& run, LogBase& log) {
    std::string name = getFileName();
    if (run.noPath) stripDirectory(name);
    return joinUntrustedName(run.directory, name, log);
}

bool ZipEntryBase::targetExists(const ZipExtraction& run) {
    LogNull quiet;
    const auto path = targetPath(run, quiet);
    // A refused name counts as nothing there.
    return path && FileSys::checkExistence(*path, quiet) == Existence::exists;
}

}  // namespace vantrel
