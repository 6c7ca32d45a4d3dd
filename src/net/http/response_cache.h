// Keeps the answers to GET requests in cache files, and decides how long they stay fresh.
#pragma once

#include "net/http/cache_files.h"
#include "net/http/response_header.h"

namespace vantrel {

/// Periods are in minutes.
struct CacheControl {
    bool updateCache = true;
    bool fetchFromCache = true;
    bool ignoreNoCache = false;
    bool ignoreMustRevalidate = false;
    /// An "Expires" date more than a year away counts as absent, so that the response is kept no longer than the
    /// other rules say.
    bool ignoreFarExpires = false;
    int defaultFreshPeriod = 10080;
    /// 1 keeps a response for lmFactor percent of its age.
    int freshnessAlgorithm = 1;
    int lmFactor = 25;
    int maxFreshPeriod = 525600;
    int minFreshPeriod = 30;
};

struct CachedResponse {
    HttpResponseHeader header;
    /// As it was received, so perhaps compressed.
    DataBuffer body;
    std::string etag;
    bool expired = false;

    /// The header line that asks whether the response is still current; empty when there is no way to ask.
    std::string conditionLine() const;
};

class ResponseCache : public CacheFiles {
public:
    CacheControl rules;

    std::optional<CachedResponse> checkHttpCache(std::string_view url, LogBase& log) const;
    /// Stores the response, unless its header forbids that.
    void updateCache(std::string_view url, const HttpResponseHeader& header, ByteView body, LogBase& log) const;
    /// After a 304 with this header.
    void renew(std::string_view url, const HttpResponseHeader& header, LogBase& log) const;

private:
    VantrelSysTime computeExpiration(const HttpResponseHeader& header) const;
};

}  // namespace vantrel
