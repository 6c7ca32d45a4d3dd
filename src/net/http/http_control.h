// The options that every request of one client object reads.
#pragma once

#include <string>

#include "crypto/secure_holders.h"
#include "mime/mime_header.h"
#include "net/http/cookie_store.h"
#include "net/http/oauth1.h"
#include "net/http/response_cache.h"

namespace vantrel {

enum class HttpAuthMethod { unset, basic, digest, ntlm, negotiate, oauth1 };

struct HttpControl {
    HttpControl();

    void logOptions(LogBase& log) const;

    // The request header
    MimeHeader defaultHeaders{MimeControl{.raw = true}};
    /// Lets a default Content-Type through on requests without a body.
    bool hasContentTypeHeader = false;
    bool addHostHeader = true;
    bool allowGzip = true;
    bool allowHeaderFolding = true;
    /// Percent-encodes all of the path and query that may be encoded, as S3 signatures need.
    bool strictUrlEncoding = false;
    uint32_t maxUrlLen = 2000;

    // Credentials
    HttpAuthMethod authMethod = HttpAuthMethod::unset;
    std::string login;
    std::string loginDomain;
    vnSecureString password;
    XBurnAfterUsing authToken;
    /// JSON; see addAuthSignatureHeader.
    XBurnAfterUsing authSignature;
    OAuth1Params oauth1;
    /// For Amazon Pay; the key is DER.
    std::string authPublicKeyId;
    DataBuffer authPrivateKey;

    // The response
    uint32_t readTimeoutMs = 60000;
    /// 0 for no limit.
    uint32_t maxResponseSize = 0;
    std::string requiredContentType;
    /// Where the responses to full requests go instead of into memory.
    std::string streamResponseBodyPath;
    bool followRedirects = true;
    /// Replaces the verb of a full request after a 302.
    std::string redirectVerb;
    /// Whether percent done follows the response body, and not the request.
    bool percentDoneOnResponse = true;

    CookieMgr cookies;
    bool sendCookies = true;
    bool saveCookies = true;
    ResponseCache cache;
    bool allowCookieResponseCaching = false;
};

}  // namespace vantrel
