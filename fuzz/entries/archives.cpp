// ZIP, TAR, PE images and self-extractors. Members are decoded but never written under their own names.
#include "api/archive/cls_zip.h"
#include "api/archive/cls_zip_entry.h"
#include "archive/pe/exe_image.h"
#include "archive/sfx/payload_reader.h"
#include "archive/tar/untar.h"
#include "archive/zip/zip_entry.h"
#include "core/data_source.h"
#include "core/progress_monitor.h"
#include "entry.h"
#include "fixtures.h"

namespace vantrel::fuzz {

namespace {

// Runs one input through four container readers and hands the results to ignore, so that only the
// act of reading counts and not the answers. The functions share no state: each builds its own
// reader over the input, and archiveEntries pairs them with their names. In zip the password is
// set before the archive is opened, all entries inflate into one LimitedOutput, and the archive is
// written back only if that output has not failed.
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
    // A source of its own, so that the search starts at the first byte wherever the listing
    // stopped.
    _vnMemoryDataSource searched(input);
    ignore(untarFirstMatching(searched, "*.txt", false, {}, member, log));

    ProgressMonitor progress;
    TarExtractor extractor({.charset = "ibm437", .suppressOutput = true, .debugLog = true}, {}, progress.events());
    // The extractor keeps a pointer to listing, which is declared earlier and so outlives it.
    extractor.xmlEntries = &listing;
    if (extractor.writeBytes(input, log)) ignore(extractor.FinishStreamingUntar(log));
}

/// An icon file may follow the image, behind the word "ICON".
void pe(ByteView input, LogBase& log) {
    constexpr std::string_view kIconMarker = "ICON";
    const auto image = ExeImage::load(asFile(input, "in.exe"), log);
    if (!image) return;
    // Looked up before the removal below, which would leave nothing to find.
    if (const auto resource = image->getNamedResource("DATA")) ignore(DataBuffer(*resource));
    image->removeNamedResource("DATA");
    // The last marker counts, so an image that contains the word itself is not cut short. With the
    // marker at offset 900 the icon starts at 904; without one the icon step is skipped.
    if (const size_t marker = asText(input).rfind(kIconMarker); marker != std::string_view::npos) {
        ignore(image->replaceIcon(asFile(input.subspan(marker + kIconMarker.size()), "in.ico"), 0, log));
    }
    // Takes the input file written at the top as the content of the new resource.
    ignore(image->addNamedResource("MORE", "in.exe", log));
    ignore(image->writeExe("out.exe", log));
}

void sfxPayload(ByteView input, LogBase& log) {
    _vnMemoryDataSource source(input);
    PayloadReader reader(source);
    // The three steps run in this order and stop at the first that fails, because each reads on
    // from where the one before it ended.
    if (!reader.findMarker(log) || !reader.readHeader(log) || !reader.readArgs(log)) return;
    reader.setPassword(kPassword);
    if (reader.isEncrypted() && !reader.verifyPassword(log)) return;
    constexpr bool kTestOnly = true;
    // Ends only on a failed extraction or on the record that marks the end. Each turn starts with
    // a fresh record, so nothing carries over from the previous one.
    for (;;) {
        ExtractedRecord record;
        if (!reader.extractSaToFile("out", kTestOnly, record, log) || record.endOfArchive) return;
    }
}

}  // namespace

Entries archiveEntries() {
    return {{"zip", zip}, {"tar", tar}, {"pe", pe}, {"sfx_payload", sfxPayload}};
}

}  // namespace vantrel::fuzz
