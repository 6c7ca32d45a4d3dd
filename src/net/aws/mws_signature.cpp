#include "net/aws/mws_signature.h"

#include "core/base64.h"
#include "core/log_base.h"
#include "core/url_encode.h"
#include "crypto/hash/hmac.h"

namespace vantrel {
namespace {

std::string stringToSign(const MwsRequest& request, bool masksToken) {
    std::string text;
    for (const std::string_view line : {request.verb, request.domain, request.path}) text.append(line).append("\n");
    std::string_view separator;
    for (const auto& [name, value] : request.params.params()) {
        text.append(separator).append(urlEncodeRfc3986(name)).append("=");
        text += masksToken && name == "MWSAuthToken" ? "***" : urlEncodeRfc3986(value);
        separator = "&";
    }
    return text;
}

}  // namespace

std::string mwsSignature(MwsRequest request, std::string_view secretKey, LogBase& log) {
    request.params.sortByName(true);
    log.LogBracketed("stringToSign", stringToSign(request, true));
    std::string signature = toBase64(Hmac::hmacSha256(asBytes(secretKey), asBytes(stringToSign(request, false))));
    log.LogData("signature", signature);
    return signature;
}

}  // namespace vantrel
