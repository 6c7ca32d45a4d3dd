// An entry file, little-endian: the header's length (4 bytes, counting itself), the format number 1 (2), the magic 9A
// FE, two zeros, the expiration (a double), the ETag's length (2), the ETag and a zero; then the payload.
#include "net/http/cache_files.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <mutex>

#include "core/byte_reader.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_map.h"
#include "core/string_replace.h"
#include "crypto/hash/hash.h"
#include "fs/dir_auto_create.h"
#include "fs/file_list.h"
#include "fs/file_sys.h"
#include "fs/io/vantrel_handle.h"
#include "fs/private_file.h"

namespace vantrel {
namespace {

constexpr int kMaxLevel = 2;
constexpr size_t kMaxHeaderSize = 8000;
constexpr size_t kHeaderSizeWithoutEtag = 21;
constexpr uint16_t kFormat = 1;
constexpr uint16_t kMagic = 0x9AFE;
constexpr uint16_t kReversedMagic = 0xFE9A;
constexpr int64_t kExpirationFileOffset = 10;
// These count from the end of the length field.
constexpr size_t kMagicOffset = 2;
constexpr size_t kExpirationOffset = 6;
constexpr size_t kEtagLengthOffset = 14;
constexpr size_t kEtagOffset = 16;

/// Keeps the other threads of the process off one file.
class CacheFileLock {
public:
    CacheFileLock(const std::string& path, LogBase& log) : path_(path) {
        constexpr std::chrono::seconds kPatience(5);
        std::unique_lock lock(table().mutex);
        held_ = table().released.wait_for(lock, kPatience, [&] { return table().paths.insert(path).second; });
        if (held_) return;
        log.LogError("Cache file locked.");
        log.LogData("cacheFilePath", path);
    }
    CacheFileLock(const CacheFileLock&) = delete;
    ~CacheFileLock() {
        if (!held_) return;
        const std::lock_guard lock(table().mutex);
        table().paths.erase(path_);
        table().released.notify_all();
    }

    explicit operator bool() const { return held_; }

private:
    struct Table {
        std::mutex mutex;
        std::condition_variable released;
        StringSeen paths;
    };
    static Table& table() {
        static Table instance;
        return instance;
    }

    const std::string& path_;
    bool held_;
};

Failure failForFile(std::string_view message, std::string_view path, LogBase& log) {
    log.LogError(message);
    log.LogData("filename", path);
    return {};
}

uint64_t expirationBits(const VantrelSysTime& time) {
    return std::bit_cast<uint64_t>(time.inLocalTime().toOleDate(true));
}

double expirationIn(ByteView header) {
    return header.size() < kEtagLengthOffset ? 0 : std::bit_cast<double>(loadLe64(&header[kExpirationOffset]));
}

std::optional<CacheEntry> parseHeader(ByteView header, std::string_view path, std::string_view invalidMessage,
                                      LogBase& log) {
    if (header.size() >= kEtagOffset) {
        const uint16_t magic = loadBe16(&header[kMagicOffset]);
        const size_t etagSize = loadLe16(&header[kEtagLengthOffset]);
        if ((magic == kMagic || magic == kReversedMagic) && etagSize <= header.size() - kEtagOffset) {
            return CacheEntry{expirationIn(header), std::string(asText(header.subspan(kEtagOffset, etagSize))), {}};
        }
    }
    log.LogData("cacheFilePath", path);
    log.LogDataHex("header", header);
    return log.fail(invalidMessage);
}

}  // namespace

bool CacheEntry::hasExpired() const {
    return expiration != 0 && VantrelSysTime::getCurrentLocal().toOleDate(true) >= expiration;
}

void CacheFiles::addRoot(std::string_view directory) {
    if (directory.empty()) return;
    std::string root(directory);
    replaceChar(root, '\\', '/');
    if (!root.ends_with('/')) root += '/';
    if (std::ranges::find(roots_, root) == roots_.end()) roots_.push_back(std::move(root));
}

void CacheFiles::put_Level(int level) {
    level_ = std::clamp(level, 0, kMaxLevel);
}

std::optional<std::string> CacheFiles::keyToFilePath(std::string_view key, LogBase& log) const {
    if (roots_.empty()) return log.fail("No cache roots have been set.  Need to call AddRoot at least once.");
    const DigestValue digest = _vnHash::hashBytes(asBytes(key), HashId::Md5);
    std::string path = roots_[digest[0] % roots_.size()];
    for (int level = 1; level <= level_; ++level) path += std::to_string(digest[static_cast<size_t>(level)]) + '/';
    return path + toHex(digest) + ".dat";
}

bool CacheFiles::isCached(std::string_view key) const {
    LogNull quiet;
    const auto path = keyToFilePath(key, quiet);
    return path && FileSys::isFile(*path);
}

bool CacheFiles::saveToCache(std::string_view key, const VantrelSysTime& expiration, std::string_view etag,
                             ByteView payload, LogBase& log) const {
    LogContextExitor context(log, "saveToCache");
    if (etag.size() > kMaxHeaderSize - kHeaderSizeWithoutEtag) return log.fail("The ETag is too long for the cache.");
    const auto path = keyToFilePath(key, log);
    if (!path || !DirAutoCreate::ensureFile(*path, log)) return false;

    DataBuffer header;
    header.appendUint32_le(static_cast<uint32_t>(kHeaderSizeWithoutEtag + etag.size()));
    header.appendUint16_le(kFormat);
    header.appendUint16_be(kMagic);
    header.appendUint16_le(0);
    header.appendUint64_le(expiration.year == 0 ? 0 : expirationBits(expiration));
    header.appendUint16_le(static_cast<uint16_t>(etag.size()));
    header.append(etag);
    header.appendChar(0);
    const CacheFileLock lock(*path, log);
    return lock && FileSys::writePrivateFile(*path, {header, payload}, log);
}

std::optional<CacheEntry> CacheFiles::fetchEntry(std::string_view key, LogBase& log) const {
    const auto path = keyToFilePath(key, log);
    if (!path || !FileSys::fileExists(*path)) return std::nullopt;
    const CacheFileLock lock(*path, log);
    if (!lock) return std::nullopt;
    DataBuffer header, payload;
    if (!loadFileAfterHeader(*path, kMaxHeaderSize, header, payload, log)) return log.fail("Failed to load cache file");
    auto entry = parseHeader(header, *path, "Not a valid cache file. (1)", log);
    if (entry) entry->payload = std::move(payload);
    return entry;
}

std::optional<CacheEntry> CacheFiles::fetchHeader(std::string_view key, std::string_view invalidMessage,
                                                  LogBase& log) const {
    const auto path = keyToFilePath(key, log);
    if (!path) return std::nullopt;
    DataBuffer header;
    if (!loadFileHeader(*path, kMaxHeaderSize, header, log)) {
        return failForFile("Failed to load cache file header", *path, log);
    }
    return parseHeader(header, *path, invalidMessage, log);
}

bool CacheFiles::updateExpiration(std::string_view key, const VantrelSysTime& expiration, LogBase& log) const {
    const auto path = keyToFilePath(key, log);
    if (!path) return false;
    const CacheFileLock lock(*path, log);
    if (!lock) return false;
    VantrelHandle file;
    if (!file.openFile(*path, {.access = FileAccessMode::readWrite}, log)) {
        return failForFile("Failed to open file", *path, log);
    }
    if (!file.seekAbsolute(kExpirationFileOffset, log)) {
        return failForFile("Failed to seek to position in cache file.", *path, log);
    }
    DataBuffer date;
    date.appendUint64_le(expirationBits(expiration));
    return (file.writeBytes(date, log) && file.closeHandle(log)) ||
           failForFile("Failed to update cache file.", *path, log);
}

bool CacheFiles::deleteEntry(std::string_view key, LogBase& log) const {
    log.LogData("key", key);
    const auto path = keyToFilePath(key, log);
    if (!path) return false;
    return !FileSys::fileExists(*path) || FileSys::deleteFile(*path, log) ||
           failForFile("Failed to delete file", *path, log);
}

int CacheFiles::deleteAll(LogBase& log) const {
    const int count = deleteWhere([](const std::string&) { return true; }, log);
    log.LogDataLong("numFilesDeleted", count);
    return count;
}

int CacheFiles::deleteAllExpired(LogBase& log) const {
    const auto hasExpired = [](const std::string& path) {
        LogNull quiet;
        DataBuffer header;
        return loadFileHeader(path, kMaxHeaderSize, header, quiet) &&
               CacheEntry{expirationIn(header), {}, {}}.hasExpired();
    };
    const int count = deleteWhere(hasExpired, log);
    log.LogDataLong("NumFilesDeleted", count);
    return count;
}

int CacheFiles::deleteOlder(const VantrelSysTime& time, LogBase& log) const {
    LogContextExitor context(log, "deleteOlder");
    const auto isOlder = [&](const std::string& path) {
        const auto status = FileSys::getFileStatus(path, log);
        return status && status->modified < time.toUnixTime64();
    };
    const int count = deleteWhere(isOlder, log);
    log.LogDataLong("NumFilesDeleted", count);
    return count;
}

int CacheFiles::deleteWhere(const std::function<bool(const std::string&)>& isUnwanted, LogBase& log) const {
    const FileMatchingSpec everything;
    std::vector<std::string> directories = roots_;
    for (int level = 0; level < level_; ++level) {
        std::vector<std::string> below;
        for (const std::string& directory : directories) {
            for (std::string& path : getDirsInDirectory(directory, "*", everything, log)) {
                // A link would lead the deletion out of the cache.
                if (FileSys::getFileType(path, log) == FileType::directory) below.push_back(std::move(path));
            }
        }
        directories = std::move(below);
    }
    int count = 0;
    for (const std::string& directory : directories) {
        for (const std::string& path : getFilesInDirectory(directory, "*", everything, log)) {
            if (isUnwanted(path) && FileSys::deleteFile(path, log)) ++count;
        }
    }
    return count;
}

}  // namespace vantrel
