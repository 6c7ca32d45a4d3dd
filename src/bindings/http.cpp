#include "api/http/cls_http.h"
#include "api/http/cls_http_request.h"
#include "api/http/http_members.h"
#include "api/json/cls_json_object.h"
#include "api/json/json_members.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_hashtable.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_array.h"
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
    action<&ClsHttp::PostUrlEncoded>("PostUrlEncoded(url, request)", "POSTs the parameters of a request as a form, without the default header fields."),
    action<&ClsHttp::SynchronousRequest>("SynchronousRequest(domain, port, ssl, request)", "Sends a request as it is, without the default header fields. Port 443 means TLS."),

    action<&ClsHttp::Download>("Download(url, localPath)", "GETs into a file, which only a 2xx response touches."),
    action<&ClsHttp::DownloadAppend>("DownloadAppend(url, localPath)", "GETs onto the end of a file."),
    action<&ClsHttp::ResumeDownload>("ResumeDownload(url, localPath)", "GETs what a file still lacks."),
    action<&ClsHttp::DownloadBd>("DownloadBd(url, bd)", "GETs bytes in place of the BinData's."),
    action<&ClsHttp::ResumeDownloadBd>("ResumeDownloadBd(url, bd)", "GETs what a BinData still lacks."),
    action<&ClsHttp::DownloadSb>("DownloadSb(url, charset, sb)", "GETs a text in the charset onto the end of a StringBuilder."),
    action<&ClsHttp::DownloadHash>("DownloadHash(url, hashAlgorithm, encoding)", "The digest of a resource, in an encoding such as hex."),

    field<&ClsHttp::awsSigner, &_vnAwsS3::accessKey>("AwsAccessKey", "The access key id for S3."),
    field<&ClsHttp::awsSigner, &_vnAwsS3::secretKey>("AwsSecretKey", "The secret access key for S3."),
    field<&ClsHttp::awsSigner, &_vnAwsS3::region>("AwsRegion", "The region in Version 4 signatures."),
    field<&ClsHttp::AwsEndpoint>("AwsEndpoint", "The host of the S3 service, below which the buckets are."),
    property<&ClsHttp::get_AwsSignatureVersion, &ClsHttp::put_AwsSignatureVersion>("AwsSignatureVersion", "2 or 4."),
    property<&ClsHttp::get_AwsSubResources, &ClsHttp::put_AwsSubResources>("AwsSubResources", "A query, such as \"acl\", for the requests about buckets and objects."),
    field<&ClsHttp::S3Ssl>("S3Ssl", "Whether S3 requests use TLS."),
    action<&ClsHttp::S3_ListBuckets>("S3_ListBuckets()", "The XML list of the buckets, or the service's error document."),
    action<&ClsHttp::S3_CreateBucket>("S3_CreateBucket(bucketName)", "Creates a bucket."),
    action<&ClsHttp::S3_DeleteBucket>("S3_DeleteBucket(bucketName)", "Deletes a bucket."),
    action<&ClsHttp::S3_ListBucketObjects>("S3_ListBucketObjects(bucketName)", "The XML list of a bucket's objects. A query such as \"?prefix=a\" may follow the name."),
    action<&ClsHttp::S3_FileExists>("S3_FileExists(bucketName, objectName)", "1 when the object exists, 0 for any error status, -1 without a response."),
    action<&ClsHttp::S3_DownloadBytes>("S3_DownloadBytes(bucketName, objectName)", "The bytes of an object, or the service's error document."),
    action<&ClsHttp::S3_DownloadBd>("S3_DownloadBd(bucketName, objectName, binData)", "As S3_DownloadBytes, in place of the BinData's bytes."),
    action<&ClsHttp::S3_DownloadString>("S3_DownloadString(bucketName, objectName, charset)", "An object as text in the charset."),
    action<&ClsHttp::S3_DownloadFile>("S3_DownloadFile(bucketName, objectName, localFilePath)", "Streams an object into a file, which an error leaves as it was."),
    action<&ClsHttp::S3_UploadBytes>("S3_UploadBytes(contentBytes, contentType, bucketName, objectName)", "Stores bytes as an object."),
    action<&ClsHttp::S3_UploadBd>("S3_UploadBd(binData, contentType, bucketName, objectName)", "As S3_UploadBytes, for a BinData."),
    action<&ClsHttp::S3_UploadString>("S3_UploadString(objectContent, charset, contentType, bucketName, objectName)", "Stores a text in the charset as an object."),
    action<&ClsHttp::S3_UploadFile>("S3_UploadFile(localFilePath, contentType, bucketName, objectName)", "Streams a file into an object."),
    action<&ClsHttp::S3_DeleteObject>("S3_DeleteObject(bucketName, objectName)", "Deletes an object."),
    action<&ClsHttp::S3_DeleteMultipleObjects>("S3_DeleteMultipleObjects(bucketName, objectNames)", "The response to one request that deletes them all. A name may end in \";VersionId=\" and a version."),
    action<&ClsHttp::S3_GenerateUrl>("S3_GenerateUrl(bucket, path, expire)", "A URL with a Version 2 signature, from which anyone may GET an object."),
    action<&ClsHttp::S3_GenerateUrlV4>("S3_GenerateUrlV4(useHttps, bucketName, path, numSecondsValid, awsService)", "A URL with a Version 4 signature, from which anyone may GET an object."),
    action<&ClsHttp::S3_GenPresignedUrl>("S3_GenPresignedUrl(httpVerb, useHttps, bucketName, path, numSecondsValid, awsService)", "As S3_GenerateUrlV4, for any verb."),

    action<&ClsHttp::GetServerSslCert>("GetServerSslCert(domain, port)", "The certificate of a TLS server, whether it can be verified or not."),
    action<&ClsHttp::OcspCheck>("OcspCheck(domain, port)", "The verified OCSP status of a TLS server's certificate: 0 good, 1 revoked, 2 unknown, -1 on failure."),
    action<&ClsHttp::CreateOcspRequest>("CreateOcspRequest(requestDetails, ocspRequest)", "Fills a BinData with the OCSP request that the JSON describes."),
    action<&ClsHttp::ParseOcspReply>("ParseOcspReply(ocspReply, replyData)", "Describes an OCSP reply as JSON, and gives its response status or -1. It verifies nothing."),
    action<&ClsHttp::CreateTimestampRequest>("CreateTimestampRequest(hashAlg, hashVal, reqPolicyOid, addNonce, reqTsaCert, timestampRequest)", "Fills a BinData with the RFC 3161 request for a digest in base64."),
    action<&ClsHttp::VerifyTimestampReply>("VerifyTimestampReply(timestampReply, tsaCert)", "The PKI status of a reply; -1 if it is unreadable, -2 unless tsaCert or one below it signed it. An empty Cert admits any signer."),

    action<&ClsHttp::G_SvcOauthAccessToken>("G_SvcOauthAccessToken(iss, scope, subEmail, numSec, cert)", "An access token for a Google service account, whose RSA key the certificate has."),
    action<&ClsHttp::G_SvcOauthAccessToken2>("G_SvcOauthAccessToken2(claimParams, numSec, cert)", "The same for the claims iss, scope, sub and aud, which is the token endpoint."),
    action<&ClsHttp::SharePointOnlineAuth>("SharePointOnlineAuth(siteUrl, username, password, extraInfo)", "Signs in to a SharePoint Online site and keeps its cookie. The last argument is not read."),
    action<&ClsHttp::SetAuthPrivateKey>("SetAuthPrivateKey(publicKeyId, privKey)", "Sets the key that signs requests to Amazon Pay."),

    action<&ClsHttp::RenderGet>("RenderGet(url)", "The text of the GET that would be sent."),
    action<&ClsHttp::GetDomain>("GetDomain(url)", "The host of a URL."),
    action<&ClsHttp::GetUrlPath>("GetUrlPath(url)", "The path of a URL."),
    action<&ClsHttp::ExtractMetaRefreshUrl>("ExtractMetaRefreshUrl(htmlContent)", "The URL in a page's first META refresh tag."),
    action<&ClsHttp::GenTimeStamp>("GenTimeStamp()", "The current time as a Date field has it."),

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

    option<&HttpControl::followRedirects>("FollowRedirects", "Whether redirects are followed. Another host gets no credentials, and a step from https to http no token."),
    option<&HttpControl::redirectVerb>("RedirectVerb", "The verb with which a request that has a body follows a 302; empty to keep its own."),
    property<&_clsHttp::get_ReadTimeout, &_clsHttp::put_ReadTimeout>("ReadTimeout", "The seconds for which a server may be silent; 0 for no limit."),
    option<&HttpControl::maxResponseSize>("MaxResponseSize", "The most bytes in a response body as received and, in memory, once inflated; 0 for no limit."),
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
    action<&ClsHttp::GetCookieXml>("GetCookieXml(domain)", "The XML document in which the cookies of a site are stored."),
    action<&ClsHttp::SetCookieXml>("SetCookieXml(domain, cookieXml)", "Replaces that document."),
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
