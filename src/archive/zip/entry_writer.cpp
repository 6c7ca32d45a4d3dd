#include "archive/zip/entry_writer.h"

#include <algorithm>

#include "archive/zip/zip_ciphers.h"
#include "archive/zip/zip_methods.h"
#include "archive/zip/zip_names.h"
#include "archive/zip/zip_system.h"
#include "core/ascii.h"
#include "core/checksums.h"
#include "core/log_base.h"
#include "fs/io/output_filters.h"
#include "fs/io/source_filters.h"
#include "fs/io/source_reading.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

using namespace zip;

class EntryWriter {
public:
    EntryWriter(const ZipEntryPlan& plan, _vnDataSource& source, const ZipSystem& model, const ZipWriteJob& job)
        : plan_(plan),
          source_(source),
          model_(model),
          job_(job),
          log_(job.log),
          encryption_(plan.isDirectory ? ZipEncryption::none : model.encryption) {
        info_.extent = {.uncompressedSize = source.size().value_or(0), .localOffset = job.output.position()};
        hasZip64Field_ = job.forceZip64 || info_.extent.hasWideSize();
        chooseMethod();
        describe();
    }

    /// The header is written twice: the second time it has the sizes and the CRC.
    bool writeTo(_vnOutput& output) {
        const uint64_t start = output.position();
        if (log_.verbose()) log_.LogInfo("Writing the local file header...");
        if (!writeHeader(output)) return false;
        if (plan_.isDirectory) {
            if (log_.verbose()) log_.LogInfo("This is a directory entry.");
            return true;
        }
        const uint64_t dataStart = output.position();
        if (!writeData(output)) return false;
        const uint64_t end = output.position();
        info_.extent.compressedSize = end - dataStart;
        if (log_.verbose()) logSizes();
        return output.seekAbsolute(start, log_) && writeHeader(output) && output.seekAbsolute(end, log_);
    }

    ZipWriteInfo takeInfo() { return std::move(info_); }

private:
    void chooseMethod() {
        method_ = plan_.method == kDeflate64 ? kDeflated : plan_.method;
        level_ = plan_.level;
        const size_t dot = plan_.name.rfind('.');
        if (isMarkerOnly(encryption_)) {
            method_ = kDeflated;
            level_ = kDefaultLevel;
        } else if (info_.extent.uncompressedSize == 0 ||
                   (dot != std::string::npos && model_.isStoredExtension(plan_.name.substr(dot)))) {
            method_ = kStored;
        }
    }

    uint16_t versionNeeded() const {
        if (method_ == kLzma) return kVersionLzma;
        if (method_ == kBzip2) return kVersionBzip2;
        if (hasZip64Field_) return kVersionZip64;
        return plan_.isDirectory ? kVersionDirectory : kVersionDefault;
    }

    void describe() {
        const bool isUtf8 = model_.oemCodePage == kCodePageUtf8;
        const bool isAes = encryption_ == ZipEncryption::winZipAes;
        const bool isEncrypted = isAes || encryption_ == ZipEncryption::traditional;
        info_.storedName = encodeName(plan_.name, model_.oemCodePage);
        info_.header.versionNeeded = versionNeeded();
        info_.header.flags = (isEncrypted ? kFlagEncrypted : 0) | (isUtf8 ? kFlagUtf8 : 0);
        info_.header.method = static_cast<uint16_t>(isAes ? kAesWrapper : method_);
        info_.header.modified = plan_.modified;
        if (log_.verbose()) {
            LogDataQP(log_, "pathUtf8_qp", asBytes(plan_.name));
            if (isUtf8) log_.LogInfo("Filename and comment will be written in utf-8.");
            LogDataQP(log_, "pathCodePage_qp", asBytes(info_.storedName));
        }
        if (!isUtf8 && !is7bit(plan_.name)) addUnicodePathField();
        if (isAes) addAesField();
        if (log_.verbose() && hasZip64Field_) log_.LogInfo("Wrote Zip64 extra field.");
        if (log_.verbose() && isMarkerOnly(encryption_)) logMarker();
    }

    void logMarker() {
        log_.LogInfo("Writing Vantrel Encryption Extra Field.");
        LogContextExitor context(log_, "VantrelEncryptionExtraData");
        log_.LogDataLong("encryption", static_cast<int>(encryption_));
        log_.LogDataLong("keyLength", model_.keyLength);
    }

    void addUnicodePathField() {
        constexpr uint8_t kFieldVersion = 1;
        if (log_.verbose()) log_.LogInfo("Writing Info-ZIP Unicode Path Extra Field.");
        DataBuffer data;
        data.appendChar(kFieldVersion);
        data.appendUint32_le(ZipCRC::crc32Bytes(asBytes(info_.storedName)));
        data.append(plan_.name);
        appendExtraField(info_.sharedFields, kUnicodePathFieldId, data);
    }

    void addAesField() {
        constexpr uint16_t kVendorVersion = 2;
        if (log_.verbose()) log_.LogInfo("Writing WZ AES Extra Field.");
        DataBuffer data;
        data.appendUint16_le(kVendorVersion);
        data.append("AE");
        data.appendChar(static_cast<uint8_t>(WinZipAes::strengthOf(model_.keyLength)));
        data.appendUint16_le(static_cast<uint16_t>(method_));
        appendExtraField(info_.sharedFields, kAesFieldId, data);
    }

    bool writeHeader(_vnOutput& output) {
        DataBuffer extra;
        if (hasZip64Field_) extra = withZip64Field({}, {{info_.extent.uncompressedSize, info_.extent.compressedSize}});
        extra.append(info_.sharedFields);
        if (isMarkerOnly(encryption_)) {
            extra.appendUint64_le(kMarkerMagic);
            extra.appendUint32_le(static_cast<uint32_t>(encryption_));
            extra.appendUint64_le(static_cast<uint32_t>(model_.keyLength));
        }
        info_.header.setSizes(info_.extent);
        const auto record = makeLocalRecord(info_.header, info_.storedName, extra, log_);
        return record && output.writeBytes(*record, log_);
    }

    bool writeData(_vnOutput& output) {
        if (encryption_ == ZipEncryption::winZipAes) return writeWithAes(output);
        if (encryption_ == ZipEncryption::traditional) return writeWithPwdProtect(output);
        return compressTo(output);
    }

    bool writeWithAes(_vnOutput& output) {
        const auto cipher = WinZipAes::wzEncryptInit(model_.encryptPassword, model_.keyLength, output, log_);
        if (!cipher) return log_.fail("Failed to write WZ AES salt and pwd verification value.");
        TransformOutput encrypted(output, *cipher);
        if (!compressTo(encrypted)) return false;
        info_.header.crc = 0;  // It would give a short content away.
        return cipher->writeMac(output, log_);
    }

    /// The cipher's header holds a part of the CRC, so the source is read twice.
    bool writeWithPwdProtect(_vnOutput& output) {
        const std::optional<uint32_t> crc = computeCrc32(source_, log_);
        if (!crc || !source_.seekAbsolute(0, log_)) return log_.fail("Failed to scan for source's CRC.");
        PwdProtect cipher(model_.encryptPassword, model_.oemCodePage);
        if (!output.writeBytes(cipher.makeHeader(*crc), log_)) {
            return log_.fail("Failed to write password protection 12-byte header.");
        }
        TransformOutput encrypted(output, cipher);
        return compressTo(encrypted) && (info_.header.crc == *crc || log_.fail("The file changed while it was read."));
    }

    bool compressTo(_vnOutput& output) {
        Crc32Source content(source_);
        content.countProgress(&job_.progress);
        if (!compressEntry(method_, level_, content, output, log_)) return false;
        info_.header.crc = content.getCrc32();
        info_.extent.uncompressedSize = content.totalRead();
        return true;
    }

    void logSizes() {
        const EntryExtent& extent = info_.extent;
        log_.LogDataLong("inputUncompressedSize", extent.uncompressedSize);
        log_.LogDataLong("outputCompressedSize", extent.compressedSize);
        if (extent.compressedSize > extent.uncompressedSize) {
            log_.LogDataLong("expandedByNumBytes", extent.compressedSize - extent.uncompressedSize);
        }
        log_.LogDataLong("rewriteCompressedSize", narrow32(extent.compressedSize));
        log_.LogDataLong("rewriteUncompressedSize", narrow32(extent.uncompressedSize));
        if (hasZip64Field_) log_.LogDataLong("rewriteCompressedSizeZip64", extent.compressedSize);
    }

    const ZipEntryPlan& plan_;
    _vnDataSource& source_;
    const ZipSystem& model_;
    const ZipWriteJob& job_;
    LogBase& log_;
    const ZipEncryption encryption_;
    int method_ = kStored;
    int level_ = 0;
    bool hasZip64Field_ = false;
    ZipWriteInfo info_;
};

}  // namespace

std::optional<ZipWriteInfo> writeEntryData(const ZipEntryPlan& plan, _vnDataSource& source, const ZipSystem& model,
                                           const ZipWriteJob& job) {
    EntryWriter writer(plan, source, model, job);
    bool written = false;
    if (source.size().value_or(UINT64_MAX) <= kStreamBlockSize) {
        // A small entry is put together in memory, which spares the file its seeks.
        DataBuffer entry;
        OutputDataBuffer memory(entry);
        written = writer.writeTo(memory) && job.output.writeBytes(entry, job.log);
    } else {
        written = writer.writeTo(job.output);
    }
    return written ? std::optional(writer.takeInfo()) : std::nullopt;
}

}  // namespace vantrel
