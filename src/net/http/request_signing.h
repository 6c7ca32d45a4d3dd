// Request signatures other than OAuth: HTTP Signatures, Amazon Pay and Duo Security.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/http/request_data.h"

namespace vantrel {

/// A request as it is going to be sent.
struct SignedRequest {
    std::string_view method;
    /// The path and the query.
    std::string_view target;
    std::string_view host;
    /// Empty when none is sent.
    std::string_view contentType;
    const MimeHeader& fields;
    const BodyPlan& plan;
    /// Null for a request that was given as a URL.
    const HttpRequestData* data = nullptr;
};

/// The Authorization value that the JSON `settings` describe: keyId, algorithm, hmacKey and headers.
std::optional<std::string> addAuthSignatureHeader(const SignedRequest& request, std::string_view settings,
                                                  LogBase& log);

/// The x-amz-pay and Authorization lines.
std::optional<std::string> addAmazonPayAuth(const SignedRequest& request, std::string_view publicKeyId,
                                            ByteView privateKeyDer, LogBase& log);

/// What takes the place of the password in the Basic authorization of a request that is sent with this Date.
std::string duoSecuritySignature(const SignedRequest& request, std::string_view date, std::string_view secretKey,
                                 LogBase& log);

}  // namespace vantrel
