// Signs requests to AWS and to services like it, with Signature Version 2 (HMAC-SHA1) or 4 (HMAC-SHA256).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/xstring.h"

namespace vantrel {

class LogBase;
class MimeHeader;

struct AwsRequestV2 {
    std::string_view verb;
    /// "/bucket/key", and the sub-resources after a '?'.
    std::string_view resource;
    std::string_view contentMd5;
    std::string_view contentType;
    /// An x-amz-date field takes its place.
    std::string_view date;
};

struct AwsRequestV4 {
    std::string_view verb;
    std::string_view path;
    std::string_view query;
    /// From awsPayloadHash, or a word such as "UNSIGNED-PAYLOAD".
    std::string_view payloadHash;
};

/// A request that anyone who has its URL may make.
struct AwsPresignedRequest {
    std::string_view verb;
    bool https = true;
    std::string_view host;
    std::string_view path;
    int secondsValid = 0;
    std::string_view service;
};

/// A '%' in a path or query is taken for the start of an escape, so either may be given encoded or not.
struct _vnAwsS3 {
    /// 2 or 4.
    int signatureVersion = 4;
    std::string accessKey;
    XBurnAfterUsing secretKey;
    std::string region = "us-east-1";
    std::string service = "s3";
    /// The seconds by which this machine's clock is ahead of the service's. Only awsAuthHeaderV4 heeds it.
    int32_t clockOffset = 0;

    // These give the value of the Authorization field.
    std::string awsAuthHeaderV2(const AwsRequestV2& request, const MimeHeader& fields, LogBase& log) const;
    /// Sets x-amz-date and x-amz-content-sha256, and switches folding off. Fails without a Host field.
    std::optional<std::string> awsAuthHeaderV4(const AwsRequestV4& request, MimeHeader& fields, LogBase& log) const;

    /// The query that lets a GET of the resource through until a time in Unix seconds. Fails without keys.
    std::optional<std::string> presignedQueryV2(std::string_view resource, uint64_t expires, LogBase& log) const;
    std::string presignedUrlV4(const AwsPresignedRequest& request, LogBase& log) const;
};

/// The SHA-256 of a body, in the form that Version 4 signs.
std::string awsPayloadHash(ByteView body);

}  // namespace vantrel
