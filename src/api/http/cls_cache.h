// Cache: texts and bytes kept in files under keys, with an expiration time and an ETag.
#pragma once

#include "frame/cls_base.h"
#include "net/http/cache_files.h"

namespace vantrel {

class ClsDateTime;

class ClsCache final : public ClsBase {
public:
    int get_Level() const { return files_.get_Level(); }
    void put_Level(int level) { files_.put_Level(level); }
    int get_NumRoots() const { return static_cast<int>(files_.roots().size()); }
    void AddRoot(std::string_view path);
    bool GetRoot(int index, std::string& root);
    bool GetFilename(std::string_view key, std::string& path);
    bool IsCached(std::string_view key) const { return files_.isCached(key); }

    bool SaveToCacheDt(std::string_view key, ClsDateTime& expiration, std::string_view etag, ByteView data);
    bool SaveToCacheStr(std::string_view key, std::string_view expiration, std::string_view etag, ByteView data);
    bool SaveToCacheNoExpire(std::string_view key, std::string_view etag, ByteView data);
    bool SaveTextDt(std::string_view key, ClsDateTime& expiration, std::string_view etag, std::string_view text);
    bool SaveTextStr(std::string_view key, std::string_view expiration, std::string_view etag, std::string_view text);
    bool SaveTextNoExpire(std::string_view key, std::string_view etag, std::string_view text);

    bool FetchFromCache(std::string_view key, DataBuffer& data);
    bool FetchText(std::string_view key, std::string& text);
    const std::string& get_LastKeyFetched() const { return lastKey_; }
    const std::string& get_LastEtagFetched() const { return lastEntry_.etag; }
    std::string get_LastExpirationFetchedStr() const;
    bool get_LastHitExpired() const { return lastEntry_.hasExpired(); }

    bool GetEtag(std::string_view key, std::string& etag);
    Ref<ClsDateTime> GetExpirationDt(std::string_view key);
    bool GetExpirationStr(std::string_view key, std::string& date);
    bool UpdateExpirationDt(std::string_view key, ClsDateTime& expiration);
    bool UpdateExpirationStr(std::string_view key, std::string_view expiration);

    bool DeleteFromCache(std::string_view key);
    int DeleteAll();
    int DeleteAllExpired();
    int DeleteOlderDt(ClsDateTime& date);
    int DeleteOlderStr(std::string_view date);

private:
    bool save(std::string_view method, std::string_view key, const VantrelSysTime& expiration, std::string_view etag,
              ByteView data);
    bool saveUntil(std::string_view method, std::string_view key, std::string_view expiration, std::string_view etag,
                   ByteView data);
    bool fetch(std::string_view key, DataBuffer& data);
    std::optional<VantrelSysTime> expirationOf(std::string_view key);

    CacheFiles files_;
    std::string lastKey_;
    /// Without its payload.
    CacheEntry lastEntry_;
};

}  // namespace vantrel
