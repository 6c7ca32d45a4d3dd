// AuthAzureSAS: shared access signature tokens, signed with HMAC-SHA256.
#include "api/rest/cls_auth_azure_sas.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/log_base.h"
#include "core/url_encode.h"
#include "crypto/hash/hmac.h"
#include "frame/method_frame.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {

// Collects named parameters and turns them into a token that ends in an HMAC-SHA256 signature. The
// setters fill params_, from which generateSasToken builds both the token text and the string to
// sign, following the layout in StringToSign. The setters and the generation take the object's
// lock, so a Rest request can ask for a token directly.
bool ClsAuthAzureSAS::SetTokenParam(Text name, Text tokenName, Text value) {
    CritSecExitor lock(objectLock());
    LogContextExitor context(log(), "SetTokenParam");
    SasParameters::Parameter& param = params_.named(name);
    param.tokenName = std::string(tokenName);
    param.value = std::string(value);
    return true;
}

bool ClsAuthAzureSAS::SetNonTokenParam(Text name, Text value) {
    CritSecExitor lock(objectLock());
    LogContextExitor context(log(), "SetNonTokenParam");
    // Writes the value alone; a tokenName set earlier for this name stays.
    params_.named(name).value = std::string(value);
    return true;
}

// A resourceURI containing "servicebus" means the key is used as raw bytes; with another URI, or
// none, it is decoded from Base64.
bool ClsAuthAzureSAS::keyIsBase64() const {
    for (const auto& param : params_.items) {
        if (param.name == "resourceURI") return !containsSubstringNoCase(param.value, "servicebus");
    }
    return true;
}

bool ClsAuthAzureSAS::GenerateToken(std::string& token) {
    MethodFrame call(*this, "GenerateToken");
    return call.finish(generateSasToken(token, call.log()));
}

bool ClsAuthAzureSAS::generateSasToken(std::string& token, LogBase& log) {
    CritSecExitor lock(objectLock());
    LogContextExitor context(log, "generateSasToken");
    token.clear();
    const SasText text = buildSasStringToSign(StringToSign, params_);
    if (log.verbose()) {
        log.LogDataLong("numNames", static_cast<int64_t>(params_.items.size()));
        log.LogData("intermediateSasToken", text.token);
    }
    LogDataQP(log, "stringToSign_in_qp_encoding", asBytes(text.stringToSign));
    const std::string& secret = AccessKey.getUtf8();
    const DataBuffer key = keyIsBase64() ? decodeBase64(secret) : DataBuffer(asBytes(secret));
    const auto mac = Hmac::hmacSha256(key, asBytes(text.stringToSign));
    // Base64 can hold '+', '/' and '=', which have meanings of their own in a query: "a+b="
    // becomes "a%2Bb%3D".
    const std::string signature = urlEncodeRfc3986(toBase64(ByteView(mac.data(), mac.size())));
    // The signature goes last, and the '&' is left out when no parameter came before it.
    token = text.token + (text.token.empty() ? "" : "&") + "sig=" + signature;
    return true;
}

}  // namespace vantrel
