// OAuth1: signs a request by OAuth 1.0a (RFC 5849), for the application itself or for a Rest object.
#pragma once

#include <span>
#include <vector>

#include "core/param_set.h"
#include "frame/cls_base.h"
#include "net/http/oauth1.h"

namespace vantrel {

class ClsPrivateKey;

class ClsOAuth1 final : public ClsBase {
public:
    using Text = std::string_view;

    OAuth1Params oauth;
    std::string method = "GET";
    std::string version = "1.0";
    std::string url;

    // What the last generation gave.
    std::string baseString;
    std::string hmacKey;
    std::string normalizedParams;
    std::string encodedSignature;
    std::string authorizationHeader;
    std::string generatedUrl;

    ClsOAuth1() { oauth.signatureMethod = "HMAC-SHA1"; }

    std::string get_ConsumerSecret() const { return oauth.consumerSecret.getUtf8(); }
    void put_ConsumerSecret(Text secret) { oauth.consumerSecret = XBurnAfterUsing(secret); }
    std::string get_TokenSecret() const { return oauth.tokenSecret.getUtf8(); }
    void put_TokenSecret(Text secret) { oauth.tokenSecret = XBurnAfterUsing(secret); }

    bool Generate();
    bool GenNonce(int numBytes);
    bool GenTimestamp();
    bool AddParam(Text name, Text value);
    bool RemoveParam(Text name);
    bool SetRsaKey(ClsPrivateKey& key);

    /// The parameters of one request, in place of those of AddParam: all of them, repeated names too.
    bool generateFor(std::span<const StringPair> requestParams, LogBase& log);
    /// A nonce as long as the last one, or of 32 bytes, and a new timestamp.
    void regenerateNonce();

private:
    bool genNonce(int numBytes);
    void genTimestamp();
    bool generate(std::span<const StringPair> extra, LogBase& log);

    std::vector<StringPair> params_;
};

}  // namespace vantrel
