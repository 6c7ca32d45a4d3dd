#include "api/http/s3_request.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/url_encode.h"
#include "crypto/hash/hash.h"
#include "fs/io/file_source.h"
#include "net/aws/s3_messages.h"
#include "net/http/response_body.h"
#include "net/url/url.h"
#include "platform/clock.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr int kTemporaryRedirect = 307;
constexpr size_t kMaxLoggedErrorBody = 8192;
/// S3 may have given up a connection that was idle for longer.
constexpr uint64_t kLongestIdleMs = 8000;

}  // namespace

S3Request::S3Request(ClsHttp& http, Text verb, Text bucket, Text object, ClsHttp::Call call)
    : http_(http),
      control_(http.control),
      call_(call),
      verb_(verb),
      bucket_(lowerAscii(bucket)),
      host_(http.s3BucketHost(bucket_)),
      path_(s3ObjectPath(object)),
      subResources_(urlEncodeQuery(http.get_AwsSubResources())),
      savedFields_(control_.defaultHeaders),
      savedAddHostHeader_(std::exchange(control_.addHostHeader, false)),
      savedFolding_(std::exchange(control_.allowHeaderFolding, false)),
      savedFollowRedirects_(control_.followRedirects) {
    http.clearLastResult();
    control_.strictUrlEncoding = true;
    control_.percentDoneOnResponse = true;
    setField("Host", host_);
    setField("Content-Type", "");
}

S3Request::~S3Request() {
    control_.defaultHeaders = std::move(savedFields_);
    control_.addHostHeader = savedAddHostHeader_;
    control_.allowHeaderFolding = savedFolding_;
    control_.followRedirects = savedFollowRedirects_;
    control_.strictUrlEncoding = false;
}

void S3Request::setSubResources(Text text) {
    subResources_ = urlEncodeQuery(text);
}

void S3Request::setListingQuery(Text text) {
    listingQuery_ = urlEncodeQuery(text);
    if (!usesVersion2() && !text.empty()) subResources_.clear();
    call_.log.LogDataLong("awsSignatureVersion", http_.awsSigner.signatureVersion);
    call_.log.LogData("hostHeader", host_);
    call_.log.LogData("getURL", url());
}

std::string S3Request::query() const {
    return listingQuery_ + (listingQuery_.empty() || subResources_.empty() ? "" : "&") + subResources_;
}

std::string S3Request::url() const {
    const std::string parameters = query();
    return (http_.S3Ssl ? "https://" : "http://") + host_ + path_ + (parameters.empty() ? "" : "?") + parameters;
}

void S3Request::setField(Text name, Text value) {
    control_.defaultHeaders.replaceOrAddField(name, value, call_.log);
}

bool S3Request::sign(const std::optional<Payload>& payload) {
    // It becomes the start of the host name, which any of these would end.
    if (containsAnyOf(bucket_, "/\\?#@:%&={ \r\n")) return call_.log.fail("The bucket name is not valid.");
    if (!payload) setField("Content-MD5", "");
    const std::string date = generateCurrentGmtDateRFC822();
    const auto value = authorization(payload, date);
    if (!value) return false;
    call_.log.LogData("Authorization", std::string(firstWord(*value)) + " ***");
    setField("Authorization", *value);
    setField("Date", date);
    return true;
}

std::optional<std::string> S3Request::authorization(const std::optional<Payload>& payload, Text date) {
    const _vnAwsS3& signer = http_.awsSigner;
    if (!usesVersion2()) {
        const std::string hash = payload ? toHexLower(payload->digest) : awsPayloadHash({});
        return signer.awsAuthHeaderV4({verb_, path_, query(), hash}, control_.defaultHeaders, call_.log);
    }
    const std::string md5 = payload ? toBase64(payload->digest) : "";
    setField("Content-MD5", md5);
    const std::string resource =
        (bucket_.empty() ? "" : "/") + bucket_ + path_ + (subResources_.empty() ? "" : "?") + subResources_;
    const Text contentType = payload ? trimmed(payload->contentType) : "";
    return signer.awsAuthHeaderV2({verb_, resource, md5, contentType, date}, control_.defaultHeaders, call_.log);
}

bool S3Request::fetchText(std::string& text) {
    if (!sign({})) return false;
    if (http_.httpRequestStr(verb_, url(), text, call_.progress, call_.log)) return true;
    s3CheckClockSkew(text);
    return false;
}

bool S3Request::expectNoContent() {
    std::string text;
    const bool accepted = fetchText(text);
    http_.logResponseHeader("responseHeader", call_.log);
    call_.log.LogData("responseBody", text);
    return accepted && http_.get_LastStatus() == httpStatus::kNoContent;
}

bool S3Request::fetchBytes(DataBuffer& body) {
    body.clear();
    const bool received = sign({}) && http_.quickRequestDb(verb_, url(), body, call_);
    if (http_.get_LastStatus() >= httpStatus::kFirstRedirection) {
        LogBase& log = call_.log;
        log.LogDataLong("responseBodySize", body.size());
        keepErrorBody(body);
        if (body.size() <= kMaxLoggedErrorBody || log.verbose())
            log.LogData("errResponseBody1", http_.LastResponseBody);
    }
    return received && http_.get_LastStatus() == httpStatus::kOk;
}

bool S3Request::fetchFile(Text localPath) {
    if (!sign({})) return false;
    DataBuffer errorBody;
    if (http_.downloadToFile(url(), localPath, DownloadMode::replace, errorBody, call_)) {
        return http_.get_LastStatus() == httpStatus::kOk;
    }
    call_.log.LogError("S3 download directly to local file failed.");
    keepErrorBody(errorBody);
    return false;
}

bool S3Request::putBytes(ByteView bytes, Text contentType) {
    return put(bytes, {}, {_vnHash::hashBytes(bytes, digestAlgorithm()), contentType});
}

bool S3Request::putFile(Text localPath, Text contentType) {
    const uint64_t start = tickCountMs();
    DataBuffer digest;
    if (!hashFile(localPath, digest)) return false;
    if (usesVersion2()) {
        call_.log.LogDataBase64("fileMd5", digest);
    } else {
        call_.log.LogDataHex("fileSha256", digest);
    }
    if (tickCountMs() - start > kLongestIdleMs) {
        http_.pool.closeConnectionForDomain(VantrelUrl::getDomainFromUrl(url()), call_.log);
    }
    return put({}, localPath, {digest, contentType});
}

bool S3Request::hashFile(Text localPath, DataBuffer& digest) {
    LogContextExitor context(call_.log, "hashFile");
    _vnFileDataSource file;
    return file.openDataSourceFile(localPath, call_.log) &&
           _vnHash::hashDataSource(file, digestAlgorithm(), nullptr, digest, call_.progress, call_.log);
}

bool S3Request::put(ByteView bytes, Text localPath, const Payload& payload) {
    if (!sign(payload)) return false;
    control_.percentDoneOnResponse = false;
    control_.followRedirects = false;
    std::string answer;
    const auto sendTo = [&](const std::string& address) {
        return http_.binaryRequestX(verb_, address, {DataBuffer(bytes), localPath, {payload.contentType}}, answer,
                                    call_);
    };
    bool accepted = sendTo(url());
    // A new bucket is reached through a temporary endpoint for a while.
    const std::string location = http_.lastResult.finalRedirectUrl;
    if (http_.get_LastStatus() == kTemporaryRedirect && !location.empty()) accepted = sendTo(location);
    if (accepted && http_.get_LastStatus() == httpStatus::kOk) return true;
    s3CheckClockSkew(answer);
    return false;
}

ClsHttp::Response S3Request::postXml(Text xml) {
    constexpr Text kXmlType = "application/xml";
    setField("Content-MD5", toBase64(_vnHash::hashBytes(asBytes(xml), HashId::Md5)));
    if (!sign(Payload{_vnHash::hashBytes(asBytes(xml), digestAlgorithm()), kXmlType})) return nullptr;
    ClsHttp::Response response = http_.postBody(url(), xml, kXmlType, call_);
    if (!response) return nullptr;
    if (response->result.responseHeader.isError()) s3CheckClockSkew(response->body.text());
    http_.logResponseHeader("responseHeader", call_.log);
    return response;
}

void S3Request::keepErrorBody(ByteView body) {
    http_.LastResponseBody = repairedUtf8(std::string(asText(body)));
    s3CheckClockSkew(asText(body));
}

void S3Request::s3CheckClockSkew(Text errorBody) {
    // The time of the refused request had the earlier offset in it.
    const int64_t earlier = usesVersion2() ? 0 : http_.awsSigner.clockOffset;
    if (const auto skew = s3ClockSkew(errorBody, call_.log)) {
        http_.awsSigner.clockOffset = static_cast<int32_t>(earlier + *skew);
    }
}

}  // namespace vantrel
