// Copying an entry of an opened archive into a new one.
#include "archive/zip/mapped_entry.h"
#include "archive/zip/zip_names.h"
#include "core/log_base.h"
#include "core/output.h"
#include "fs/io/memory_data.h"

namespace vantrel {

using namespace zip;

/// With the descriptor flag, the traditional cipher checks a password against the entry's time instead of its CRC.
/// Neither the flag nor the time can change then, short of encrypting again.
bool ZipEntryMapped::needsDescriptor() {
    return isPasswordProtected() && (central_.header.flags & kFlagDescriptor) != 0;
}

/// Puts the user's changes into either header, and returns the name to write.
std::string ZipEntryMapped::applyChanges(LocalHeader& header, std::string_view rawName, LogBase& log) {
    header.flags = needsDescriptor() ? header.flags | kFlagDescriptor : header.flags & ~kFlagDescriptor;
    if (ownTime_ && !needsDescriptor()) header.modified = *ownTime_;
    if (!name_) return std::string(rawName);
    if (log.verbose()) log.LogData("modifiedPath", *name_);
    header.flags |= kFlagUtf8;
    return isDirectory() ? asDirectoryName(*name_) : *name_;
}

ZipEntryBase::WriteOutcome ZipEntryMapped::writeLfhAndData(const ZipWriteJob& job) {
    LogBase& log = job.log;
    LogContextExitor context(log, "mapped_writeLfhAndData");
    const auto failure = [&](std::string_view error) {
        log.LogError(error);
        return WriteOutcome::failed;
    };
    const auto local = loadLocalFileHeader(log);
    if (!local) return failure("Failed to ensure the local file header is loaded.");
    copiedToOffset_ = job.output.position();

    const EntryExtent& extent = central_.extent;
    LocalHeader header = local->header;
    DataBuffer extra(asBytes(local->rawExtra));
    const bool wide = extent.hasWideSize() || hasExtraField(extra, kZip64FieldId);
    if (header.flags & kFlagDescriptor) {
        if (log.verbose()) log.LogInfo("Not a simple LFH rewrite because a data descriptor is present.");
        header.crc = getCrc32();
        header.setSizes(extent);
        if (wide) extra = withZip64Field(extra, {{extent.uncompressedSize, extent.compressedSize}});
    } else if (log.verbose() && (name_ || ownTime_)) {
        log.LogInfo(name_ ? "Not a simple LFH rewrite because the filename changed."
                          : "Not a simple LFH rewrite because the last-mod date/time changed.");
    }
    const std::string name = applyChanges(header, local->rawName, log);
    const auto record = makeLocalRecord(header, name, extra, log);
    if (!record || !job.output.writeBytes(*record, log)) return failure("Failed to write local file header to output.");

    MemDataObjSource stored(image_, local->dataOffset, extent.compressedSize);
    const bool copied =
        stored.copyToOutput(job.output, log) &&
        (!needsDescriptor() || job.output.writeBytes(makeDataDescriptor(getCrc32(), extent, wide), log));
    return copied ? WriteOutcome::written : failure("Failed to write compressed data to output.");
}

bool ZipEntryMapped::writeCentralDirEntry(const ZipWriteJob& job) {
    LogBase& log = job.log;
    LogContextExitor context(log, "mapped_writeCentralDirEntry");
    EntryExtent extent = central_.extent;
    extent.localOffset = copiedToOffset_;
    CentralHeader header = central_.header;
    header.setExtent(extent);
    if (log.verbose() && (header.flags & kFlagDescriptor)) {
        log.LogInfo("Not a simple central dir rewrite because a data descriptor is present.");
    }
    const std::string name = applyChanges(header, central_.rawName, log);
    const DataBuffer extra = withZip64Field(asBytes(central_.rawExtra), extent.wideValues());

    // A new name is flagged as UTF-8, and that flag covers the comment.
    const std::string& oldComment = name_ ? central_.comment : central_.rawComment;
    const std::string& comment = comment_ && !comment_->empty() ? *comment_ : oldComment;
    const auto record = makeCentralRecord(header, name, extra, comment, log);
    return record && job.output.writeBytes(*record, log);
}

}  // namespace vantrel
