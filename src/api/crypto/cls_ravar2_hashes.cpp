// The digests and checksums of Ravar2.
#include "api/crypto/cls_ravar2.h"
#include "api/text/cls_bin_data.h"
#include "core/ascii.h"
#include "core/checksums.h"
#include "core/output.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"
#include "fs/io/file_source.h"

namespace vantrel {
namespace {

constexpr auto kLight = MethodFrame::Header::VersionOnly;
constexpr size_t kMaxLoggedBytes = 64;

// The SHA-2 digests share one running state.
HashId familyOf(HashId id) {
    // This value is the key into runningDigests_, so all SHA-2 variants use one slot, while every
    // other algorithm has its own and can run beside them.
    return id == HashId::Sha384 || id == HashId::Sha512 ? HashId::Sha256 : id;
}

// CRC-8 with the polynomial x^8 + x^2 + x + 1, unreflected.
uint32_t crc8Update(uint32_t crc, ByteView data) {
    static constexpr auto kTable = [] {
        constexpr unsigned kPolynomial = 0x107;
        std::array<uint8_t, 256> table{};
        for (unsigned byte = 0; byte < table.size(); ++byte) {
            unsigned remainder = byte;
            // Shifts one bit at a time and subtracts the polynomial whenever the bit moved out was
            // 1, which also clears bit 8 and keeps the remainder within a byte. From 0x80 the
            // shift gives 0x100, and XOR with 0x107 leaves 0x07.
            for (int bit = 0; bit < 8; ++bit) remainder = (remainder << 1) ^ ((remainder >> 7) * kPolynomial);
            table[byte] = static_cast<uint8_t>(remainder);
        }
        return table;
    }();
    // The index stays below 256 as long as crc does, which holds for a start at 0 because each
    // table entry is a byte. The bytes 01 01 give 0x07 first, then entry 0x07 ^ 0x01 = 6, which is
    // 0x12.
    for (const uint8_t byte : data) crc = kTable[crc ^ byte];
    return crc;
}

using CrcUpdate = uint32_t (*)(uint32_t crc, ByteView data);

CrcUpdate crcNamed(std::string_view name) {
    // A name that is not one of the two for CRC-8 means CRC-32, without an error for an unknown
    // one.
    return equalsIgnoreCase(name, "crc8") || equalsIgnoreCase(name, "crc-8") ? crc8Update : crc32Update;
}

// Lets a file be checksummed as it is read, without holding it in memory. The value carries over
// from one write to the next, so the result does not depend on how the reader splits the file. It
// starts at 0 like CrcBytes, and so agrees with it for the same content.
class CrcOutput final : public _vnOutput {
public:
    explicit CrcOutput(CrcUpdate update) : update_(update) {}

    uint32_t crc() const { return crc_; }

private:
    bool _writeBytes(ByteView bytes, LogBase&) override {
        crc_ = update_(crc_, bytes);
        return true;
    }

    CrcUpdate update_;
    uint32_t crc_ = 0;
};

}  // namespace

HashChoice ClsRavar2::hashChoice() const {
    // HAVAL takes its first parameter from the key length of the cipher settings, so changing that
    // length also changes a HAVAL digest.
    return {hashId_, Haval2(symSettings.keyLengthBits, havalRounds_), symSettings.key};
}

bool ClsRavar2::hashBuffer(ByteView data, DataBuffer& out) {
    // A digest of its own, so hashing a buffer in one go does not disturb a digest that is
    // running.
    auto digest = ChosenDigest::start(hashChoice(), log());
    if (!digest) return false;
    digest->update(data);
    return digest->finalize(out, log());
}

bool ClsRavar2::hashEncoded(ByteView data, std::string& out) {
    DataBuffer digest;
    return hashBuffer(data, digest) && render(digest, out);
}

bool ClsRavar2::hashFileToDb(Text path, DataBuffer& out, ProgressMonitor& progress) {
    log().LogData("filePath", path);
    _vnFileDataSource source;
    if (!source.openDataSourceFile(path, log())) return false;
    // A source that cannot tell its size counts as 0 for the progress display, and is still
    // hashed.
    progress.progressReset(static_cast<int64_t>(source.size().value_or(0)), log());
    _vnHash::logHashName(hashId_, log());
    // HAVAL needs its parameters besides the id, hence the separate call.
    if (hashId_ == HashId::Haval) return _vnHash::hashDataSource(source, hashChoice().haval, out, progress, log());
    return _vnHash::hashDataSource(source, hashId_, nullptr, out, progress, log());
}

bool ClsRavar2::hashBeginDb(ByteView data) {
    // Throws away an unfinished digest of the same family, so that hashMoreDb finds none and
    // starts a new one. Beginning SHA-512 therefore ends a running SHA-256 too.
    runningDigests_.erase(familyOf(hashId_));
    return hashMoreDb(data);
}

bool ClsRavar2::hashMoreDb(ByteView data) {
    auto running = runningDigests_.find(familyOf(hashId_));
    // A digest that was not begun is started here, so adding data without a begin call works as
    // well.
    if (running == runningDigests_.end()) {
        auto digest = ChosenDigest::start(hashChoice(), log());
        if (!digest) return false;
        running = runningDigests_.emplace(familyOf(hashId_), std::move(*digest)).first;
    }
    running->second.update(data);
    return true;
}

bool ClsRavar2::hashFinalDb(DataBuffer& out) {
    // Takes the digest out of the map before finishing it. The slot is free again whatever
    // finalize returns, and the next data starts afresh.
    const auto running = runningDigests_.extract(familyOf(hashId_));
    // That nothing was begun is no error, unless nothing could have been.
    return running ? running.mapped().finalize(out, log()) : ChosenDigest::start(hashChoice(), log()).has_value();
}

bool ClsRavar2::HashBytes(ByteView data, DataBuffer& out) {
    const MethodFrame call(*this, "HashBytes", kLight);
    return hashBuffer(data, out);
}

bool ClsRavar2::HashBytesENC(ByteView data, std::string& out) {
    MethodFrame call(*this, "HashBytesENC", kLight);
    return hashEncoded(data, out) || call.finish(false);
}

bool ClsRavar2::HashString(Text text, DataBuffer& out) {
    const MethodFrame call(*this, "HashString", kLight);
    DataBuffer bytes;
    return textToBytes(text, bytes) && hashBuffer(bytes, out);
}

bool ClsRavar2::HashStringENC(Text text, std::string& out) {
    const MethodFrame call(*this, "HashStringENC", kLight);
    DataBuffer bytes;
    if (!textToBytes(text, bytes)) return false;
    // The digest depends on the bytes the charset gives, and these show why two digests of one
    // text differ: "é" is C3 A9 in UTF-8 but E9 in Windows-1252.
    if (log().verbose() && bytes.size() <= kMaxLoggedBytes) log().LogDataHex("hashedBytes", bytes);
    return hashEncoded(bytes, out);
}

bool ClsRavar2::HashBdENC(ClsBinData& binData, std::string& out) {
    MethodFrame call(*this, "HashBdENC", kLight);
    return call.finish(hashEncoded(binData.data, out));
}

bool ClsRavar2::HashFile(Text path, DataBuffer& out) {
    MethodFrame call(*this, "HashFile");
    return call.finish(hashFileToDb(path, out, call.progress()));
}

bool ClsRavar2::HashFileENC(Text path, std::string& out) {
    MethodFrame call(*this, "HashFileENC");
    DataBuffer digest;
    return call.finish(hashFileToDb(path, digest, call.progress()) && render(digest, out));
}

bool ClsRavar2::HashBeginBytes(ByteView data) {
    const MethodFrame call(*this, "HashBeginBytes", kLight);
    // The data is already the first part of the message, so it must not be passed again to
    // HashMoreBytes.
    return hashBeginDb(data);
}

bool ClsRavar2::HashBeginString(Text text) {
    const MethodFrame call(*this, "HashBeginString", kLight);
    DataBuffer bytes;
    // Text that cannot be converted stops before the begin, so a digest already running survives.
    return textToBytes(text, bytes) && hashBeginDb(bytes);
}

bool ClsRavar2::HashMoreBytes(ByteView data) {
    const MethodFrame call(*this, "HashMoreBytes", kLight);
    return hashMoreDb(data);
}

bool ClsRavar2::HashMoreString(Text text) {
    const MethodFrame call(*this, "HashMoreString", kLight);
    DataBuffer bytes;
    // Each piece is converted by itself, so the text should be divided between characters, not
    // within one.
    return textToBytes(text, bytes) && hashMoreDb(bytes);
}

bool ClsRavar2::HashFinal(DataBuffer& out) {
    const MethodFrame call(*this, "HashFinal", kLight);
    return hashFinalDb(out);
}

bool ClsRavar2::HashFinalENC(std::string& out) {
    const MethodFrame call(*this, "HashFinalENC", kLight);
    DataBuffer digest;
    // When nothing was begun, hashFinalDb can succeed without writing a digest, and what is
    // rendered is then an empty buffer.
    return hashFinalDb(digest) && render(digest, out);
}

uint32_t ClsRavar2::CrcBytes(Text algorithm, ByteView data) {
    const MethodFrame call(*this, "CrcBytes", kLight);
    if (log().verbose()) log().LogDataLong("numBytes", data.size());
    return crcNamed(algorithm)(0, data);
}

uint32_t ClsRavar2::CrcFile(Text algorithm, Text path) {
    MethodFrame call(*this, "CrcFile");
    // The size is needed up front as the total for the progress. A return of 0 can mean a failure
    // or a true checksum of 0, such as that of an empty file, and the log tells them apart.
    const std::optional<uint64_t> size = FileSys::getFileSize64(path, log());
    if (!size) return 0;
    if (log().verbose()) log().LogDataLong("numBytes", *size);
    call.progress().progressReset(static_cast<int64_t>(*size), log());
    _vnFileDataSource source;
    // Connected before the copy starts, so that the bytes count as they are read.
    source.countProgress(&call.progress());
    CrcOutput output(crcNamed(algorithm));
    // The checksum is asked for after the whole file has gone through, so an error midway gives 0
    // and not the value of a part.
    return source.openDataSourceFile(path, log()) && source.copyToOutput(output, log()) ? output.crc() : 0;
}

}  // namespace vantrel
