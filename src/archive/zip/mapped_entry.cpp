#include "archive/zip/mapped_entry.h"

#include <algorithm>

#include "archive/zip/zip_ciphers.h"
#include "archive/zip/zip_methods.h"
#include "archive/zip/zip_names.h"
#include "archive/zip/zip_system.h"
#include "core/checksums.h"
#include "core/log_base.h"
#include "core/output.h"
#include "fs/file_sys.h"
#include "fs/io/memory_data.h"
#include "fs/io/source_filters.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

using namespace zip;

/// Reads the parts of a record one after another.
class RecordReader {
public:
    RecordReader(MemoryData& image, uint64_t position, LogBase& log) : image_(image), position_(position), log_(log) {}

    bool read(size_t count, std::string& out, std::string_view error) {
        const auto bytes = count == 0 ? ByteView{} : image_.getMemData(position_, count, log_);
        if (!bytes) {
            log_.LogError(error);
            log_.LogDataLong("filePosition", position_);
            return false;
        }
        out = asText(*bytes);
        position_ += count;
        return true;
    }

    uint64_t position() const { return position_; }

private:
    MemoryData& image_;
    uint64_t position_;
    LogBase& log_;
};

/// Passes an entry's content on, never more than was announced, and keeps its CRC-32.
class CheckedContent final : public _vnOutput {
public:
    CheckedContent(_vnOutput& target, uint64_t size) : target_(target), size_(size) {}

    bool matches(std::optional<uint32_t> crc, LogBase& log) const {
        if (totalWritten() != size_) return log.fail("The entry's content is shorter than its recorded size.");
        if (!crc || *crc == crc_) return true;
        log.LogError("CRC-32 mismatch: the entry is damaged, or the password is wrong.");
        log.LogHex("recordedCrc", *crc);
        log.LogHex("computedCrc", crc_);
        return false;
    }

private:
    bool _writeBytes(ByteView bytes, LogBase& log) override {
        if (bytes.size() > size_ - totalWritten()) {
            return log.fail("The entry's content is longer than its recorded size.");
        }
        crc_ = crc32Update(crc_, bytes);
        return target_.writeBytes(bytes, log);
    }

    _vnOutput& target_;
    const uint64_t size_;
    uint32_t crc_ = 0;
};

/// The zip64 field holds, in this order, only the values that did not fit the header.
EntryExtent extentOf(const CentralHeader& header, ByteReader zip64Field) {
    const auto widen = [&](uint32_t value) { return value == kWide32 ? zip64Field.u64le() : value; };
    return {widen(header.uncompressedSize), widen(header.compressedSize), widen(header.localOffset)};
}

void logFieldHeader(const ExtraField& field, LogBase& log) {
    log.LogHex("ExtraHeaderId", field.id);
    log.LogDataLong("ExtraHeaderLen", field.data.size());
}

void logStrongEncryptionField(ByteReader in, LogBase& log) {
    log.LogInfo("Strong Encryption Header (0x0017)");
    log.LogDataLong("Format", in.u16le());
    log.LogHex("AlgId", in.u16le());
    log.LogDataLong("Bitlen", in.u16le());
    log.LogDataLong("Flags", in.u16le());
}

void logLocalFields(ByteView area, LogBase& log) {
    ByteReader in(area);
    if (area.size() == kMarkerSize && loadLe32(area.data()) == kMarkerMagic) {
        log.LogInfo("Vantrel Encrypted.");
        if (!log.verbose()) return;
        in.skip(sizeof(uint64_t));
        log.LogDataLong("encryption", in.u32le());
        log.LogDataLong("keylen", in.u32le());
    } else if (log.verbose() && !area.empty()) {
        LogContextExitor context(log, "localHeaderExtraFields");
        while (const auto field = nextExtraField(in)) logFieldHeader(*field, log);
    }
}

}  // namespace

const ZipEntryMapped::CentralInfo& ZipEntryMapped::central() {
    if (!centralLoaded_) {
        LogNull quiet;
        loadCentralDirInfo(quiet);
    }
    return central_;
}

std::pair<uint64_t, uint64_t> ZipEntryMapped::storedSpan() {
    const uint64_t start = central().extent.localOffset;
    const uint64_t header = LocalHeader::kSize + central().rawName.size();
    const uint64_t size = central().extent.compressedSize;
    const uint64_t room = UINT64_MAX - start;
    return {start, header > room || size > room - header ? UINT64_MAX : start + header + size};
}

bool ZipEntryMapped::loadCentralDirInfo(LogBase& log) {
    if (centralLoaded_) return true;
    LogContextExitor context(log, "loadCentralDirInfo");
    RecordReader in(image_, centralOffset_, log);
    std::string fixedPart;
    if (!in.read(CentralHeader::kSize, fixedPart, "Failed to read central dir header.")) return false;
    CentralInfo info{CentralHeader::parse(asBytes(fixedPart))};
    if (!in.read(info.header.nameLength, info.rawName, "Failed to read central dir filename") ||
        !in.read(info.header.extraLength, info.rawExtra, "Failed to get central dir extra fields") ||
        !in.read(info.header.commentLength, info.rawComment, "Failed to get central dir comment")) {
        return false;
    }
    central_ = std::move(info);
    centralLoaded_ = true;
    if (log.verbose()) LogDataQP(log, "filenameQP", asBytes(central_.rawName));
    parseCentralFields(log);
    if (log.verbose()) log.LogDataLong("lfhOffset", central_.extent.localOffset);
    decodeNameAndComment();
    return true;
}

void ZipEntryMapped::parseCentralFields(LogBase& log) {
    constexpr size_t kAesVendorSize = 4;
    constexpr size_t kUnicodePathPrefixSize = 5;

    LogContextExitor context(log, "parseExtraCentralDirFields", !central_.rawExtra.empty());
    LogNull quiet;
    LogBase& details = log.verbose() ? log : quiet;
    central_.actualMethod = central_.header.method;
    central_.extent = extentOf(central_.header, {});
    ByteReader area(asBytes(central_.rawExtra));
    while (const auto field = nextExtraField(area)) {
        logFieldHeader(*field, details);
        ByteReader in(field->data);
        if (field->id == kZip64FieldId) {
            central_.extent = extentOf(central_.header, in);
        } else if (field->id == kAesFieldId) {
            in.skip(kAesVendorSize);
            central_.aesKeyBits = WinZipAes::keyBitsOf(in.u8());
            central_.actualMethod = in.u16le();
            details.LogInfo("WinZip AES extra header.");
            details.LogDataLong("actualCompressionMethod", central_.actualMethod);
            details.LogDataLong("keyLength", central_.aesKeyBits);
        } else if (field->id == kUnicodePathFieldId) {
            in.skip(kUnicodePathPrefixSize);
            central_.name = asText(in.rest());
            details.LogInfo("Info-ZIP Unicode Path Extra Field");
            details.LogData("infoZipUtf8Filename", central_.name);
        } else if (field->id == kStrongEncryptionFieldId) {
            logStrongEncryptionField(in, details);
        }
    }
}

void ZipEntryMapped::decodeNameAndComment() {
    if (central_.header.flags & kFlagUtf8) {
        central_.name = central_.rawName;
        central_.comment = central_.rawComment;
        return;
    }
    const bool decodesName = central_.name.empty() && !central_.rawName.empty();
    const int codePage = guessCodePage(decodesName ? central_.rawName : central_.rawComment, model_.oemCodePage);
    if (decodesName) central_.name = decodeText(central_.rawName, codePage);
    central_.comment = decodeText(central_.rawComment, codePage);
}

std::optional<ZipEntryMapped::LocalInfo> ZipEntryMapped::loadLocalFileHeader(LogBase& log) {
    LogContextExitor context(log, "loadLocalFileHeader");
    if (!loadCentralDirInfo(log)) return std::nullopt;
    RecordReader in(image_, central_.extent.localOffset, log);
    std::string fixedPart;
    if (!in.read(LocalHeader::kSize, fixedPart, "Failed to access local file header")) return std::nullopt;
    LocalInfo info{LocalHeader::parse(asBytes(fixedPart))};
    if (!in.read(info.header.nameLength, info.rawName, "Failed to access local file header") ||
        !in.read(info.header.extraLength, info.rawExtra, "Failed to get extra field after file header")) {
        return std::nullopt;
    }
    logLocalFields(asBytes(info.rawExtra), log);
    info.dataOffset = in.position();
    return info;
}

VantrelSysTime ZipEntryMapped::getDefaultLastModTime() {
    return VantrelSysTime::fromDosDateTime(central().header.modified);
}

bool ZipEntryMapped::isDirectory() {
    if (getFileAttributes() & FileAttributes::kDirectory) return true;
    // The raw name of a file ends with a slash too when the code page has none of its last characters.
    return central_.extent.uncompressedSize == 0 && central_.rawName.ends_with('/') && central_.name.ends_with('/');
}

bool ZipEntryMapped::isPasswordProtected() {
    return !isWinZipAes() && (central_.header.flags & (kFlagEncrypted | kFlagStrongEncryption)) == kFlagEncrypted;
}

PwdProtect ZipEntryMapped::makePwdProtect() const {
    return {model_.decryptPassword, _vnCharset(model_.pwdProtCharset).getCodePage()};
}

bool ZipEntryMapped::checkPwdProtPassword(PwdProtect& cipher, uint64_t dataOffset, LogBase& log) {
    LogContextExitor context(log, "checkPwdProtPassword");
    const CentralHeader& header = central_.header;
    const auto stored = image_.getMemData(dataOffset, PwdProtect::kHeaderSize, log);
    return stored && cipher.checkHeader(*stored, header.crc, header.modified.time, header.flags & kFlagDescriptor, log);
}

std::optional<bool> ZipEntryMapped::verifyEntryPassword(LogBase& log) {
    constexpr uint64_t kEnoughForAes = 32;

    const auto local = loadLocalFileHeader(log);
    if (!local) {
        log.LogError("Failed to ensure local file info.");
        return false;
    }
    if (getAesKeyLength() != 0) {
        if (log.verbose()) log.LogInfo("Checking WinZip AES entry...");
        const auto stored =
            image_.getMemDataAvail(local->dataOffset, std::min(getCompressedSize(), kEnoughForAes), log);
        if (!stored) return false;
        return WinZipAes::checkAesPassword(*stored, model_.decryptPassword, getAesKeyLength(), log);
    }
    if (!isPasswordProtected()) return std::nullopt;
    if (log.verbose()) log.LogInfo("Checking password-protected entry...");
    PwdProtect cipher = makePwdProtect();
    return checkPwdProtPassword(cipher, local->dataOffset, log);
}

bool ZipEntryMapped::getStoredBytes(DataBuffer& out, LogBase& log) {
    const auto local = loadLocalFileHeader(log);
    if (!local) return false;
    if (needs64Bits(getCompressedSize())) return log.fail("The entry is too large to be copied into memory.");
    OutputDataBuffer output(out);
    return MemDataObjSource(image_, local->dataOffset, getCompressedSize()).copyToOutput(output, log);
}

bool ZipEntryMapped::inflateToOutput(_vnOutput& output, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "mappedInflateToOutput");
    const auto local = loadLocalFileHeader(log);
    if (!local) return false;
    CheckedContent content(output, getUncompressedSize());
    content.countProgress(&progress);
    if (getCompressedSize() == 0) return content.matches(std::nullopt, log);

    if (isPasswordProtected()) {
        return decodePwdProtected(local->dataOffset, content, log) && content.matches(getCrc32(), log);
    }
    if (getAesKeyLength() != 0) {
        // AE-2 records no CRC; AE-1 does.
        const auto crc = getCrc32() == 0 ? std::nullopt : std::optional(getCrc32());
        return decodeAes(local->dataOffset, content, log) && content.matches(crc, log);
    }
    MemDataObjSource stored(image_, local->dataOffset, getCompressedSize());
    return decompress(stored, content, log) && content.matches(getCrc32(), log);
}

bool ZipEntryMapped::decodePwdProtected(uint64_t dataOffset, _vnOutput& output, LogBase& log) {
    if (log.verbose()) log.LogInfo("This entry is password protected.");
    PwdProtect cipher = makePwdProtect();
    if (!checkPwdProtPassword(cipher, dataOffset, log)) {
        return log.fail("Password for password-protected entry is invalid.");
    }
    if (getCompressedSize() < PwdProtect::kHeaderSize) {
        return log.fail("Compressed data size too small for password-protected.");
    }
    MemDataObjSource stored(image_, dataOffset + PwdProtect::kHeaderSize,
                            getCompressedSize() - PwdProtect::kHeaderSize);
    TransformSource plain(stored, cipher);
    return decompress(plain, output, log);
}

bool ZipEntryMapped::decodeAes(uint64_t dataOffset, _vnOutput& output, LogBase& log) {
    if (getCompressedSize() < WinZipAes::kMacSize) return log.fail("Compressed data size too small for WZ AES.");
    const uint64_t length = getCompressedSize() - WinZipAes::kMacSize;
    MemDataObjSource stored(image_, dataOffset, length);
    const auto cipher = WinZipAes::wzDecryptInit(stored, model_.decryptPassword, getAesKeyLength(), log);
    if (!cipher) return false;
    TransformSource plain(stored, *cipher);
    const bool decoded = decompress(plain, output, log);

    // The code covers what the decoder left unread too, and tells whether its failure came from altered bytes.
    if (_vnOutput nowhere; !plain.copyToOutput(nowhere, log)) return false;
    const auto mac = image_.getMemData(dataOffset + length, WinZipAes::kMacSize, log);
    if (!mac) return log.fail("Failed to read WZ AES MAC.");
    return cipher->checkMac(*mac, log) && decoded;
}

bool ZipEntryMapped::decompress(_vnDataSource& source, _vnOutput& output, LogBase& log) {
    return decompressEntry(central_.actualMethod, central_.header.flags, getUncompressedSize(), source, output, log);
}

}  // namespace vantrel
