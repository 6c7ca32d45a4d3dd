/*
 * Writes a whole archive to the job's output in one forward pass. writeArchive first has every
 * entry write its local header and data, then the central directory, then the end records.
 * written_ collects the entries that made it into the output, and only those get a directory
 * record. directory_ is filled while the directory is written, so the ZIP64 decision and the end
 * records must come after it. An entry left out does not stop the write; it can only clear
 * allIncluded_.
 */
#include "archive/zip/zip_writer.h"

#include <algorithm>

#include "archive/zip/zip_system.h"
#include "core/cp1252.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/progress_monitor.h"
#include "core/string_search.h"

namespace vantrel {

using namespace zip;
using WriteOutcome = ZipEntryBase::WriteOutcome;

// Makes sure that encryptPassword is set whenever encryption is on, borrowing the decrypt password
// if need be. The borrowed one stays in the model after the write.
bool ZipWriter::ensurePassword(ZipSystem& model, LogBase& log) {
    if (model.encryption == ZipEncryption::none || !model.encryptPassword.isEmpty()) return true;
    if (model.decryptPassword.isEmpty()) return log.fail("Cannot create encrypted zip without a password.");
    log.LogInfo("No encrypt password, using decrypt password for encryption.");
    model.encryptPassword = model.decryptPassword;
    return true;
}

void ZipWriter::logSettings() {
    const bool traditional = model_.encryption == ZipEncryption::traditional;
    log_.LogDataLong("oemCodePage", model_.oemCodePage);
    // Traditional encryption is logged as encryption 0 with passwordProtected 1, and AES as 4 with
    // 0. The kinds that only set a marker get a warning, but the write goes on.
    log_.LogDataLong("encryption", traditional ? 0 : static_cast<int>(model_.encryption));
    log_.LogDataLong("passwordProtected", int{traditional});
    log_.LogDataLong("ignoreAccessDenied", int{model_.ignoreAccessDenied});
    if (!traditional && model_.encryption != ZipEncryption::none && model_.encryption != ZipEncryption::winZipAes) {
        log_.LogError("Warning: This Encryption setting enciphers nothing. Set Encryption to 4 for AES.");
    }
}

bool ZipWriter::writeEntriesAndDirectory() {
    logSettings();
    if (!ensurePassword(model_, log_)) return false;
    // Taken over all entries beforehand, so it includes those that are skipped later.
    const auto total = static_cast<int64_t>(model_.totalUncompressedSize());
    log_.LogDataLong("totalSize64", total);
    job_.progress.progressReset(total, log_);
    if (log_.verbose()) log_.LogDataLong("numEntries", model_.entries().size());

    for (const auto& entry : model_.entries()) {
        // With paths discarded, directories get neither a local header nor a directory record.
        if (model_.discardPaths && entry->isDirectory()) continue;
        if (!writeEntry(*entry)) return false;
    }
    return writeCentralDirectory();
}

/// False ends the whole write.
bool ZipWriter::writeEntry(ZipEntryBase& entry) {
    ProgressMonitor& progress = job_.progress;
    const std::string name = entry.getFileName();
    const bool isFile = !entry.isDirectory();
    // True from this callback means skip. The write continues with the next entry, and
    // allIncluded_ stays as it is.
    if (isFile && progress.events().ZipToBeWritten(name, entry.getUncompressedSize())) return true;

    entry.applyArchiveDefaults();
    const WriteOutcome outcome = entry.writeLfhAndData(job_);
    // Checked ahead of the outcome: an entry that cannot be read may be left out, but a failed
    // output ends everything.
    if (job_.output.failed()) return log_.fail("Output failed.");
    if (outcome == WriteOutcome::written) {
        written_.push_back(&entry);
    } else {
        noteLeftOut(outcome, name);
    }
    if (progress.isAborted(log_)) return false;

    if (outcome == WriteOutcome::written && isFile) {
        // Here true from the callback means stop. The write then ends without a central directory,
        // although the entry's data is already in the output.
        if (progress.events().ZipFileZipped({name, entry.writtenSize(), entry.getUncompressedSize()})) return false;
        progress.progressInfo("fileZipped", name);
    }
    return true;
}

// Decides whether the omission counts against allIncluded_. The &= only ever clears the flag, so a
// tolerated entry cannot hide an earlier failure.
void ZipWriter::noteLeftOut(WriteOutcome outcome, std::string_view name) {
    if (outcome == WriteOutcome::accessDenied) {
        if (log_.verbose()) log_.LogInfo("File skipped because access denied");
        allIncluded_ &= model_.ignoreAccessDenied;
        job_.progress.progressInfo("fileAccessDenied", name);
    } else if (outcome == WriteOutcome::fileNotFound) {
        allIncluded_ &= containsSubstring(log_.uncommonOptions(), "ZipAllowFileNotFound");
        job_.progress.progressInfo("fileNotFound", name);
    } else {
        log_.LogData("failedEntry", name);
        allIncluded_ = false;
    }
}

bool ZipWriter::writeCentralDirectory() {
    if (log_.verbose()) {
        constexpr std::string_view kRule = "----------------------------";
        log_.LogInfo(kRule);
        log_.LogInfo("Writing central directory...");
        log_.LogInfo(kRule);
    }
    // The position right after the last entry's data is where the directory starts. The size below
    // is measured from it, so nothing else may be written in between.
    directory_ = {.entryCount = written_.size(), .offset = job_.output.position()};
    for (ZipEntryBase* entry : written_) {
        if (!entry->writeCentralDirEntry(job_)) return false;
    }
    directory_.size = job_.output.position() - directory_.offset;
    log_.LogDataLong("szCentralDir", directory_.size);
    log_.LogDataLong("numCentralDirRecords", directory_.entryCount);
    return true;
}

// Any one value too wide for the classic end record is enough, as with 70000 entries in a small
// archive. Must run after writeCentralDirectory has filled directory_.
bool ZipWriter::needsZip64() {
    if (job_.forceZip64) return true;
    if (directory_.entryCount > kWide16) {
        log_.LogInfo("Need ZIP64 extension because dirCount > 65535");
        return true;
    }
    if (needs64Bits(directory_.offset)) {
        log_.LogInfo("Need ZIP64 extension because offset to central directory too large for 32-bit.");
        return true;
    }
    return needs64Bits(directory_.size);
}

void ZipWriter::appendZip64Records(DataBuffer& out) {
    LogContextExitor context(log_, "zip64_end_of_central_directory");
    uint16_t version = kVersionZip64;
    // Starts at the ZIP64 version and rises to the highest that a written entry used, so the
    // record never claims less than an entry needs.
    for (const ZipEntryBase* entry : written_) version = std::max(version, entry->writtenVersion());
    // The record's own offset, which the locator has to state. This holds only while out is empty
    // and goes to the output next: a directory at 1000 with 200 bytes puts the record at 1200.
    const uint64_t offset = job_.output.position();
    log_.LogDataLong("Zip64EOD_offset", offset);
    if (log_.verbose()) {
        log_.LogDataLong("centralDirSize", directory_.size);
        log_.LogDataLong("centralDirOffset64", directory_.offset);
        log_.LogInfo("Writing Zip64 end-of-central-dir locator");
    }
    const Zip64EndRecord record{.versionMadeBy = version, .versionNeeded = version, .directory = directory_};
    record.appendWithLocator(out, offset);
}

std::string ZipWriter::storedComment(std::string_view comment) {
    if (comment.empty()) return {};
    log_.LogData("zipComment", comment);
    std::string stored = utf8ToAnsi(comment);
    // Converting back shows whether anything was lost. A loss is logged, and the comment is stored
    // all the same.
    if (ansiToUtf8(stored) != comment) log_.LogError("Zip comment has non-ANSI characters that will be lost.");
    // The limit applies to the stored bytes, so it is tested after the conversion: 40000 times "é"
    // is 80000 bytes in UTF-8 but 40000 here, and fits. With one byte per character, the cut
    // splits none.
    if (stored.size() > kMaxFieldLength) {
        log_.LogError("Zip comment is cut to 65535 bytes.");
        stored.resize(kMaxFieldLength);
    }
    return stored;
}

bool ZipWriter::writeArchive(std::string_view comment) {
    LogContextExitor context(log_, "writeZipToOutput");
    if (!writeEntriesAndDirectory()) return false;
    DataBuffer records;
    if (needsZip64()) appendZip64Records(records);
    // The classic end record follows the ZIP64 ones, since readers look for it at the very end of
    // the archive, with the comment last.
    EndRecord::describing(directory_).appendTo(records, storedComment(comment));
    if (!job_.output.writeBytes(records, log_)) return log_.fail("Output error.");
    if (log_.verbose()) log_.LogInfo("Finished writing zip");
    // Reached only when everything was written; a failed write leaves the decrypt password as it
    // was.
    model_.decryptPassword = model_.encryptPassword;
    return true;
}

}  // namespace vantrel
