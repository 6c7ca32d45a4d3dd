#include "api/http/cls_http.h"
#include "api/http/http_members.h"
#include "api/json/cls_json_object.h"
#include "api/json/json_members.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/pubkey/cls_private_key.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

template <auto... path>
Member option(std::string_view name, std::string_view summary) {
    return field<&_clsHttp::control, path...>(name, summary);
}

template <auto rule>
Member cacheRule(std::string_view name, std::string_view summary) {
    return option<&HttpControl::cache, &ResponseCache::rules, rule>(name, summary);
}

template <auto value>
Member oauthValue(std::string_view name, std::string_view summary) {
    return option<&HttpControl::oauth1, value>(name, summary);
}

template <auto... path>
Member lastResult(std::string_view name, std::string_view summary) {
    return readOnlyField<&_clsHttp::lastResult, path...>(name, summary);
}

}  // namespace

const PythonType httpType = type<ClsHttp>("Http", "An HTTP/1.1 client.", {
    logMembers(), optionMembers(), heartbeatMembers(), abortMembers(), percentDoneMembers(), sleepMembers(), lastJsonDataMembers(), taskCallerMembers<ClsHttp>(),
    socksMembers(), webProxyMembers(), webProxyLogonMembers(), socketBufferMembers(),
    tlsProtocolMembers(), tlsResultMembers(), tlsVerifyMembers(), sniMembers(), tlsClientCertMembers(), tlsRequirementMembers(),
    httpHeaderMembers(), httpLoginMembers(), httpCacheMembers(),
}, {
    action<&ClsHttp::QuickGetStr>("QuickGetStr(url)", "GETs a text. For a status of 400 or more it fails, and gives the text of the error."),
    action<&ClsHttp::QuickGetSb>("QuickGetSb(url, sb)", "GETs a text in place of the builder's."),
    action<&ClsHttp::QuickGet>("QuickGet(url)", "GETs bytes."),
    action<&ClsHttp::QuickGetBd>("QuickGetBd(url, bd)", "GETs bytes in place of the BinData's."),
    action<&ClsHttp::QuickGetObj>("QuickGetObj(url)", "The response to a GET, of whatever status."),
    action<&ClsHttp::QuickRequest>("QuickRequest(verb, url)", "The response to a request without a body."),
    action<&ClsHttp::QuickRequestParams>("QuickRequestParams(verb, url, params)", "As QuickRequest, with the members of a JSON object added to the query."),
    action<&ClsHttp::QuickPutStr>("QuickPutStr(url)", "Sends a PUT without a body, and gives the text of the response."),
    action<&ClsHttp::QuickDeleteStr>("QuickDeleteStr(url)", "Sends a DELETE, and gives the text of the response."),
    action<&ClsHttp::GetHead>("GetHead(url)", "The response to a HEAD request, which is never redirected."),

    action<&ClsHttp::PText>("PText(verb, url, text, charset, contentType, md5, gzip)", "Sends a text, optionally with Content-MD5 and compressed."),
    action<&ClsHttp::PTextSb>("PTextSb(verb, url, sb, charset, contentType, md5, gzip)", "As PText, for a StringBuilder."),
    action<&ClsHttp::PBinary>("PBinary(verb, url, data, contentType, md5, gzip)", "Sends bytes, optionally with Content-MD5 and compressed."),
    action<&ClsHttp::PBinaryBd>("PBinaryBd(verb, url, bd, contentType, md5, gzip)", "As PBinary, for a BinData."),
    action<&ClsHttp::PFile>("PFile(verb, url, localPath, contentType, md5, gzip)", "Streams a file as it is; the two flags have no effect."),
    action<&ClsHttp::PostBinary>("PostBinary(url, data, contentType, md5, gzip)", "POSTs bytes, and gives the text of the response."),
    action<&ClsHttp::PutBinary>("PutBinary(url, data, contentType, md5, gzip)", "PUTs bytes, and gives the text of the response."),
    action<&ClsHttp::PutText>("PutText(url, text, charset, contentType, md5, gzip)", "PUTs a text, and gives the text of the response."),
    action<&ClsHttp::PostJson>("PostJson(url, jsonText)", "POSTs a text as application/json."),
    action<&ClsHttp::PostJson2>("PostJson2(url, contentType, jsonText)", "As PostJson, with another content type."),
    action<&ClsHttp::PostJson3>("PostJson3(url, contentType, json)", "As PostJson2, for a JsonObject."),
    action<&ClsHttp::PostXml>("PostXml(url, xmlText, charset)", "POSTs a text as application/xml."),
    action<&ClsHttp::XmlRpc>("XmlRpc(url, xmlText)", "POSTs a text as text/xml, and gives the text of the response."),
    action<&ClsHttp::XmlRpcPut>("XmlRpcPut(url, xmlText)", "As XmlRpc, with PUT."),

    action<&ClsHttp::Download>("Download(url, localPath)", "GETs into a file, which only a 2xx response touches."),
    action<&ClsHttp::DownloadAppend>("DownloadAppend(url, localPath)", "GETs onto the end of a file."),
    action<&ClsHttp::ResumeDownload>("ResumeDownload(url, localPath)", "GETs what a file still lacks."),
    action<&ClsHttp::DownloadBd>("DownloadBd(url, bd)", "GETs bytes in place of the BinData's."),
    action<&ClsHttp::ResumeDownloadBd>("ResumeDownloadBd(url, bd)", "GETs what a BinData still lacks."),
    action<&ClsHttp::DownloadSb>("DownloadSb(url, charset, sb)", "GETs a text in the charset onto the end of a StringBuilder."),
    action<&ClsHttp::DownloadHash>("DownloadHash(url, hashAlgorithm, encoding)", "The digest of a resource, in an encoding such as hex."),

    property<&ClsHttp::get_LastStatus>("LastStatus", "The status code of the last response; 0 when none came."),
    lastResult<&HttpResult::responseHeader, &HttpResponseHeader::statusText>("LastStatusText", "The reason phrase of the last response."),
    lastResult<&HttpResult::lastRequestHeader>("LastHeader", "The header of the last request, as it was sent."),
    property<&ClsHttp::get_LastResponseHeader>("LastResponseHeader", "The header fields of the last response."),
    property<&ClsHttp::get_LastContentType>("LastContentType", "The Content-Type of the last response."),
    property<&ClsHttp::get_LastModDate>("LastModDate", "The Last-Modified day of the last response, as YYYY-MM-DD."),
    readOnlyField<&_clsHttp::LastResponseBody>("LastResponseBody", "The text of the last response, if it had at most 64 KB."),
    field<&_clsHttp::KeepResponseBody>("KeepResponseBody", "Whether LastResponseBody holds larger texts too."),
    lastResult<&HttpResult::wasRedirected>("WasRedirected", "Whether the last request followed a redirect."),
    lastResult<&HttpResult::finalRedirectUrl>("FinalRedirectUrl", "Where the last redirect pointed, followed or not."),

    query<&ClsHttp::SetRequestHeader>("SetRequestHeader(name, value)", "Sets a field for all later requests; an empty value removes it."),
    query<&ClsHttp::RemoveRequestHeader>("RemoveRequestHeader(name)", "Removes a default field."),
    query<&ClsHttp::ClearHeaders>("ClearHeaders()", "Removes the fields that SetRequestHeader has set."),
    action<&ClsHttp::HasRequestHeader>("HasRequestHeader(name)", "Whether there is a default field of that name."),
    action<&ClsHttp::GetRequestHeader>("GetRequestHeader(name)", "The value of a default field."),
    property<&ClsHttp::get_AutoAddHostHeader, &ClsHttp::put_AutoAddHostHeader>("AutoAddHostHeader", "Whether the Host field comes from the URL."),
    option<&HttpControl::allowGzip>("AllowGzip", "Whether requests ask for compressed responses."),
    option<&HttpControl::allowHeaderFolding>("AllowHeaderFolding", "Whether long header lines may be folded."),
    action<&ClsHttp::SetUrlVar>("SetUrlVar(name, value)", "Sets what {$name} stands for in URLs; the value is percent-encoded."),
    query<&ClsHttp::ClearUrlVars>("ClearUrlVars()", "Forgets all URL variables."),
    option<&HttpControl::maxUrlLen>("MaxUrlLen", "The most bytes in the URL of a request without a body."),
    action<&ClsHttp::UrlEncode>("UrlEncode(text)", "The text, percent-encoded."),
    action<&ClsHttp::UrlDecode>("UrlDecode(text)", "The text, percent-decoded."),

    option<&HttpControl::followRedirects>("FollowRedirects", "Whether redirects are followed. Another host gets no credentials."),
    option<&HttpControl::redirectVerb>("RedirectVerb", "The verb with which a request that has a body follows a 302; empty to keep its own."),
    property<&_clsHttp::get_ReadTimeout, &_clsHttp::put_ReadTimeout>("ReadTimeout", "The seconds for which a server may be silent; 0 for no limit."),
    option<&HttpControl::maxResponseSize>("MaxResponseSize", "The most bytes in a response body; 0 for no limit."),
    property<&ClsHttp::get_RequiredContentType, &ClsHttp::put_RequiredContentType>("RequiredContentType", "Makes a 2xx response of any other type a failure."),
    option<&HttpControl::streamResponseBodyPath>("StreamResponseBodyPath", "A file that takes the response bodies of composed requests."),

    action<&ClsHttp::SetPassword>("SetPassword(password)", "Sets Password from a SecureString."),
    action<&ClsHttp::SetSecurePassword>("SetSecurePassword(password)", "The same as SetPassword."),
    oauthValue<&OAuth1Params::consumerKey>("OAuthConsumerKey", "The client's identifier in OAuth 1.0a."),
    oauthValue<&OAuth1Params::consumerSecret>("OAuthConsumerSecret", "The client's secret."),
    oauthValue<&OAuth1Params::token>("OAuthToken", "The request or access token."),
    oauthValue<&OAuth1Params::tokenSecret>("OAuthTokenSecret", "The token's secret."),
    oauthValue<&OAuth1Params::signatureMethod>("OAuthSigMethod", "HMAC-SHA1 (when empty), HMAC-SHA256, RSA-SHA1 or RSA-SHA256."),
    oauthValue<&OAuth1Params::callback>("OAuthCallback", "The callback URL; \"oob\" when empty. It is sent while there is no verifier."),
    oauthValue<&OAuth1Params::verifier>("OAuthVerifier", "The verification code that the user brought."),
    oauthValue<&OAuth1Params::realm>("OAuthRealm", "The realm, which is sent but not signed."),
    action<&ClsHttp::SetOAuthRsaKey>("SetOAuthRsaKey(key)", "Sets the key of the RSA signature methods."),

    option<&HttpControl::cookies, &CookieMgr::cookieDir>("CookieDir", "The directory for cookies, or \"memory\"; empty for no cookies."),
    option<&HttpControl::sendCookies>("SendCookies", "Whether stored cookies are sent."),
    option<&HttpControl::saveCookies>("SaveCookies", "Whether received cookies are stored."),
    query<&ClsHttp::ClearInMemoryCookies>("ClearInMemoryCookies()", "Forgets the cookies that are kept in memory."),

    cacheRule<&CacheControl::defaultFreshPeriod>("DefaultFreshPeriod", "The minutes (10 at least) for which a response that gives no hint stays fresh."),
    cacheRule<&CacheControl::freshnessAlgorithm>("FreshnessAlgorithm", "1 to go by Last-Modified and LMFactor, 0 for DefaultFreshPeriod."),
    cacheRule<&CacheControl::lmFactor>("LMFactor", "The percentage of its age for which a response stays fresh."),
    property<&ClsHttp::get_MaxFreshPeriod, &ClsHttp::put_MaxFreshPeriod>("MaxFreshPeriod", "Minutes, 1 at least. Kept, but without effect."),
    property<&ClsHttp::get_MinFreshPeriod, &ClsHttp::put_MinFreshPeriod>("MinFreshPeriod", "Minutes, 1 at least. Kept, but without effect."),
    cacheRule<&CacheControl::ignoreNoCache>("IgnoreNoCache", "Whether responses are cached although they forbid it."),
    cacheRule<&CacheControl::ignoreMustRevalidate>("IgnoreMustRevalidate", "Kept, but without effect."),

    field<&_clsHttp::pool, &HttpConnPool::maxConnections>("MaxConnections", "The most connections kept open; 0 for no limit."),
    field<&_clsHttp::pool, &HttpConnPool::sessionLogFilename>("SessionLogFilename", "A file to which all traffic is appended, credentials included."),
    action<&ClsHttp::CloseAllConnections>("CloseAllConnections()", "Closes the connections that are kept open."),
    query<&ClsHttp::DnsCacheClear>("DnsCacheClear()", "Empties the process's cache of host names."),
    property<&ClsHttp::get_SendBufferSize, &ClsHttp::put_SendBufferSize>("SendBufferSize", "From 300 to 3000000, for all objects. Kept, but without effect."),
    connectTimeoutMember(),
    connectFailReasonMember(),
    clientIpAddressMember(),
    preferIpv6Member(),
    useIeProxyMember(),
    bandwidthThrottleUpMember(),
    bandwidthThrottleDownMember(),
});

}  // namespace vantrel
