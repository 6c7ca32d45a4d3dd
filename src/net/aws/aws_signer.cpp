#include "net/aws/aws_signer.h"

#include <map>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/data_buffer.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "core/url_encode.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "mime/http_header.h"
#include "mime/mime_header.h"
#include "net/aws/canonical_query.h"
#include "text/time/date_text.h"

namespace vantrel {
namespace {

constexpr std::string_view kAmzPrefix = "x-amz-";
constexpr std::string_view kAmzDate = "x-amz-date";
constexpr std::string_view kAlgorithmV4 = "AWS4-HMAC-SHA256";
constexpr std::string_view kScopeEnd = "aws4_request";

/// By lower-case name, which is the order in which they are signed.
using SignedFields = std::map<std::string, std::string>;

SignedFields fieldsToSign(const MimeHeader& header, bool (*isSigned)(std::string_view name)) {
    SignedFields chosen;
    for (const MimeField& field : header.fields()) {
        std::string name = lowerAscii(trimmed(field.name()));
        if (!isSigned(name)) continue;
        const auto [entry, isFirst] = chosen.try_emplace(std::move(name));
        entry->second.append(isFirst ? "" : ",").append(trimmed(field.value()));
    }
    return chosen;
}

bool isSignedInV2(std::string_view name) {
    return name.starts_with(kAmzPrefix) && name != kAmzDate;
}

bool isSignedInV4(std::string_view name) {
    return name.starts_with(kAmzPrefix) || equalsAnyIgnoreCase(name, {"host", "content-type", "content-md5"});
}

std::string canonicalLines(const SignedFields& fields) {
    std::string lines;
    for (const auto& [name, value] : fields) lines += name + ':' + value + '\n';
    return lines;
}

std::string signedNames(const SignedFields& fields) {
    std::string names;
    for (const auto& field : fields) names.append(names.empty() ? "" : ";").append(field.first);
    return names;
}

std::string joinedLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) text.append(line).append("\n");
    text.pop_back();
    return text;
}

/// Session tokens and the customer's encryption keys are among the signed fields.
void logSignedText(std::string_view tag, std::string_view text, LogBase& log) {
    if (!log.verbose() || text.empty()) return;
    std::vector<std::string> lines = toStrings(split(text, '\n'));
    for (std::string& line : lines) line = maskedHeaderLine(line);
    log.LogBracketed(tag, join(lines, "\n"));
}

std::string signatureV2(std::string_view secretKey, std::string_view stringToSign, LogBase& log) {
    logSignedText("stringToSign", stringToSign, log);
    return toBase64(Hmac::hmacSha1(asBytes(secretKey), asBytes(stringToSign)));
}

/// The moment, region and service for which a Version 4 signature holds.
class ScopeV4 {
public:
    ScopeV4(int32_t clockOffset, std::string_view region, std::string_view service)
        : amzDate_(getCompactIsoUtc(VantrelSysTime::fromUnixTime(VantrelFileTime::now().seconds - clockOffset))),
          parts_{amzDate_.substr(0, amzDate_.find('T')), std::string(region), std::string(service),
                 std::string(kScopeEnd)} {}

    const std::string& amzDate() const { return amzDate_; }
    std::string text(std::string_view separator) const { return join(parts_, separator); }

    std::string sign(std::string_view secretKey, std::string_view canonicalRequest, LogBase& log) const {
        logSignedText("canonicalRequest", canonicalRequest, log);
        const std::string stringToSign =
            joinedLines({kAlgorithmV4, amzDate_, text("/"), awsPayloadHash(asBytes(canonicalRequest))});
        logSignedText("stringToSign", stringToSign, log);

        DataBuffer key;
        key.setSecure();
        key.append(asBytes("AWS4"));
        key.append(asBytes(secretKey));
        for (const std::string& part : parts_) key.assign(Hmac::hmacSha256(key, asBytes(part)));
        return toHexLower(Hmac::hmacSha256(key, asBytes(stringToSign)));
    }

private:
    std::string amzDate_;
    std::vector<std::string> parts_;
};

}  // namespace

std::string awsPayloadHash(ByteView body) {
    return toHexLower(_vnHash::hashBytes(body, HashId::Sha256));
}

std::string _vnAwsS3::awsAuthHeaderV2(const AwsRequestV2& request, const MimeHeader& fields, LogBase& log) const {
    if (log.verbose()) log.LogData("resource", request.resource);
    std::string tail = canonicalLines(fieldsToSign(fields, isSignedInV2));
    logSignedText("sbAmzHeaders", tail, log);
    const size_t pathSize = std::min(request.resource.find('?'), request.resource.size());
    tail += urlEncodePath(request.resource.substr(0, pathSize)) + urlEncodeQuery(request.resource.substr(pathSize));

    const std::string_view amzDate = trimmed(fields.valueOf(kAmzDate));
    const std::string stringToSign = joinedLines(
        {request.verb, request.contentMd5, request.contentType, amzDate.empty() ? request.date : amzDate, tail});
    return "AWS " + accessKey + ':' + signatureV2(secretKey, stringToSign, log);
}

std::optional<std::string> _vnAwsS3::awsAuthHeaderV4(const AwsRequestV4& request, MimeHeader& fields,
                                                     LogBase& log) const {
    if (log.verbose()) {
        log.LogData("canonicalUri", request.path);
        log.LogData("canonicalQueryString", request.query);
    }
    const ScopeV4 scope(clockOffset, region, service);
    fields.replaceOrAddField(kAmzDate, scope.amzDate(), log);
    fields.replaceOrAddField("x-amz-content-sha256", request.payloadHash, log);
    fields.allowFieldFolding = false;
    if (!fields.hasField("Host")) {
        return log.fail("The AWS Signature Version 4 algorithm requires the HOST header to be present.");
    }
    if (!fields.hasField("x-amz-content-sha256")) {
        return log.fail(
            "The AWS Signature Version 4 algorithm requires the x-amz-content-sha256 header to be present.");
    }

    SignedFields chosen = fieldsToSign(fields, isSignedInV4);
    for (auto& field : chosen) trimInsideSpaces(field.second);
    const std::string lines = canonicalLines(chosen);
    const std::string names = signedNames(chosen);
    logSignedText("sbAmzHeaders", lines, log);
    if (log.verbose()) log.LogData("sbSignedHeaders", names);
    const std::string canonicalRequest =
        joinedLines({upperAscii(trimmed(request.verb)), urlEncodePath(request.path), canonicalizeQueryV4(request.query),
                     lines, names, request.payloadHash});
    return std::string(kAlgorithmV4) + " Credential=" + accessKey + '/' + scope.text("/") + ",SignedHeaders=" + names +
           ",Signature=" + scope.sign(secretKey, canonicalRequest, log);
}

std::optional<std::string> _vnAwsS3::presignedQueryV2(std::string_view resource, uint64_t expires, LogBase& log) const {
    if (accessKey.empty() || secretKey.isEmpty()) {
        return log.fail("AwsAccessKey and AwsSecretKey properties must be set.");
    }
    const std::string expiry = std::to_string(expires);
    const std::string signature = signatureV2(secretKey, joinedLines({"GET", "", "", expiry, resource}), log);
    return "AWSAccessKeyId=" + accessKey + "&Expires=" + expiry + "&Signature=" + urlEncodeRfc3986(signature);
}

std::string _vnAwsS3::presignedUrlV4(const AwsPresignedRequest& request, LogBase& log) const {
    const ScopeV4 scope(0, region, request.service);
    const std::string host(request.host);
    const std::string path = '/' + urlEncodePath(trimmedLeft(request.path, "/"));
    const std::string query = "X-Amz-Algorithm=" + std::string(kAlgorithmV4) + "&X-Amz-Credential=" + accessKey +
                              "%2F" + scope.text("%2F") + "&X-Amz-Date=" + scope.amzDate() +
                              "&X-Amz-Expires=" + std::to_string(request.secondsValid) + "&X-Amz-SignedHeaders=host";
    const std::string canonicalRequest =
        joinedLines({trimmed(request.verb), path, query, "host:" + host, "", "host", "UNSIGNED-PAYLOAD"});
    const std::string signature = scope.sign(secretKey, canonicalRequest, log);
    std::string url =
        (request.https ? "https://" : "http://") + host + path + '?' + query + "&X-Amz-Signature=" + signature;
    // Whoever has the signature may make the request, so it stays out of the log.
    if (log.verbose()) log.LogData("signedUrl", url.substr(0, url.size() - signature.size()) + "***");
    return url;
}

}  // namespace vantrel
