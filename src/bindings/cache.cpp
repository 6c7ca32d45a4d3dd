#include "api/http/cls_cache.h"
#include "api/text/cls_date_time.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType cacheType = type<ClsCache>("Cache", "Keeps texts and bytes in files, under keys.", {logMembers()}, {
    query<&ClsCache::AddRoot>("AddRoot(path)", "Adds a directory for the files. Keys are spread over all roots."),
    property<&ClsCache::get_NumRoots>("NumRoots", "The number of roots."),
    action<&ClsCache::GetRoot>("GetRoot(index)", "One of the roots."),
    property<&ClsCache::get_Level, &ClsCache::put_Level>("Level", "The levels of subdirectories below a root: 0 to 2."),
    action<&ClsCache::GetFilename>("GetFilename(key)", "The path of a key's file, whether it exists or not."),
    query<&ClsCache::IsCached>("IsCached(key)", "Whether there is an entry, expired or not."),

    action<&ClsCache::SaveToCacheDt>("SaveToCacheDt(key, expiration, etag, data)", "Stores bytes."),
    action<&ClsCache::SaveToCacheStr>("SaveToCacheStr(key, expiration, etag, data)", "Stores bytes; the expiration is an RFC 822 date."),
    action<&ClsCache::SaveToCacheNoExpire>("SaveToCacheNoExpire(key, etag, data)", "Stores bytes that never expire."),
    action<&ClsCache::SaveTextDt>("SaveTextDt(key, expiration, etag, text)", "Stores a text."),
    action<&ClsCache::SaveTextStr>("SaveTextStr(key, expiration, etag, text)", "Stores a text; the expiration is an RFC 822 date."),
    action<&ClsCache::SaveTextNoExpire>("SaveTextNoExpire(key, etag, text)", "Stores a text that never expires."),

    action<&ClsCache::FetchFromCache>("FetchFromCache(key)", "The bytes of an entry, expired or not."),
    action<&ClsCache::FetchText>("FetchText(key)", "The text of an entry, expired or not."),
    property<&ClsCache::get_LastKeyFetched>("LastKeyFetched", "The key of the last fetch; empty when that failed."),
    property<&ClsCache::get_LastEtagFetched>("LastEtagFetched", "The ETag of the entry fetched last."),
    property<&ClsCache::get_LastExpirationFetchedStr>("LastExpirationFetchedStr", "The expiration of the entry fetched last."),
    property<&ClsCache::get_LastHitExpired>("LastHitExpired", "Whether the entry fetched last has expired."),

    action<&ClsCache::GetEtag>("GetEtag(key)", "The ETag of an entry."),
    action<&ClsCache::GetExpirationDt>("GetExpirationDt(key)", "The expiration of an entry; 30 December 1899 for never."),
    action<&ClsCache::GetExpirationStr>("GetExpirationStr(key)", "The same as an RFC 822 date."),
    action<&ClsCache::UpdateExpirationDt>("UpdateExpirationDt(key, expiration)", "Changes the expiration of an entry."),
    action<&ClsCache::UpdateExpirationStr>("UpdateExpirationStr(key, expiration)", "The same with an RFC 822 date."),

    action<&ClsCache::DeleteFromCache>("DeleteFromCache(key)", "Deletes an entry, if there is one."),
    action<&ClsCache::DeleteAll>("DeleteAll()", "Deletes every file at the present level below the roots, and counts them."),
    action<&ClsCache::DeleteAllExpired>("DeleteAllExpired()", "Deletes the expired entries, and counts them."),
    action<&ClsCache::DeleteOlderDt>("DeleteOlderDt(date)", "Deletes the files that were last written before the date, and counts them."),
    action<&ClsCache::DeleteOlderStr>("DeleteOlderStr(date)", "The same with an RFC 822 date; -1 when the text is none."),
});

}  // namespace vantrel
