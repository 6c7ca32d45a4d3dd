// The S3 methods of Http.
#include "api/http/cls_http.h"
#include "api/http/s3_request.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_string_array.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "net/aws/s3_messages.h"
#include "net/http/response_body.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

using Text = std::string_view;

S3Request bucketRequest(ClsHttp& http, Text verb, Text bucket, MethodFrame& call) {
    call.log().LogData("bucketName", bucket);
    return S3Request(http, verb, bucket, "", call);
}

S3Request objectRequest(ClsHttp& http, Text verb, Text bucket, Text object, MethodFrame& call) {
    call.log().LogData("bucketName", bucket);
    call.log().LogData("objectName", object);
    return S3Request(http, verb, bucket, object, call);
}

// Closes the caller's frame through finish, so callers return this result directly and must not
// finish again.
bool upload(ClsHttp& http, ByteView bytes, Text contentType, Text bucket, Text object, MethodFrame& call) {
    call.log().LogData("contentType", contentType);
    return call.finish(objectRequest(http, "PUT", bucket, object, call).putBytes(bytes, contentType));
}

/// A name with dots would not match the service's wildcard certificate as part of the host.
bool goesInPath(Text bucket) {
    // A wildcard stands for one label: it covers "logs" in front of the endpoint, but not
    // "my.logs", which is two. Such buckets are addressed as the first part of the path.
    return containsChar(bucket, '.');
}

}  // namespace

void ClsHttp::put_AwsSubResources(Text text) {
    // "?acl" and "acl" are stored alike, so later code need not expect the question mark.
    awsSubResources_ = trimmedLeft(text, "?");
}

std::string ClsHttp::s3BucketHost(Text bucket) const {
    // The bucket is put in lower case, so "Logs" gives "logs." and the endpoint. Without a bucket
    // the endpoint stands alone, with no dot in front.
    return bucket.empty() ? AwsEndpoint : lowerAscii(bucket) + '.' + AwsEndpoint;
}

bool ClsHttp::S3_ListBuckets(std::string& xml) {
    MethodFrame call(*this, "S3_ListBuckets");
    S3Request request(*this, "GET", "", "", call);
    request.setSubResources("");
    const bool listed = request.fetchText(xml);
    // A listing can be long, so it is logged only in verbose mode.
    if (listed && call.log().verbose()) call.log().LogData("responseBody", xml);
    return call.finish(listed);
}

bool ClsHttp::S3_CreateBucket(Text bucket) {
    MethodFrame call(*this, "S3_CreateBucket");
    // Needed to receive the reply, whose text is then dropped; only success counts.
    std::string answer;
    return call.finish(bucketRequest(*this, "PUT", bucket, call).fetchText(answer));
}

bool ClsHttp::S3_DeleteBucket(Text bucket) {
    MethodFrame call(*this, "S3_DeleteBucket");
    // S3 answers a successful deletion with 204 and no body, so that is what is checked for.
    return call.finish(bucketRequest(*this, "DELETE", bucket, call).expectNoContent());
}

bool ClsHttp::S3_ListBucketObjects(Text bucketAndQuery, std::string& xml) {
    MethodFrame call(*this, "S3_ListBucketObjects");
    // "logs?prefix=a&max-keys=5" gives the bucket "logs" and the query "prefix=a&max-keys=5".
    // Without a question mark the whole text is the bucket. Both are views into the argument.
    const auto [bucket, query] = splitAtChar(bucketAndQuery, '?').value_or(std::pair(bucketAndQuery, Text()));
    S3Request request = bucketRequest(*this, "GET", bucket, call);
    if (!query.empty()) {
        call.log().LogInfo("Using params...");
        // Starting at the length of the bucket keeps the question mark in the logged text.
        call.log().LogData("params", bucketAndQuery.substr(bucket.size()));
    }
    // Has to be set before fetchText sends the request.
    request.setListingQuery(query);
    // A successful fetch is not enough here: the status must be exactly 200.
    return call.finish(request.fetchText(xml) && get_LastStatus() == httpStatus::kOk);
}

int ClsHttp::S3_FileExists(Text bucket, Text object) {
    constexpr int kNoAnswer = -1;
    MethodFrame call(*this, "S3_FileExists");
    // A HEAD reply has no body, but fetchBytes needs somewhere to put one. Its result is ignored
    // on purpose, because a 404 is a valid answer to this question and not an error.
    DataBuffer noBody;
    (void)objectRequest(*this, "HEAD", bucket, object, call).fetchBytes(noBody);
    // Read straight after the request, before another one can replace it. A status of 0 means that
    // no answer came, which gives -1 and not "missing".
    const int status = get_LastStatus();
    if (!call.finish(status != 0)) return kNoAnswer;
    // 200 to 399 count as existing. All other answers give 0, so 403 does so as well as 404.
    return status >= httpStatus::kOk && status < httpStatus::kBadRequest ? 1 : 0;
}

bool ClsHttp::S3_DownloadBytes(Text bucket, Text object, DataBuffer& bytes) {
    MethodFrame call(*this, "S3_DownloadBytes");
    return call.finish(objectRequest(*this, "GET", bucket, object, call).fetchBytes(bytes));
}

bool ClsHttp::S3_DownloadBd(Text bucket, Text object, ClsBinData& bd) {
    MethodFrame call(*this, "S3_DownloadBd");
    return call.finish(objectRequest(*this, "GET", bucket, object, call).fetchBytes(bd.data));
}

bool ClsHttp::S3_DownloadString(Text bucket, Text object, Text charset, std::string& text) {
    MethodFrame call(*this, "S3_DownloadString");
    call.log().LogData("charset", charset);
    DataBuffer bytes;
    // On failure text keeps what it held, as the download goes to a local buffer.
    if (!objectRequest(*this, "GET", bucket, object, call).fetchBytes(bytes)) return call.finish(false);
    call.log().LogDataLong("numContentBytes", bytes.size());
    // Decoded by the charset the caller names, not by the response's Content-Type.
    text = repairedUtf8(textFromCharset(bytes, charset));
    return call.finish(true);
}

bool ClsHttp::S3_DownloadFile(Text bucket, Text object, Text localPath) {
    MethodFrame call(*this, "S3_DownloadFile");
    call.log().LogData("localFilePath", localPath);
    return call.finish(objectRequest(*this, "GET", bucket, object, call).fetchFile(localPath));
}

bool ClsHttp::S3_UploadBytes(ByteView bytes, Text contentType, Text bucket, Text object) {
    MethodFrame call(*this, "S3_UploadBytes");
    call.log().LogDataLong("numBytes", bytes.size());
    return upload(*this, bytes, contentType, bucket, object, call);
}

bool ClsHttp::S3_UploadBd(ClsBinData& bd, Text contentType, Text bucket, Text object) {
    MethodFrame call(*this, "S3_UploadBd");
    return upload(*this, bd.data, contentType, bucket, object, call);
}

bool ClsHttp::S3_UploadString(Text text, Text charset, Text contentType, Text bucket, Text object) {
    MethodFrame call(*this, "S3_UploadString");
    call.log().LogData("charset", charset);
    DataBuffer bytes;
    // Converted before a request is built, so text that cannot be converted sends nothing. The
    // count logged below is that of the converted bytes: "é" takes two in UTF-8 but one in
    // Latin-1.
    if (!convertInputToCharsetName(charset, text, bytes, false, call.log())) return call.finish(false);
    call.log().LogDataLong("numBytesToUpload", bytes.size());
    return upload(*this, bytes, contentType, bucket, object, call);
}

bool ClsHttp::S3_UploadFile(Text localPath, Text contentType, Text bucket, Text object) {
    MethodFrame call(*this, "S3_UploadFile");
    call.log().LogData("localFilePath", localPath);
    call.log().LogData("contentType", contentType);
    // Passes the path on, so the file is not read into memory here as the other uploads' data is.
    return call.finish(objectRequest(*this, "PUT", bucket, object, call).putFile(localPath, contentType));
}

bool ClsHttp::S3_DeleteObject(Text bucket, Text object) {
    MethodFrame call(*this, "S3_DeleteObject");
    // A DELETE on the bare path "/" addresses the bucket itself. The test looks at the finished
    // path and not at the name, so it also refuses other names that come down to "/". Keep it
    // ahead of the request.
    if (s3ObjectPath(object) == "/") return call.fail("The object name is empty, which would delete the bucket.");
    return call.finish(objectRequest(*this, "DELETE", bucket, object, call).expectNoContent());
}

ClsHttp::Response ClsHttp::S3_DeleteMultipleObjects(Text bucket, ClsStringArray& objectNames) {
    MethodFrame call(*this, "S3_DeleteMultipleObjects");
    S3Request request = bucketRequest(*this, "POST", bucket, call);
    // S3 takes a multiple deletion as a POST to the sub-resource "delete" with the names as XML.
    // This must be in place before postXml, as it belongs to the signed request.
    request.setSubResources("delete");
    const std::string xml = s3BuildMultiDeleteXml(objectNames.strings());
    call.log().LogData("xmlBody", xml);
    // The whole response is returned, because S3 can answer 200 and still list objects in the body
    // that it did not delete.
    return call.finish(request.postXml(xml));
}

bool ClsHttp::S3_GenerateUrl(Text bucket, Text path, ClsDateTime& expiry, std::string& url) {
    MethodFrame call(*this, "S3_GenerateUrl");
    const std::string name = lowerAscii(bucket);
    std::string object(path);
    // Done before signing, since the signature and the finished URL must contain the same text.
    replaceChar(object, ' ', '+');
    call.log().LogData("bucketName", name);
    call.log().LogData("path", object);
    // The signed resource names the bucket even when it goes into the host. Bucket "Logs" and path
    // "a b.txt" give "/logs/a+b.txt".
    const std::string resource = '/' + name + '/' + object;
    // A moment in time in Unix seconds, not a duration. A date before 1970 becomes 0, already
    // expired; without the clamp -1 would turn into an expiry in the remote future.
    const auto expires = static_cast<uint64_t>(std::max<int64_t>(expiry.time.toUnixTime64(), 0));
    const auto query = awsSigner.presignedQueryV2(resource, expires, call.log());
    if (!query) return call.finish(false);
    // "logs" becomes a part of the host, followed by the object. "my.logs" leaves the bare
    // endpoint as host and has the bucket in the path, through resource.
    url = "https://" + (goesInPath(name) ? AwsEndpoint + resource : s3BucketHost(name) + '/' + object) + '?' + *query;
    return call.finish(true);
}

std::string ClsHttp::s3_GenerateUrlV4(Text method, Text bucket, AwsPresignedRequest request) {
    MethodFrame call(*this, method);
    call.log().LogData("bucketName", bucket);
    call.log().LogData("path", request.path);
    // Named locals, because request only views its strings: host and path must outlive the signing
    // call below. The caller's host is empty until this point, as it depends on the bucket.
    const std::string host = goesInPath(bucket) ? AwsEndpoint : s3BucketHost(bucket);
    const std::string path = std::string(goesInPath(bucket) ? bucket : "") + s3ObjectPath(request.path);
    request.host = host;
    request.path = path;
    std::string url = awsSigner.presignedUrlV4(request, call.log());
    call.finish(true);
    return url;
}

std::string ClsHttp::S3_GenerateUrlV4(bool https, Text bucket, Text path, int secondsValid, Text service) {
    // Fixed to GET, so the link serves downloads. secondsValid is a duration, unlike the expiry
    // date that S3_GenerateUrl takes.
    return s3_GenerateUrlV4("S3_GenerateUrlV4", bucket, {"GET", https, {}, path, secondsValid, service});
}

std::string ClsHttp::S3_GenPresignedUrl(Text verb, bool https, Text bucket, Text path, int secondsValid, Text service) {
    // The verb is part of the signature: a link made for PUT cannot be used for GET.
    return s3_GenerateUrlV4("S3_GenPresignedUrl", bucket, {verb, https, {}, path, secondsValid, service});
}

}  // namespace vantrel
