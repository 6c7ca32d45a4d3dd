// Rest: an HTTP/1.1 client over one connection that it opens or borrows, with authenticators applied to each request
// as its header is written.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/rest/cls_auth_aws.h"
#include "api/rest/cls_auth_azure_ad.h"
#include "api/rest/cls_auth_azure_sas.h"
#include "api/rest/cls_auth_azure_storage.h"
#include "api/rest/cls_auth_google.h"
#include "api/rest/cls_oauth1.h"
#include "api/rest/cls_oauth2.h"
#include "api/rest/rest_request_part.h"
#include "core/param_set.h"
#include "crypto/secure_holders.h"
#include "frame/cls_base.h"
#include "mime/http_header.h"
#include "mime/mime_header.h"
#include "net/connection/socket2.h"
#include "net/http/chunked_writer.h"
#include "net/http/response_header.h"
#include "net/http/response_reader.h"
#include "net/tls/cls_tls.h"
#include "net/tls/tls_session.h"

namespace vantrel {

class ClsBinData;
class ClsSecureString;
class ClsSocket;
class ClsStream;
class ClsStringBuilder;
class ClsUrl;
class _vnOutput;

class ClsRest final : public ClsBase, public _clsTls {
public:
    /// Its connection is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    bool DebugMode = false;
    int IdleTimeoutMs = 30000;
    bool PercentDoneOnSend = false;
    bool AllowHeaderQB = true;
    bool AllowHeaderFolding = true;
    bool StreamNonChunked = true;

    ClsRest();
    ~ClsRest() override;

    // The connection (cls_rest.cpp)
    bool Connect(Text hostname, int port, bool tls, bool autoReconnect);
    bool Disconnect(int maxWaitMs);
    bool UseConnection(ClsSocket& socket, bool autoReconnect);
    bool GetLastDebugRequest(ClsBinData& binData);

    // The request header and parameters (cls_rest_header.cpp)
    bool AddHeader(Text name, Text value);
    bool RemoveHeader(Text name);
    bool ClearAllHeaders();
    std::string get_Host() const { return std::string(requestHeader_.valueOf("Host")); }
    void put_Host(Text host) { setOrRemoveField("Host", host); }
    std::string get_Authorization() const { return std::string(requestHeader_.valueOf("Authorization")); }
    void put_Authorization(Text value) { setOrRemoveField("Authorization", value); }
    bool AddQueryParam(Text name, Text value);
    bool AddQueryParamSb(Text name, ClsStringBuilder& value);
    bool AddQueryParams(Text queryString);
    bool RemoveQueryParam(Text name);
    bool ClearAllQueryParams();
    bool AddPathParam(Text name, Text value);
    bool ClearAllPathParams();
    const std::string& get_LastRequestHeader() const { return lastRequestHeader_; }
    const std::string& get_LastRequestStartLine() const { return lastRequestStartLine_; }

    // Authentication (cls_rest_auth.cpp)
    bool SetAuthBasic(Text username, Text password);
    bool SetAuthBasicSecure(ClsSecureString& username, ClsSecureString& password);
    bool ClearAuth();
    bool SetAuthAws(ClsAuthAws& auth);
    bool SetAuthAzureAD(ClsAuthAzureAD& auth);
    bool SetAuthAzureSas(ClsAuthAzureSAS& auth);
    bool SetAuthAzureStorage(ClsAuthAzureStorage& auth);
    bool SetAuthGoogle(ClsAuthGoogle& auth);
    bool SetAuthOAuth1(ClsOAuth1& auth, bool useQueryParams);
    bool SetAuthOAuth2(ClsOAuth2& auth);
    bool AddMwsSignature(Text httpVerb, Text uriPath, Text domain, Text mwsSecretKey);

    // Sending (cls_rest_send.cpp, cls_rest_multipart.cpp)
    bool SendReqNoBody(Text verb, Text path);
    bool SendReqBinaryBody(Text verb, Text path, ByteView body);
    bool SendReqBd(Text verb, Text path, ClsBinData& body);
    bool SendReqStringBody(Text verb, Text path, Text body);
    bool SendReqSb(Text verb, Text path, ClsStringBuilder& body);
    bool SendReqStreamBody(Text verb, Text path, ClsStream& stream);
    bool SendReqFormUrlEncoded(Text verb, Text path);
    bool SendReqMultipart(Text verb, Text path);

    // Multipart bodies (cls_rest_multipart.cpp)
    std::string get_PartSelector() const { return partSelector_.value_or(""); }
    void put_PartSelector(Text selector);
    bool SetMultipartBodyString(Text body);
    bool SetMultipartBodySb(ClsStringBuilder& body);
    bool SetMultipartBodyBinary(ByteView body);
    bool SetMultipartBodyBd(ClsBinData& body);
    bool SetMultipartBodyStream(ClsStream& stream);
    bool ClearAllParts();

    // Full requests (cls_rest_full.cpp)
    bool FullRequestNoBody(Text verb, Text path, std::string& response);
    bool FullRequestString(Text verb, Text path, Text body, std::string& response);
    bool FullRequestBinary(Text verb, Text path, ByteView body, std::string& response);
    bool FullRequestFormUrlEncoded(Text verb, Text path, std::string& response);
    bool FullRequestMultipart(Text verb, Text path, std::string& response);
    bool FullRequestStream(Text verb, Text path, ClsStream& stream, std::string& response);
    bool FullRequestSb(Text verb, Text path, ClsStringBuilder& body, ClsStringBuilder& response);
    bool FullRequestBd(Text verb, Text path, ClsBinData& body, ClsStringBuilder& response);
    bool FullRequestNoBodySb(Text verb, Text path, ClsStringBuilder& response);
    bool FullRequestNoBodyBd(Text verb, Text path, ClsBinData& response);

    // The response (cls_rest_response.cpp)
    int ReadResponseHeader();
    bool ReadRespBodyString(std::string& body);
    bool ReadRespSb(ClsStringBuilder& builder);
    bool ReadRespBodyBinary(DataBuffer& body);
    bool ReadRespBd(ClsBinData& binData);
    bool ReadRespBodyStream(ClsStream& stream, bool autoSetStreamCharset);
    bool SetResponseBodyStream(int expectedStatus, bool autoSetStreamCharset, ClsStream& stream);
    void ClearResponseBodyStream();
    Ref<ClsUrl> RedirectUrl();
    bool ResponseHdrName(int index, std::string& name);
    bool ResponseHdrValue(int index, std::string& value);
    bool ResponseHdrByName(Text name, std::string& value);
    int get_NumResponseHeaders() const;
    std::string get_ResponseHeader() const;
    int get_ResponseStatusCode() const { return responseStatus_; }
    const std::string& get_ResponseStatusText() const { return responseStatusText_; }

    // For the objects that use a Rest object as their transport. These take the object's lock.
    /// The live connection, shared.
    Ref<Socket2> shareConnection();
    std::optional<std::string> responseHeaderField(std::string_view name);
    void addHeaderInternal(std::string_view name, std::string_view value, bool allowDuplicate);
    void addQueryParamInternal(std::string_view name, std::string_view value, bool allowDuplicate);
    /// Takes a connection made elsewhere as the object's own; auto reconnect is off.
    void adoptConnection(Ref<Socket2> connection);
    /// UseConnection into the caller's log.
    bool useConnection(ClsSocket& socket, bool autoReconnect, LogBase& log);
    enum class FormOutcome { NotSent, NoAnswer, Answered };
    /// Sends the form request and reads its response as text, without the method frame and without logging either.
    FormOutcome postForm(std::string_view verb, std::string_view path, std::string& response, ProgressMonitor& progress,
                         LogBase& log);

private:
    /// One way of sending a request: the header step, its retries, and the body that follows it.
    struct Sending {
        SkippedFields omit;
        uint64_t bodySize = 0;
        std::string bodyDigest;
        /// The log contexts of the three retry points.
        std::string_view headerRetry;
        std::string_view expectRetry;
        std::string_view deadRetry;
        /// Puts the Host field back after a retry's disconnect.
        bool restoresHost = false;
        std::function<bool(SocketParams&, LogBase&)> writeBody;
        /// Called when OAuth 1.0a has put its parameters among the query parameters, which a form body carries.
        std::function<void(LogBase&)> querySigned;
    };

    // Connection
    bool restConnect(std::string_view host, int port, bool tls, bool autoReconnect, SocketParams& params, LogBase& log);
    bool openOwnConnection(bool resume, SocketParams& params, LogBase& log);
    bool checkEstablishConnection(SocketParams& params, LogBase& log);
    void disconnect(uint32_t maxWaitMs, LogBase& log);
    void releaseConnection() { connection_ = nullptr; }
    void matchAwsHost(std::string_view host, LogBase& log);

    // Header
    void setOrRemoveField(std::string_view name, std::string_view value);
    MimeHeader& selectedHeader();
    bool sendReqHeader(std::string_view verb, std::string_view path, const Sending& how, SocketParams& params,
                       LogBase& log);
    bool sendReqHeader2(std::string_view verb, std::string_view path, const Sending& how, SocketParams& params,
                        LogBase& log);
    std::string startLine(std::string_view verb, std::string_view path) const;
    /// The Host field's value when none is set: the stored host, and its port unless that is a default one.
    std::string defaultHostValue() const;
    /// An IPv6 address as a host is written without brackets: it holds more than one colon.
    static bool isIpv6Literal(std::string_view host);
    bool ensureHostHeader(LogBase& log);
    /// The field text as sent; `logged` gets the same with the credentials of each Authorization field masked.
    std::string renderHeaderFields(const SkippedFields& omit, std::string& logged, LogBase& log);
    bool applyAuthenticators(std::string_view verb, std::string& path, const Sending& how, LogBase& log);
    void applyBasic(LogBase& log);
    bool applyAws(std::string_view verb, std::string_view path, std::string_view digest, LogBase& log);
    bool applyAzureStorage(std::string_view verb, std::string_view path, const Sending& how, LogBase& log);
    bool applyOAuth1(std::string_view verb, std::string_view path, LogBase& log);
    void removeOAuthProtocolParams();
    /// The parameters that the OAuth 1.0a signer writes itself.
    static bool isOAuthProtocolParam(std::string_view name);
    bool setBearer(std::string_view token, std::string_view missing, LogBase& log);
    bool writeRequestBytes(ByteView bytes, SocketParams& params, LogBase& log);
    bool isFormRequest() const;

    // Sending
    std::string preparePath(std::string_view path) const;
    void startCall();
    bool sendRequest(std::string_view verb, std::string_view path, Sending& how, SocketParams& params, LogBase& log);
    bool retryAllowed(const SocketParams& params, bool countsReuse, LogBase& log) const;
    bool resendHeader(std::string_view context, std::string_view verb, std::string_view path, const Sending& how,
                      const std::string& host, SocketParams& params, LogBase& log);
    bool expects100Continue(LogBase& log) const;
    bool sendReqNoBody(std::string verb, std::string_view path, SocketParams& params, LogBase& log);
    bool sendReqBody(std::string_view verb, std::string_view path, bool omitTransferEncoding, bool bodyIsFinal,
                     DataBuffer body, SocketParams& params, LogBase& log);
    bool sendReqStringBody(std::string_view verb, std::string_view path, std::string_view text, SocketParams& params,
                           LogBase& log);
    bool sendReqFormUrlEncoded(std::string_view verb, std::string_view path, SocketParams& params, LogBase& log);
    bool sendReqStreamBody(std::string_view verb, std::string_view path, ClsStream& stream, SocketParams& params,
                           LogBase& log);
    bool sendReqStreamNonChunked(std::string_view verb, std::string_view path, ClsStream& stream, int64_t size,
                                 SocketParams& params, LogBase& log);
    bool sendReqStreamChunked(std::string_view verb, std::string_view path, ClsStream& stream, SocketParams& params,
                              LogBase& log);
    /// Frames the body's pieces as chunks, written to the connection or, in debug mode, to the debug request.
    ChunkedBodyWriter chunkedBodyWriter(SocketParams& params, LogBase& log);
    bool streamBodyChunked(ClsStream& stream, std::string_view compression, const ChunkedBodyWriter& chunks,
                           LogBase& log);
    bool streamBodyNonChunked(ClsStream& stream, uint64_t size, SocketParams& params, LogBase& log);
    std::string awsBodyDigest(ByteView body);
    std::optional<DataBuffer> textBodyToBinary(const MimeHeader& header, std::string_view text, LogBase& log) const;
    std::optional<DataBuffer> encodedBody(const MimeHeader& header, DataBuffer body, LogBase& log) const;
    /// With `signedInQuery`, the values of the OAuth 1.0a parameters are encoded whole, a "%" too.
    std::string formBody(bool signedInQuery, LogBase& log) const;

    // Multipart
    RestRequestPart* selectedPart(LogBase& log);
    bool setPartBody(std::string_view method, const std::function<void(RestRequestPart&)>& set);
    /// Whether a part of the tree, at any depth, passes the test.
    bool anyPart(const std::function<bool(const RestRequestPart&)>& test) const;
    bool partTreeHasStream() const;
    /// Sends the whole body from memory when no part is a stream, with a length when every stream has one, and in
    /// chunks otherwise.
    bool sendReqMultipart(std::string_view verb, std::string_view path, SocketParams& params, LogBase& log);
    bool sendMultipartInMemory(std::string_view verb, std::string_view path, const std::string& boundary,
                               SocketParams& params, LogBase& log);
    bool sendMultipartSized(std::string_view verb, std::string_view path, const std::string& boundary,
                            SocketParams& params, LogBase& log);
    bool sendMultipartChunked(std::string_view verb, std::string_view path, const std::string& boundary,
                              SocketParams& params, LogBase& log);
    /// The body of a part that is not a stream, as it goes out: text in its charset, then the transfer encoding.
    std::optional<DataBuffer> partBodyBytes(RestRequestPart& part, LogBase& log);
    /// A leaf of a streamed body: a stream part goes to `sendStream`, any other as bytes to `sendBytes`.
    bool sendPartBody(RestRequestPart& part, const std::function<bool(ByteView)>& sendBytes,
                      const std::function<bool(ClsStream&)>& sendStream, LogBase& log);
    bool renderParts(std::vector<std::unique_ptr<RestRequestPart>>& parts, const std::string& boundary,
                     const std::function<bool(ByteView)>& write, const std::function<bool(RestRequestPart&)>& leaf,
                     LogBase& log);
    std::string partHeaderText(RestRequestPart& part, LogBase& log) const;

    // Response
    /// The wait for each read or write: IdleTimeoutMs, where 0 means the longest.
    uint32_t waitMs() const;
    bool isConnectionClose() const;
    int readResponseHeader(SocketParams& params, LogBase& log);
    bool readResponseBody(DataBuffer* body, ClsStream* stream, SocketParams& params, LogBase& log);
    bool readEventStream(ClsStream& stream, _vnOutput& output, SocketParams& params, LogBase& log);
    bool readResponseToStream(ClsStream& stream, bool autoSetCharset, SocketParams& params, LogBase& log);
    bool responseBodyToString(DataBuffer body, std::string& out, LogBase& log) const;
    void closeIfConnectionClose(LogBase& log);
    std::string readExpect100ResponseBody(SocketParams& params, LogBase& log);
    bool streamToDataBuffer(ClsStream& stream, std::string_view compression, DataBuffer& out, LogBase& log);

    // Full requests
    struct FullRequest;
    bool fullRequestBody(std::string_view verb, std::string_view path, DataBuffer body, std::string& out,
                         SocketParams& params, LogBase& log);
    bool fullRequestGetResponse(bool headOnly, std::string& out, SocketParams& params, LogBase& log);
    bool fullRequestGetBinaryResponse(bool headOnly, DataBuffer& out, SocketParams& params, LogBase& log);
    /// In debug mode there is no response to read: a 201 is pretended, and true given. False otherwise.
    bool pretendDebugResponse(LogBase& log);
    bool retryFull(std::string_view context, const std::function<bool()>& send, const std::function<bool()>& read,
                   SocketParams& params, LogBase& log);

    // The connection and what is known of it
    Ref<Socket2> connection_;
    Ref<ClsSocket> lentSocket_;
    bool viaHttpProxy_ = false;
    std::string host_;
    int port_ = 443;
    bool tls_ = true;
    bool autoReconnect_ = false;
    bool reusedConnection_ = false;
    TlsSessionInfo savedSession_;
    bool inFullRequest_ = false;
    DataBuffer debugRequest_;
    /// The request as the log may show it: the credentials of its start line and Authorization fields masked.
    std::string transcript_;

    // The request
    MimeHeader requestHeader_{MimeControl{.raw = true}};
    _vnParamSet queryParams_;
    _vnParamSet pathParams_;
    vnSecureString basicLogin_;
    vnSecureString basicPassword_;
    Ref<ClsAuthAws> aws_;
    Ref<ClsAuthGoogle> google_;
    Ref<ClsAuthAzureStorage> azureStorage_;
    Ref<ClsAuthAzureAD> azureAd_;
    Ref<ClsAuthAzureSAS> azureSas_;
    Ref<ClsOAuth1> oauth1_;
    Ref<ClsOAuth2> oauth2_;
    bool oauth1InQuery_ = false;
    std::vector<std::unique_ptr<RestRequestPart>> parts_;
    std::optional<std::string> partSelector_;
    std::string lastRequestStartLine_;
    std::string lastRequestHeader_;

    // The response
    std::optional<HttpResponseHeader> response_;
    std::atomic<int> responseStatus_ = 0;
    std::string responseStatusText_;
    Ref<ClsStream> bodyStream_;
    int streamStatusLow_ = 0;
    int streamStatusHigh_ = 0;
    bool autoSetStreamCharset_ = true;
};

}  // namespace vantrel
