// A cache of byte payloads under text keys, one file for each, with an expiration time and an ETag.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "text/time/sys_time.h"

namespace vantrel {

class LogBase;

struct CacheEntry {
    /// An OLE Automation date in local time; 0 for never.
    double expiration = 0;
    std::string etag;
    DataBuffer payload;

    bool hasExpired() const;
};

/// Objects of one process that share a root keep out of each other's way; other processes see whole files only.
class CacheFiles {
public:
    /// An empty or repeated root is ignored.
    void addRoot(std::string_view directory);
    void clearRoots() { roots_.clear(); }
    /// Each ends in '/'.
    const std::vector<std::string>& roots() const { return roots_; }
    /// The number of directories between a root and its files: 0 to 2.
    int get_Level() const { return level_; }
    void put_Level(int level);

    std::optional<std::string> keyToFilePath(std::string_view key, LogBase& log) const;
    bool isCached(std::string_view key) const;
    /// A time whose year is 0 never comes.
    [[nodiscard]] bool saveToCache(std::string_view key, const VantrelSysTime& expiration, std::string_view etag,
                                   ByteView payload, LogBase& log) const;
    /// A miss is not logged.
    std::optional<CacheEntry> fetchEntry(std::string_view key, LogBase& log) const;
    /// Without the payload. `invalidMessage` is logged for a file of another kind.
    std::optional<CacheEntry> fetchHeader(std::string_view key, std::string_view invalidMessage, LogBase& log) const;
    [[nodiscard]] bool updateExpiration(std::string_view key, const VantrelSysTime& expiration, LogBase& log) const;
    [[nodiscard]] bool deleteEntry(std::string_view key, LogBase& log) const;

    // These look at every file at the present level, and count those they delete.
    int deleteAll(LogBase& log) const;
    int deleteAllExpired(LogBase& log) const;
    int deleteOlder(const VantrelSysTime& time, LogBase& log) const;

private:
    int deleteWhere(const std::function<bool(const std::string& path)>& isUnwanted, LogBase& log) const;

    std::vector<std::string> roots_;
    int level_ = 0;
};

}  // namespace vantrel
