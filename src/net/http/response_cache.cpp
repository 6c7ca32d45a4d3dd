// The payload of an entry: the offset of the body (4 bytes, little-endian), the header fields, the body.
#include "net/http/response_cache.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_number.h"
#include "core/string_split.h"
#include "net/http/header_text.h"
#include "text/charset/code_pages.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr size_t kOffsetSize = 4;
constexpr size_t kSmallestPayload = 21;
constexpr int64_t kShortestDefaultSeconds = 600;
// Caps a period before it is added to the present time, and an age before it is multiplied by
// lmFactor, so that neither step can overflow an int64_t.
constexpr int64_t kLongestSeconds = INT32_MAX;
constexpr int64_t kFarExpiresSeconds = int64_t{365} * 24 * 3600;

/// The value of a directive in any field of that name; empty for one that has none.
std::optional<std::string_view> findDirective(const MimeHeader& fields, std::string_view fieldName,
                                              std::string_view directive) {
    // A header may repeat a field, so each field of that name is searched, and the first match
    // wins. In "private, max-age=60" the directive max-age gives "60", while private gives an
    // empty value, which is still distinct from nullopt.
    for (const MimeField& field : fields.fields()) {
        if (!field.nameEquals(fieldName)) continue;
        for (const std::string_view piece : splitOnAnyOf(field.value(), ",;", {.quotes = true})) {
            const auto [name, value] = splitAtEquals(piece, true);
            if (equalsIgnoreCase(name, directive)) return value;
        }
    }
    return std::nullopt;
}

/// Empty when the response may be stored.
std::string_view reasonNotToCache(const MimeHeader& fields) {
    const auto control = [&](std::string_view name) { return findDirective(fields, "Cache-Control", name); };
    // The first two tests ask only whether the directive is present, so no-cache counts even when
    // it carries a value. The last two compare text; a missing directive is nullopt and does not
    // equal "0".
    if (control("no-cache") || control("no-store") || control("max-age") == "0" || control("s-maxage") == "0") {
        return "Not updating cache because of cache-control directive";
    }
    if (findDirective(fields, "Pragma", "no-cache")) return "Not updating cache because of no-cache pragma";
    if (fields.valueOf("Expires") == "0") return "Not updating cache because of Expires=0 header";
    return {};
}

std::optional<VantrelSysTime> dateIn(const MimeHeader& fields, std::string_view name) {
    // A date that cannot be parsed is treated like a missing field, so the parser's messages are
    // kept out of the caller's log.
    LogNull quiet;
    VantrelSysTime time;
    const std::string_view text = fields.valueOf(name);
    return !text.empty() && parseRfc822Date(text, time, quiet) ? std::optional(time) : std::nullopt;
}

}  // namespace

std::string CachedResponse::conditionLine() const {
    std::string line;
    // Only one condition is sent: the date is a fallback for an entry that was stored without an
    // ETag.
    if (!etag.empty()) {
        appendHeaderLine(line, "If-None-Match", etag);
    } else if (const auto modified = header.fields.getField("Last-Modified")) {
        appendHeaderLine(line, "If-Modified-Since", *modified);
    }
    return line;
}

std::optional<CachedResponse> ResponseCache::checkHttpCache(std::string_view url, LogBase& log) const {
    LogContextExitor context(log, "checkHttpCache");
    auto entry = fetchEntry(url, log);
    if (!entry) return std::nullopt;
    const size_t size = entry->payload.size();
    // The size is tested first because loadLe32 reads four bytes. A payload that is too short gets
    // offset 0, which the next test rejects, as it does an offset that points into itself or past
    // the end.
    const size_t offset = size < kSmallestPayload ? 0 : loadLe32(entry->payload.data());
    if (offset < kOffsetSize || offset > size) {
        log.LogError("Bad offset in cache file");
        log.LogDataLong("cacheEntryOffset", offset);
        log.LogDataLong("cacheEntrySize", size);
        return std::nullopt;
    }
    CachedResponse cached;
    // With 120 bytes of header fields the offset is 124, and the fields are the 120 bytes from
    // position 4. They are parsed from a view of the payload, so this must happen before the
    // payload is moved into the body.
    cached.header.loadHeaderAssume200(entry->payload.text().substr(kOffsetSize, offset - kOffsetSize), log);
    cached.expired = entry->hasExpired();
    cached.etag = std::move(entry->etag);
    cached.body = std::move(entry->payload);
    cached.body.removeHead(offset);
    // An expired entry is still returned, with the flag set, so that the caller can ask through
    // conditionLine whether it is current.
    if (cached.expired) {
        log.LogInfo("cache entry expired.");
        log.LogData("expiredEtag", cached.etag);
        const auto time = VantrelSysTime::fromOleDate(entry->expiration, true);
        if (time) LogDataSysTime(log, "expiredDateTime", *time);
    }
    log.LogInfo("cache hit.");
    return cached;
}

void ResponseCache::updateCache(std::string_view url, const HttpResponseHeader& header, ByteView body,
                                LogBase& log) const {
    LogContextExitor context(log, "updateCache");
    // The status is not part of the payload: checkHttpCache loads the stored header as that of a
    // 200, so no other status may get in.
    if (header.statusCode != httpStatus::kOk) {
        log.LogDataLong("statusCode", header.statusCode);
        return log.LogInfo("Not updating cache because status code != 200");
    }
    const std::string_view objection = rules.ignoreNoCache ? "" : reasonNotToCache(header.fields);
    if (!objection.empty()) return log.LogInfo(objection);

    const std::string_view etag = header.fields.valueOf("ETag");
    const VantrelSysTime expiration = computeExpiration(header);
    log.LogData("UrlToCache", url);
    LogDataSysTime(log, "NewExpireTime", expiration);
    log.LogData("Etag", etag);

    const std::string_view charset = header.getCharset();
    const std::string fields =
        header.getHeaderText(charset.empty() ? kCodePageUtf8 : charsetNameToCodePage(charset), log);
    DataBuffer payload;
    // The offset counts its own four bytes, because checkHttpCache removes that many bytes from
    // the head of the whole payload to reach the body.
    payload.appendUint32_le(static_cast<uint32_t>(kOffsetSize + fields.size()));
    payload.append(fields);
    payload.append(body);
    log.LogInfo(saveToCache(url, expiration, etag, payload, log) ? "Cache updated." : "Cache not updated.");
}

void ResponseCache::renew(std::string_view url, const HttpResponseHeader& header, LogBase& log) const {
    log.LogInfo("Updating cache entry with new expiration.");
    const VantrelSysTime expiration = computeExpiration(header);
    if (updateExpiration(url, expiration, log)) LogDataSysTime(log, "newExpiration", expiration);
}

VantrelSysTime ResponseCache::computeExpiration(const HttpResponseHeader& header) const {
    const int64_t now = VantrelSysTime::getCurrentGmt().toUnixTime64();
    if (const auto expires = dateIn(header.fields, "Expires")) {
        // A date in the past is returned too, which makes the entry expired from the start. A date
        // that is ignored for being too far away leaves the decision to the rules below.
        if (!rules.ignoreFarExpires || expires->toUnixTime64() - now <= kFarExpiresSeconds) return *expires;
    }
    const auto after = [&](int64_t seconds) {
        return VantrelSysTime::fromUnixTime(now + std::clamp<int64_t>(seconds, 0, kLongestSeconds));
    };
    // A result of 0 falls through to the rules below. A negative one does not: the clamp turns it
    // into 0 seconds, so the entry expires now.
    const int64_t maxAge = int64Value(findDirective(header.fields, "Cache-Control", "max-age").value_or(""));
    if (maxAge != 0) return after(maxAge);
    const auto modified = dateIn(header.fields, "Last-Modified");
    if (rules.freshnessAlgorithm == 1 && modified && modified->toUnixTime64() < now) {
        // With an lmFactor of 25, a response last modified 40 days ago stays fresh for 10 days.
        return after(std::min(now - modified->toUnixTime64(), kLongestSeconds) * rules.lmFactor / 100);
    }
    // The default of 10080 minutes gives 604800 seconds, or 7 days. A setting of 5 minutes would
    // give 300 and is raised to 600.
    return after(std::max(int64_t{rules.defaultFreshPeriod} * 60, kShortestDefaultSeconds));
}

}  // namespace vantrel
