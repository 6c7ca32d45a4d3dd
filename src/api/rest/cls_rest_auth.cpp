// Rest: the authenticators, and the fields they add to each request header.
#include <algorithm>

#include "api/rest/cls_rest.h"
#include "api/text/cls_secure_string.h"
#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/url_encode.h"
#include "crypto/hash/hmac.h"
#include "frame/method_frame.h"
#include "net/aws/mws_signature.h"
#include "net/rest/azure_signing.h"
#include "net/rest/host_words.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

// Holds the authentication state of a Rest object and turns it into request fields. The setters
// only store logins or references to authenticator objects; the work happens when a header is
// written and applyAuthenticators runs over whatever is set. Its steps share requestHeader_ and
// replace the same Authorization field, so the last one to run decides what goes out. The signing
// steps cover the header, path and body digest as they stand at that moment, so what they sign
// must be in place first. OAuth 1.0a has its own entry, applyOAuth1, which can also put its result
// among the query parameters.
template <class T>
bool keep(Ref<T>& held, T& given, MethodFrame& call) {
    // Passing the object already held leaves the reference as it is.
    if (held.get() != &given) held = Ref<T>(&given);
    return call.finish(true);
}

// Only these two spellings count, in either case; another loopback form such as "::1" is treated
// as a remote host by applyBasic.
bool isLoopbackHost(std::string_view host) {
    return equalsIgnoreCase(host, "localhost") || equalsIgnoreCase(host, "127.0.0.1");
}

}  // namespace

// No field is written here: applyBasic builds it for each request from the login and password
// stored at that time. An empty username switches Basic authentication off.
bool ClsRest::SetAuthBasic(Text username, Text password) {
    MethodFrame call(*this, "SetAuthBasic");
    basicLogin_.setSecString(username);
    basicPassword_.setSecString(password);
    return call.finish(true);
}

bool ClsRest::SetAuthBasicSecure(ClsSecureString& username, ClsSecureString& password) {
    MethodFrame call(*this, "SetAuthBasicSecure");
    basicLogin_.setSecString(username.getSecStr().getUtf8());
    basicPassword_.setSecString(password.getSecStr().getUtf8());
    return call.finish(true);
}

bool ClsRest::ClearAuth() {
    MethodFrame call(*this, "ClearAuth");
    aws_ = nullptr;
    google_ = nullptr;
    azureStorage_ = nullptr;
    azureAd_ = nullptr;
    azureSas_ = nullptr;
    // Signed in the query, OAuth 1.0a left its parameters among the query parameters, the signature with them.
    if (oauth1_) removeOAuthProtocolParams();
    // Released only now, because the test above reads it to decide whether the query parameters
    // need clearing.
    oauth1_ = nullptr;
    oauth2_ = nullptr;
    // This also drops a value the caller set through put_Authorization.
    requestHeader_.removeField("Authorization");
    basicLogin_.setSecString("");
    basicPassword_.setSecString("");
    return call.finish(true);
}

// The host check runs only when a different object is given. Setting the same one again returns
// early and leaves its settings alone.
bool ClsRest::SetAuthAws(ClsAuthAws& auth) {
    MethodFrame call(*this, "SetAuthAws");
    if (aws_.get() == &auth) return call.finish(true);
    aws_ = Ref<ClsAuthAws>(&auth);
    matchAwsHost(host_, call.log());
    return call.finish(true);
}

bool ClsRest::SetAuthAzureAD(ClsAuthAzureAD& auth) {
    MethodFrame call(*this, "SetAuthAzureAD");
    return keep(azureAd_, auth, call);
}

bool ClsRest::SetAuthAzureSas(ClsAuthAzureSAS& auth) {
    MethodFrame call(*this, "SetAuthAzureSas");
    return keep(azureSas_, auth, call);
}

bool ClsRest::SetAuthAzureStorage(ClsAuthAzureStorage& auth) {
    MethodFrame call(*this, "SetAuthAzureStorage");
    return keep(azureStorage_, auth, call);
}

bool ClsRest::SetAuthGoogle(ClsAuthGoogle& auth) {
    MethodFrame call(*this, "SetAuthGoogle");
    return keep(google_, auth, call);
}

bool ClsRest::SetAuthOAuth1(ClsOAuth1& auth, bool useQueryParams) {
    MethodFrame call(*this, "SetAuthOAuth1");
    // Stored even when the same object is given again, so a second call can move the signature
    // between the header and the query.
    oauth1InQuery_ = useQueryParams;
    return keep(oauth1_, auth, call);
}

bool ClsRest::SetAuthOAuth2(ClsOAuth2& auth) {
    MethodFrame call(*this, "SetAuthOAuth2");
    return keep(oauth2_, auth, call);
}

// Signs the query parameters present at the time of the call, so the others have to be added
// first. One added later is not covered by the signature.
bool ClsRest::AddMwsSignature(Text httpVerb, Text uriPath, Text domain, Text mwsSecretKey) {
    MethodFrame call(*this, "AddMwsSignature");
    LogBase& log = call.log();
    // The previous pair goes first, so that a repeated call does not sign over the old signature
    // or carry two timestamps.
    queryParams_.removeParam("Signature", true);
    queryParams_.removeParam("Timestamp", true);
    const std::string timestamp = formatIso8601Utc(VantrelSysTime::getCurrentGmt());
    log.LogData("timestamp", timestamp);
    queryParams_.addParam("Timestamp", timestamp, false);
    // The signer is handed the parameters in name order, Timestamp among them; Signature joins
    // them only after it has been computed.
    queryParams_.sortByName(true);
    const std::string signature = mwsSignature({httpVerb, domain, uriPath, queryParams_}, mwsSecretKey, log);
    queryParams_.addParam("Signature", signature, false);
    return call.finish(true);
}

// Runs the authenticators in a fixed order: Basic, Azure SAS, AWS, Google, OAuth 2, Azure AD,
// Azure Storage. With several set, each success overwrites the Authorization field of the one
// before. A missing token or a failed signature gives false and skips the rest.
bool ClsRest::applyAuthenticators(std::string_view verb, std::string& path, const Sending& how, LogBase& log) {
    applyBasic(log);
    // With neither a connection nor debug mode the step is passed over without an error.
    if (azureSas_ && (connection_ || DebugMode)) {
        LogContextExitor context(log, "addAzureSasAuthorization");
        log.LogInfo("Using Azure SAS Authorization...");
        std::string token;
        if (!azureSas_->generateSasToken(token, log)) return log.fail("Failed to generate SAS token.");
        requestHeader_.replaceOrAddField("Authorization", "SharedAccessSignature " + token, log);
    }
    if (aws_ && !applyAws(verb, path, how.bodyDigest, log)) return false;
    // The token holders are locked after this object, and never lock a Rest object themselves.
    const auto tokenOf = [](ClsBase& holder, const XString& token) {
        CritSecExitor lock(holder.objectLock());
        return XBurnAfterUsing(token.getUtf8());
    };
    // The temporary token lives until the whole condition has been evaluated, so the text given to
    // setBearer stays valid during the call.
    if (google_ && !setBearer(tokenOf(*google_, google_->AccessToken).getUtf8(), "No Google API access token.", log)) {
        return false;
    }
    if (oauth2_) {
        const XBurnAfterUsing token = tokenOf(*oauth2_, oauth2_->AccessToken);
        std::string type;
        {
            CritSecExitor lock(oauth2_->objectLock());
            type = oauth2_->TokenType;
        }
        if (token.getUtf8().empty()) return log.fail("No OAuth2 access token.");
        // An empty type is taken as Bearer, and case is ignored: "bearer" passes, while "mac" is
        // refused.
        if (!type.empty() && !equalsIgnoreCase(type, "Bearer")) {
            log.LogError("Unrecognized token type");
            log.LogData("token_type", type);
            return false;
        }
        // The result can be ignored: setBearer fails only on an empty token, which was ruled out
        // above.
        setBearer(token.getUtf8(), "", log);
    }
    if (azureAd_ && !setBearer(tokenOf(*azureAd_, azureAd_->AccessToken).getUtf8(), "No Azure AD access token.", log)) {
        return false;
    }
    return !azureStorage_ || applyAzureStorage(verb, path, how, log);
}

// An empty token logs the caller's message and leaves the header untouched.
bool ClsRest::setBearer(std::string_view token, std::string_view missing, LogBase& log) {
    if (token.empty()) return log.fail(missing);
    requestHeader_.replaceOrAddField("Authorization", "Bearer " + std::string(token), log);
    return true;
}

void ClsRest::applyBasic(LogBase& log) {
    const XBurnAfterUsing login = basicLogin_.getSecString();
    if (login.getUtf8().empty() || (!connection_ && !DebugMode)) return;
    // Any of these writes or signs its own Authorization field, so Basic gives way. Azure SAS is
    // not in the list, but its step runs later and replaces the field.
    if (oauth1_ || oauth2_ || aws_ || azureAd_ || azureStorage_ || google_) return;
    // TLS, or an SSH channel, keeps the credentials from the wire.
    const bool secure = connection_ && (connection_->isTls() || connection_->hasTunnel());
    // Refused only when all four conditions hold. Plain TCP to "localhost" still gets the field;
    // plain TCP to a remote host does not, unless the option is set or debug mode is on.
    if (!DebugMode && !isLoopbackHost(host_) && !log.hasUncommonOption("AllowInsecureBasicAuth") && !secure) {
        log.LogError("Vantrel disallows using Basic authentication over a non-secure connection.");
        // A field left from an earlier request would send the credentials after all.
        requestHeader_.removeField("Authorization");
        // There is no failure to report from here: the caller goes on with the other
        // authenticators, and the request has no Basic field.
        return;
    }
    // For login "user" and password "pass" the pair is "user:pass" and the field reads "Basic
    // dXNlcjpwYXNz".
    const XBurnAfterUsing pair(login.getUtf8() + ":" + basicPassword_.getSecString().getUtf8());
    const XBurnAfterUsing encoded(toBase64(asBytes(pair.getUtf8())));
    requestHeader_.replaceOrAddField("Authorization", "Basic " + encoded.getUtf8(), log);
}

bool ClsRest::applyAws(std::string_view verb, std::string_view path, std::string_view digestIn, LogBase& log) {
    // Values from an earlier request or attempt must be gone before the signer is given the
    // header.
    requestHeader_.removeField("Date");
    requestHeader_.removeField("Authorization");
    const std::string_view host = requestHeader_.valueOf("Host");
    if (hostWords::hasWordNoCase(host, hostWords::kS3CompatibleV4) ||
        hostWords::hasWordNoCase(host, hostWords::kS3CompatibleOther)) {
        // This changes the caller's ClsAuthAws object itself, so version 4 stays in force there
        // for later requests too.
        aws_->put_SignatureVersion(4);
    }
    // The digest has two roles: in version 4 it is the payload hash, otherwise it is the
    // Content-MD5 value. The two adjustments to that field come before signing because the signer
    // reads this header.
    const std::string digest(trimmed(digestIn));
    const bool v4 = aws_->get_SignatureVersion() == 4;
    if (v4 && !log.hasUncommonOption("AllowAwsV4ContentMD5")) requestHeader_.removeField("Content-MD5");
    if (!v4 && !digest.empty()) requestHeader_.replaceOrAddField("Content-MD5", digest, log);

    LogContextExitor context(log, "addAuthAws");
    const std::string date = generateCurrentGmtDateRFC822();
    // Taken after the host check above, so that it carries the version finally chosen.
    const _vnAwsS3 signer = aws_->signer();
    log.LogDataLong("AwsSignatureVersion", signer.signatureVersion);
    std::optional<std::string> authorization;
    if (v4) {
        const size_t query = path.find('?');
        // With no digest, the hash of empty input is signed.
        const std::string payloadHash = digest.empty() ? awsPayloadHash({}) : digest;
        const std::string_view queryText = query == path.npos ? std::string_view() : path.substr(query + 1);
        // A path "/bucket/key?acl" is signed as "/bucket/key" with the query "acl". Without a "?"
        // the position is npos, so substr yields the whole path and the query is empty.
        authorization =
            signer.awsAuthHeaderV4({verb, path.substr(0, query), queryText, payloadHash}, requestHeader_, log);
    } else {
        const std::string contentType(requestHeader_.valueOf("Content-Type"));
        // Version 2 signs the resource string set on the ClsAuthAws object, not the path of the
        // request.
        authorization = signer.awsAuthHeaderV2({verb, aws_->CanonicalizedResourceV2, digest, contentType, date},
                                               requestHeader_, log);
    }
    if (!authorization) {
        log.LogError("Failed to add AWS authentication.");
        return log.fail("Unable to add AWS authorization header.");
    }
    // Added only after signing: the version 4 signer gets the header without a Date, and version 2
    // was given this same text as an argument, so the field must carry exactly that string.
    requestHeader_.replaceOrAddField("Date", date, log);
    requestHeader_.replaceOrAddField("Authorization", *authorization, log);
    return true;
}

bool ClsRest::applyAzureStorage(std::string_view verb, std::string_view path, const Sending& how, LogBase& log) {
    LogContextExitor context(log, "addAuthAzureStorage");
    requestHeader_.removeField("Date");
    requestHeader_.removeField("Authorization");
    // The digest of the body being sent takes precedence; the caller's own Content-MD5 field is
    // used only when there is none.
    const std::string contentMd5 =
        how.bodyDigest.empty() ? std::string(requestHeader_.valueOf("Content-MD5")) : how.bodyDigest;
    const ClsAuthAzureStorage& auth = *azureStorage_;
    // Both x-ms fields have to be in the header before the string to sign is built from it.
    // x-ms-date stands in for the Date field removed above.
    requestHeader_.replaceOrAddField("x-ms-date", generateCurrentGmtDateRFC822(), log);
    if (!auth.XMsVersion.empty()) requestHeader_.replaceOrAddField("x-ms-version", auth.XMsVersion, log);
    const AzureStorageKey key{auth.Scheme, auth.Service, auth.Account};
    const std::string stringToSign = azureStringToSign(key, verb, requestHeader_, how.bodySize, contentMd5, path);
    if (log.verbose()) {
        log.LogData("canonicalizedResourceString", azureCanonicalizedResource(key, path));
        log.LogData("stringToSign", stringToSign);
    }
    // The access key is kept as Base64 text, and the HMAC is keyed with the decoded bytes. An
    // empty result stops the request.
    const DataBuffer secret = decodeBase64(auth.AccessKey.getUtf8());
    if (secret.empty()) {
        log.LogError("No Azure storage access key.");
        return log.fail("Unable to add Azure authorization.");
    }
    const std::string signature = toBase64(Hmac::hmacSha256(secret, asBytes(stringToSign)));
    // With scheme "SharedKey" and account "acct" the value is "SharedKey acct:" followed by the
    // Base64 signature.
    requestHeader_.replaceOrAddField("Authorization", auth.Scheme + " " + auth.Account + ":" + signature, log);
    return true;
}

namespace {

constexpr std::string_view kOAuthProtocolNames[] = {
    "realm",           "oauth_callback",         "oauth_consumer_key", "oauth_nonce",
    "oauth_signature", "oauth_signature_method", "oauth_timestamp",    "oauth_token",
    "oauth_verifier",  "oauth_version",
};

}  // namespace

// The match is exact and case-sensitive: "oauth_token" is found, "OAuth_Token" is not.
bool ClsRest::isOAuthProtocolParam(std::string_view name) {
    return std::ranges::find(kOAuthProtocolNames, name) != std::end(kOAuthProtocolNames);
}

void ClsRest::removeOAuthProtocolParams() {
    for (const std::string_view name : kOAuthProtocolNames) queryParams_.removeParam(name, true);
}

// Collects the parameters to sign, builds the base URL, has the ClsOAuth1 object sign both, then
// places the result in the query or in the Authorization field. The query parameters must be
// complete before this runs.
bool ClsRest::applyOAuth1(std::string_view verb, std::string_view path, LogBase& log) {
    // RFC 5849, section 3.4.1: the base string URI keeps a port that is not the scheme's own, and every parameter of
    // the query and of a form body is signed, a repeated name with each of its values.
    const size_t query = path.find('?');
    std::vector<StringPair> params;
    if (query != path.npos) {
        _vnParamSet inPath;
        inPath.loadUrlEncoded(path.substr(query + 1), false);
        params = inPath.params();
    }
    // Parameters that go out in another charset are signed in it.
    const std::string charset =
        lowerAscii(trimmed(requestHeader_.getSubFieldUtf8("Content-Type", "charset").value_or("")));
    if (!charset.empty() && log.verbose()) log.LogData("charsetFromContentType", charset);
    // An unknown charset name has no code page, and its parameters are then signed as UTF-8, just
    // as when no charset is given.
    const bool converts = !charset.empty() && charset != "utf-8" && charsetNameToCodePage(charset) != 0;
    const auto inCharset = [&](const std::string& text) {
        return converts ? std::string(asText(textToCharset(text, charset).view())) : text;
    };
    for (const StringPair& param : queryParams_.params()) {
        // Protocol parameters left by an earlier signing in the query are skipped; otherwise the
        // new signature would cover the old nonce and signature.
        if (param.key.empty() || param.key == "realm" || param.key.starts_with("oauth_")) continue;
        params.push_back({inCharset(param.key), inCharset(param.value)});
    }
    // The base string URI writes an IPv6 address in brackets, as the request itself does.
    const std::string host = lowerAscii(host_);
    std::string url = (tls_ ? "https://" : "http://") + (isIpv6Literal(host) ? '[' + host + ']' : host);
    // With TLS, port 443 adds nothing and 8443 adds ":8443"; TLS on port 80 adds ":80", since only
    // the scheme's own port is dropped. Port 0 is left out as well.
    if (port_ != (tls_ ? 443 : 80) && port_ != 0) url += ":" + std::to_string(port_);
    // The query is cut off here because its parameters are already in the list to sign.
    url += path.substr(0, query);
    if (log.verbose()) log.LogData("oauth1_url", url);

    ClsOAuth1& auth = *oauth1_;
    // Held until the method returns, because the nonce, timestamp and signature are read back from
    // the object after signing and must belong together.
    CritSecExitor lock(auth.objectLock());
    // Each signing needs a nonce of its own, a resent header included, since a server may reject
    // one it has already seen.
    auth.regenerateNonce();
    auth.method = verb;
    auth.url = url;
    if (!auth.generateFor(params, log)) return false;

    // Cleared in both modes: in the query the new values would otherwise stand beside the old
    // ones, and in the header an earlier query signature would still be sent.
    removeOAuthProtocolParams();
    const OAuth1Params& oauth = auth.oauth;
    // The callback belongs to the request for a temporary token. Once a verifier is set, the
    // exchange has moved on and the callback is left out.
    const bool sendsCallback = !oauth.callback.empty() && oauth.verifier.empty();
    if (oauth1InQuery_) {
        // Values go in unencoded here, while the header form below percent-encodes each one.
        const auto add = [&](std::string_view name, std::string_view value, bool present) {
            if (present) queryParams_.addParam(name, value, false);
        };
        add("realm", oauth.realm, !oauth.realm.empty());
        add("oauth_callback", oauth.callback, sendsCallback);
        add("oauth_consumer_key", oauth.consumerKey, !oauth.consumerKey.empty());
        add("oauth_nonce", oauth.nonce, true);
        add("oauth_signature", oauth.signature, true);
        add("oauth_signature_method", oauth.signatureMethod, true);
        add("oauth_timestamp", oauth.timestamp, true);
        add("oauth_token", oauth.token, !oauth.token.empty());
        add("oauth_verifier", oauth.verifier, !oauth.verifier.empty());
        add("oauth_version", auth.version, !auth.version.empty());
        return true;
    }
    std::string value = "OAuth ";
    const auto item = [&](std::string_view name, std::string_view text, bool present) {
        if (!present) return;
        // The value ends in a space only before the first item, as every item ends in a quote. Two
        // items give: OAuth oauth_token="t", oauth_nonce="n".
        if (!value.ends_with(' ')) value += ", ";
        value += std::string(name) + "=\"" + urlEncodeRfc3986(text) + "\"";
    };
    item("oauth_token", oauth.token, !oauth.token.empty());
    item("oauth_nonce", oauth.nonce, true);
    item("oauth_consumer_key", oauth.consumerKey, !oauth.consumerKey.empty());
    item("oauth_signature_method", oauth.signatureMethod, true);
    item("oauth_timestamp", oauth.timestamp, true);
    item("oauth_version", auth.version, !auth.version.empty());
    item("realm", oauth.realm, !oauth.realm.empty());
    item("oauth_callback", oauth.callback, sendsCallback);
    item("oauth_signature", oauth.signature, true);
    item("oauth_verifier", oauth.verifier, !oauth.verifier.empty());
    requestHeader_.replaceOrAddField("Authorization", value, log);
    return true;
}

}  // namespace vantrel
