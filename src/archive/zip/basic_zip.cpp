#include "archive/zip/basic_zip.h"

#include "core/log_base.h"
#include "core/output.h"

namespace vantrel {

bool BasicZip::appendData(std::string_view name, ByteView content, LogBase& log) {
    return archive_.model().appendDataEntry(name, DataBuffer(content), log) != nullptr;
}

bool BasicZip::writeToMemory(DataBuffer& out, ProgressMonitor& progress, LogBase& log) {
    out.clear();
    return archive_.writeZipToDb(out, progress, log);
}

bool BasicZip::isDirectory(size_t index) const {
    ZipEntryBase* entry = archive_.model().entryAt(index);
    return entry && entry->isDirectory();
}

std::optional<std::string> BasicZip::getEntryFilename(size_t index) const {
    ZipEntryBase* entry = archive_.model().entryAt(index);
    return entry ? std::optional(entry->getFileName()) : std::nullopt;
}

bool BasicZip::inflateEntryToDb(size_t index, DataBuffer& out, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "inflateEntryToDb");
    ZipEntryBase* entry = archive_.model().entryAt(index);
    OutputDataBuffer output(out);
    return entry && entry->inflateToOutput(output, progress, log);
}

}  // namespace vantrel
