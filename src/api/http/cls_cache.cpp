#include "api/http/cls_cache.h"

#include "api/text/cls_date_time.h"
#include "frame/method_frame.h"
#include "net/http/response_body.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

std::optional<VantrelSysTime> parseDate(std::string_view text, LogBase& log) {
    VantrelSysTime time;
    if (!text.empty() && parseRfc822Date(text, time, log)) return time;
    log.LogData("date", text);
    return log.fail("Failed to parse the date.");
}

VantrelSysTime timeOf(double expiration) {
    return VantrelSysTime::fromOleDate(expiration, true).value_or(VantrelSysTime());
}

}  // namespace

void ClsCache::AddRoot(std::string_view path) {
    MethodFrame call(*this, "AddRoot");
    files_.addRoot(path);
}

bool ClsCache::GetRoot(int index, std::string& root) {
    MethodFrame call(*this, "GetRoot");
    if (index < 0 || index >= get_NumRoots()) {
        call.log().LogDataLong("index", index);
        return call.fail("Failed to get root at index");
    }
    root = files_.roots()[static_cast<size_t>(index)];
    return true;
}

bool ClsCache::GetFilename(std::string_view key, std::string& path) {
    MethodFrame call(*this, "GetFilename");
    path = files_.keyToFilePath(key, call.log()).value_or("");
    return call.finish(!path.empty());
}

bool ClsCache::save(std::string_view method, std::string_view key, const VantrelSysTime& expiration,
                    std::string_view etag, ByteView data) {
    MethodFrame call(*this, method);
    return call.finish(files_.saveToCache(key, expiration, etag, data, call.log()));
}

bool ClsCache::saveUntil(std::string_view method, std::string_view key, std::string_view expiration,
                         std::string_view etag, ByteView data) {
    MethodFrame call(*this, method);
    const auto time = parseDate(expiration, call.log());
    return call.finish(time && files_.saveToCache(key, *time, etag, data, call.log()));
}

bool ClsCache::SaveToCacheDt(std::string_view key, ClsDateTime& expiration, std::string_view etag, ByteView data) {
    return save("SaveToCache", key, expiration.time, etag, data);
}

bool ClsCache::SaveToCacheStr(std::string_view key, std::string_view expiration, std::string_view etag, ByteView data) {
    return saveUntil("SaveToCacheStr", key, expiration, etag, data);
}

bool ClsCache::SaveToCacheNoExpire(std::string_view key, std::string_view etag, ByteView data) {
    return save("SaveToCacheNoExpire", key, {}, etag, data);
}

bool ClsCache::SaveTextDt(std::string_view key, ClsDateTime& expiration, std::string_view etag, std::string_view text) {
    return save("SaveText", key, expiration.time, etag, asBytes(text));
}

bool ClsCache::SaveTextStr(std::string_view key, std::string_view expiration, std::string_view etag,
                           std::string_view text) {
    return saveUntil("SaveTextStr", key, expiration, etag, asBytes(text));
}

bool ClsCache::SaveTextNoExpire(std::string_view key, std::string_view etag, std::string_view text) {
    return save("SaveTextNoExpire", key, {}, etag, asBytes(text));
}

bool ClsCache::fetch(std::string_view key, DataBuffer& data) {
    auto entry = files_.fetchEntry(key, log());
    lastKey_ = entry ? key : "";
    lastEntry_ = std::move(entry).value_or(CacheEntry());
    data = std::exchange(lastEntry_.payload, {});
    return entry.has_value();
}

bool ClsCache::FetchFromCache(std::string_view key, DataBuffer& data) {
    MethodFrame call(*this, "FetchFromCache");
    return call.finish(fetch(key, data));
}

bool ClsCache::FetchText(std::string_view key, std::string& text) {
    MethodFrame call(*this, "FetchText");
    DataBuffer data;
    const bool found = fetch(key, data);
    text = repairedUtf8(std::string(data.text().substr(0, data.text().find('\0'))));
    return call.finish(found);
}

std::string ClsCache::get_LastExpirationFetchedStr() const {
    return formatRfc822Date(lastEntry_.expiration == 0 ? VantrelSysTime() : timeOf(lastEntry_.expiration));
}

bool ClsCache::GetEtag(std::string_view key, std::string& etag) {
    MethodFrame call(*this, "GetEtag");
    const auto entry = files_.fetchHeader(key, "Not a valid cache file. (2)", call.log());
    if (entry) etag = entry->etag;
    return call.finish(entry.has_value());
}

std::optional<VantrelSysTime> ClsCache::expirationOf(std::string_view key) {
    const auto entry = files_.fetchHeader(key, "Not a valid cache file. (3)", log());
    return entry ? std::optional(timeOf(entry->expiration)) : std::nullopt;
}

Ref<ClsDateTime> ClsCache::GetExpirationDt(std::string_view key) {
    MethodFrame call(*this, "GetExpiration");
    const auto time = expirationOf(key);
    return call.finish(time ? makeRef<ClsDateTime>(*time) : nullptr);
}

bool ClsCache::GetExpirationStr(std::string_view key, std::string& date) {
    MethodFrame call(*this, "GetExpirationStr");
    const auto time = expirationOf(key);
    if (time) date = formatRfc822Date(*time);
    return call.finish(time.has_value());
}

bool ClsCache::UpdateExpirationDt(std::string_view key, ClsDateTime& expiration) {
    MethodFrame call(*this, "UpdateExpiration");
    return call.finish(files_.updateExpiration(key, expiration.time, call.log()));
}

bool ClsCache::UpdateExpirationStr(std::string_view key, std::string_view expiration) {
    MethodFrame call(*this, "UpdateExpirationStr");
    const auto time = parseDate(expiration, call.log());
    return call.finish(time && files_.updateExpiration(key, *time, call.log()));
}

bool ClsCache::DeleteFromCache(std::string_view key) {
    MethodFrame call(*this, "DeleteFromCache");
    return call.finish(files_.deleteEntry(key, call.log()));
}

int ClsCache::DeleteAll() {
    MethodFrame call(*this, "DeleteAll");
    return files_.deleteAll(call.log());
}

int ClsCache::DeleteAllExpired() {
    MethodFrame call(*this, "DeleteAllExpired");
    return files_.deleteAllExpired(call.log());
}

int ClsCache::DeleteOlderDt(ClsDateTime& date) {
    MethodFrame call(*this, "DeleteOlder");
    return files_.deleteOlder(date.time, call.log());
}

int ClsCache::DeleteOlderStr(std::string_view date) {
    MethodFrame call(*this, "DeleteOlderStr");
    const auto time = parseDate(date, call.log());
    return time ? files_.deleteOlder(*time, call.log()) : -1;
}

}  // namespace vantrel
