// Http: an HTTP/1.1 client that keeps its settings, default header fields and connections from request to request.
#pragma once

#include "api/http/cls_http_response.h"
#include "frame/method_frame.h"
#include "net/aws/aws_signer.h"
#include "net/http/cls_http_base.h"
#include "net/http/event_historian.h"
#include "net/http/request.h"
#include "net/http/requests.h"

namespace vantrel {

class ClsCert;
class ClsDateTime;
class ClsHashtable;
class ClsHttpRequest;
class ClsPrivateKey;
class ClsSecureString;
class ClsStringArray;

/// The methods that return text or bytes fail for a status of 400 or more; those that return a response do not.
class ClsHttp final : public ClsBase, public _clsHttp, public _clsBgTask {
public:
    /// The connections it keeps open are closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;
    using Response = Ref<ClsHttpResponse>;

    ClsHttp();

    // Settings and results (cls_http.cpp)
    void put_AutoAddHostHeader(bool on);
    bool get_AutoAddHostHeader() const { return control.addHostHeader; }
    void put_RequiredContentType(Text type);
    Text get_RequiredContentType() const { return control.requiredContentType; }
    /// One value for the whole process, which no transfer reads.
    int get_SendBufferSize() const;
    void put_SendBufferSize(int size);
    int get_MaxFreshPeriod() const { return control.cache.rules.maxFreshPeriod; }
    void put_MaxFreshPeriod(int minutes) { control.cache.rules.maxFreshPeriod = std::max(minutes, 1); }
    int get_MinFreshPeriod() const { return control.cache.rules.minFreshPeriod; }
    void put_MinFreshPeriod(int minutes) { control.cache.rules.minFreshPeriod = std::max(minutes, 1); }
    int get_LastStatus() const { return lastResult.status(); }
    Text get_LastContentType() const { return lastResult.responseHeader.contentType(); }
    std::string get_LastResponseHeader() const;
    std::string get_LastModDate() const;

    void SetRequestHeader(Text name, Text value);
    void RemoveRequestHeader(Text name);
    void ClearHeaders();
    bool HasRequestHeader(Text name);
    bool GetRequestHeader(Text name, std::string& value);
    bool SetUrlVar(Text name, Text value);
    void ClearUrlVars();
    void ClearInMemoryCookies();
    void DnsCacheClear();
    bool CloseAllConnections();
    bool SetPassword(ClsSecureString& password);
    bool SetSecurePassword(ClsSecureString& password);
    bool SetOAuthRsaKey(ClsPrivateKey& key);
    std::string UrlEncode(Text text) const;
    std::string UrlDecode(Text text) const;

    // Requests without a body (cls_http_quick.cpp)
    bool QuickGetStr(Text url, std::string& text);
    bool QuickGetSb(Text url, ClsStringBuilder& sb);
    bool QuickPutStr(Text url, std::string& text);
    bool QuickDeleteStr(Text url, std::string& text);
    bool QuickGet(Text url, DataBuffer& body);
    bool QuickGetBd(Text url, ClsBinData& bd);
    Response QuickGetObj(Text url) { return quickRequestObj("QuickGetObj", "GET", url); }
    Response QuickRequest(Text verb, Text url) { return quickRequestObj("QuickRequest", verb, url); }
    Response QuickRequestParams(Text verb, Text url, ClsJsonObject& params);

    // Requests with a body (cls_http_verbs.cpp)
    Response PText(Text verb, Text url, Text text, Text charset, Text contentType, bool md5, bool gzip);
    Response PTextSb(Text verb, Text url, ClsStringBuilder& sb, Text charset, Text contentType, bool md5, bool gzip);
    Response PBinary(Text verb, Text url, ByteView body, Text contentType, bool md5, bool gzip);
    Response PBinaryBd(Text verb, Text url, ClsBinData& bd, Text contentType, bool md5, bool gzip);
    Response PFile(Text verb, Text url, Text localPath, Text contentType, bool md5, bool gzip);
    bool PostBinary(Text url, ByteView body, Text contentType, bool md5, bool gzip, std::string& text);
    bool PutBinary(Text url, ByteView body, Text contentType, bool md5, bool gzip, std::string& text);
    bool PutText(Text url, Text body, Text charset, Text contentType, bool md5, bool gzip, std::string& text);
    Response PostJson(Text url, Text json) { return postJsonCore("PostJson", url, "application/json", json); }
    Response PostJson2(Text url, Text type, Text json) { return postJsonCore("PostJson2", url, type, json); }
    Response PostJson3(Text url, Text contentType, ClsJsonObject& json);
    Response PostXml(Text url, Text xml, Text charset);
    bool XmlRpc(Text url, Text xml, std::string& text) { return xmlRpcRequest("XmlRpcPost", "POST", url, xml, text); }
    bool XmlRpcPut(Text url, Text xml, std::string& text) { return xmlRpcRequest("XmlRpcPut", "PUT", url, xml, text); }
    Response GetHead(Text url);
    Response PostUrlEncoded(Text url, ClsHttpRequest& form);
    Response SynchronousRequest(Text domain, int port, bool tls, ClsHttpRequest& request);

    // Downloads (cls_http_downloads.cpp)
    bool Download(Text url, Text localPath) { return download("Download", url, localPath, DownloadMode::replace); }
    bool DownloadAppend(Text url, Text path) { return download("DownloadAppend", url, path, DownloadMode::append); }
    bool ResumeDownload(Text url, Text path) { return download("ResumeDownload", url, path, DownloadMode::resume); }
    bool DownloadBd(Text url, ClsBinData& bd);
    bool ResumeDownloadBd(Text url, ClsBinData& bd);
    bool DownloadSb(Text url, Text charset, ClsStringBuilder& sb);
    bool DownloadHash(Text url, Text hashAlgorithm, Text encoding, std::string& hash);

    // S3 (cls_http_s3.cpp)
    _vnAwsS3 awsSigner;
    std::string AwsEndpoint = "s3.amazonaws.com";
    bool S3Ssl = true;
    int get_AwsSignatureVersion() const { return awsSigner.signatureVersion; }
    void put_AwsSignatureVersion(int version) { awsSigner.signatureVersion = version < 4 ? 2 : 4; }
    Text get_AwsSubResources() const { return awsSubResources_; }
    void put_AwsSubResources(Text text);
    std::string s3BucketHost(Text bucket) const;

    bool S3_ListBuckets(std::string& xml);
    bool S3_CreateBucket(Text bucket);
    bool S3_DeleteBucket(Text bucket);
    bool S3_ListBucketObjects(Text bucketAndQuery, std::string& xml);
    int S3_FileExists(Text bucket, Text object);
    bool S3_DownloadBytes(Text bucket, Text object, DataBuffer& bytes);
    bool S3_DownloadBd(Text bucket, Text object, ClsBinData& bd);
    bool S3_DownloadString(Text bucket, Text object, Text charset, std::string& text);
    bool S3_DownloadFile(Text bucket, Text object, Text localPath);
    bool S3_UploadBytes(ByteView bytes, Text contentType, Text bucket, Text object);
    bool S3_UploadBd(ClsBinData& bd, Text contentType, Text bucket, Text object);
    bool S3_UploadString(Text text, Text charset, Text contentType, Text bucket, Text object);
    bool S3_UploadFile(Text localPath, Text contentType, Text bucket, Text object);
    bool S3_DeleteObject(Text bucket, Text object);
    Response S3_DeleteMultipleObjects(Text bucket, ClsStringArray& objectNames);
    bool S3_GenerateUrl(Text bucket, Text path, ClsDateTime& expiry, std::string& url);
    std::string S3_GenerateUrlV4(bool https, Text bucket, Text path, int secondsValid, Text service);
    std::string S3_GenPresignedUrl(Text verb, bool https, Text bucket, Text path, int secondsValid, Text service);

    // Certificates and time stamps (cls_http_pki.cpp)
    Ref<ClsCert> GetServerSslCert(Text domain, int port);
    bool CreateOcspRequest(ClsJsonObject& details, ClsBinData& request);
    int ParseOcspReply(ClsBinData& reply, ClsJsonObject& description);
    int OcspCheck(Text domain, int port);
    bool CreateTimestampRequest(Text hashAlgorithm, Text hashBase64, Text policyOid, bool addNonce, bool requestTsaCert,
                                ClsBinData& request);
    int VerifyTimestampReply(ClsBinData& reply, ClsCert& tsaCert);

    // Signing in to services (cls_http_sign_in.cpp)
    bool G_SvcOauthAccessToken(Text issuer, Text scope, Text subject, int secondsValid, ClsCert& cert,
                               std::string& token);
    bool G_SvcOauthAccessToken2(ClsHashtable& claimParams, int secondsValid, ClsCert& cert, std::string& token);
    bool SharePointOnlineAuth(Text siteUrl, Text username, ClsSecureString& password, ClsBase* extraInfo);

    // Methods that send nothing (cls_http_utilities.cpp)
    bool GetCookieXml(Text domain, std::string& xml);
    bool SetCookieXml(Text domain, Text xml);
    bool RenderGet(Text url, std::string& text);
    bool GetDomain(Text url, std::string& domain);
    std::string GetUrlPath(Text url);
    bool ExtractMetaRefreshUrl(Text html, std::string& url);
    std::string GenTimeStamp();
    bool SetAuthPrivateKey(Text publicKeyId, ClsPrivateKey& key);

    // The steps that these methods are made of, also for other code of the library (cls_http_core.cpp). They fill in
    // the placeholders of their URL and leave the outcome in lastResult.

    /// What the steps need of the public method that runs them, which may be another object's.
    struct Call {
        Call(MethodFrame& frame) : progress(frame.progress()), log(frame.log()) {}
        Call(ProgressMonitor& monitor, LogBase& callersLog) : progress(monitor), log(callersLog) {}

        ProgressMonitor& progress;
        LogBase& log;
    };

    /// A body in memory, or else in a file.
    struct Body {
        DataBuffer bytes = {};
        Text filePath = {};
        BodyOptions options = {};
    };

    /// Mends a scheme that is followed by backslashes.
    static std::string normalizeUrl(Text url);
    /// False, with the status logged, when the last status is 400 or more.
    bool checkStatus(LogBase& log) const;
    /// That of the last response, without its cookies.
    void logResponseHeader(Text tag, LogBase& log) const;

    // These succeed for any status.
    [[nodiscard]] bool quickRequestDb(Text verb, Text url, DataBuffer& body, Call call, uint64_t resumePoint = 0);
    Response quickRequest(Text verb, Text url, Call call);
    /// Sends the request as it is, without the default fields.
    [[nodiscard]] bool fullRequest(const HttpTarget& target, _vnHttpRequest& request, DataBuffer& body, Call call);
    Response fullRequestToResponse(const HttpTarget& target, _vnHttpRequest& request, Call call);
    /// Adds the default fields, which override the request's own, then Host and Accept-Encoding.
    void finalizeRequestHeader(_vnHttpRequest& request, const HttpTarget& target, LogBase& log) const;
    Response binaryRequest(Text verb, Text url, Body body, Call call);
    Response postBody(Text url, Text text, Text contentType, Call call);
    /// Turns the request into a form POST to the URL, and sends it without the default fields.
    Response postUrlEncodedUtf8(Text url, _vnHttpRequest& request, Call call);
    Response synchronousRequest(Text domain, int port, bool tls, _vnHttpRequest& request, Call call);

    // These fail for a status of 400 or more.
    [[nodiscard]] bool quickGet(Text url, DataBuffer& body, Call call);
    /// Gives the text of the response, also that of an error.
    [[nodiscard]] bool binaryRequestX(Text verb, Text url, Body body, std::string& text, Call call);
    [[nodiscard]] bool textRequest(Text verb, Text url, Text body, Text charset, const BodyOptions& options,
                                   std::string& text, Call call);
    [[nodiscard]] bool downloadToFile(Text url, Text localPath, DownloadMode mode, DataBuffer& errorBody, Call call);

    /// A client for requests to a third party. It takes this one's proxies and makes its demands on servers, but has
    /// none of its logins, tokens, header fields or cookies.
    Ref<ClsHttp> sideClient() const;

private:
    void removeDefaultField(Text name);
    /// Percent done follows the request when that is the larger part of the work.
    void followProgressOf(Text verb, uint64_t bodySize);
    void keepTextBody(ByteView body);
    Response makeResponse(DataBuffer body, Text domain) const;
    Response sendText(Text verb, Text url, Text text, Text charset, const BodyOptions& options, Text accept, Call call);

    Response quickRequestObj(Text method, Text verb, Text url);
    Response pText(Text method, Text verb, Text url, Text text, Text charset, const BodyOptions& options);
    Response pBody(MethodFrame& call, Text verb, Text url, Body body, uint64_t size);
    Response postJsonCore(Text method, Text url, Text contentType, Text json);
    bool xmlRpcRequest(Text method, Text verb, Text url, Text xml, std::string& text);
    bool download(Text method, Text url, Text localPath, DownloadMode mode);
    std::string s3_GenerateUrlV4(Text method, Text bucket, AwsPresignedRequest request);
    Ref<Certificate> serverCertificate(Text domain, int port, Call call);
    std::optional<int> askOcspResponder(const Ref<Certificate>& certificate, Call call);

    std::string awsSubResources_;
    /// The names that were given to SetRequestHeader.
    std::vector<std::string> explicitHeaders_;
};

}  // namespace vantrel
