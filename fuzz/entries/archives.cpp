// ZIP, TAR and self-extractors. Members are decoded but never written under their own names.
#include "api/archive/cls_zip.h"
#include "api/archive/cls_zip_entry.h"
#include "archive/tar/untar.h"
#include "archive/zip/zip_entry.h"
#include "core/data_source.h"
#include "core/progress_monitor.h"
#include "entry.h"
#include "fixtures.h"

namespace vantrel::fuzz {

namespace {

void zip(ByteView input, LogBase& log) {
    const auto archive = makeRef<ClsZip>();
    archive->SetPassword(kPassword);
    if (!archive->OpenFromMemory(input)) return;
    ProgressMonitor progress;
    LimitedOutput output;
    for (const auto& entry : archive->model().entries()) {
        ignore(entry->getFileName(), entry->getComment(), entry->getLastModTime());
        ignore(entry->inflateToOutput(output, progress, log));
    }
    ignore(archive->GetDirectoryAsXML());
    DataBuffer rewritten;
    if (!output.failed()) ignore(archive->WriteToMemory(rewritten));
}

void tar(ByteView input, LogBase& log) {
    std::string listing;
    _vnMemoryDataSource listed(input);
    ignore(listTar(listed, "utf-8", listing, log));

    DataBuffer member;
    _vnMemoryDataSource searched(input);
    ignore(untarFirstMatching(searched, "*.txt", false, {}, member, log));

    ProgressMonitor progress;
    TarExtractor extractor({.charset = "ibm437", .suppressOutput = true, .debugLog = true}, {}, progress.events());
    extractor.xmlEntries = &listing;
    if (extractor.writeBytes(input, log)) ignore(extractor.FinishStreamingUntar(log));
}

}  // namespace

Entries archiveEntries() {
    return {{"zip", zip}, {"tar", tar}};
}

}  // namespace vantrel::fuzz
