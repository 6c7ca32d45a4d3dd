#include "net/http/oauth1.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/param_set.h"
#include "core/string_split.h"
#include "core/url_encode.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "crypto/keys/public_key.h"
#include "net/url/url.h"
#include "platform/clock.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

constexpr size_t kNonceEntropy = 16;

/// Percent-encoded.
struct Parameter {
    std::string name;
    std::string value;
    bool secret = false;

    auto operator<=>(const Parameter&) const = default;
};
using Parameters = std::vector<Parameter>;

void add(Parameters& parameters, std::string_view name, std::string_view value, bool secret = false) {
    parameters.push_back({urlEncodeOAuth(name), urlEncodeOAuth(value), secret});
}

void prepare(OAuth1Params& oauth, std::string_view url, LogBase& log) {
    oauth.timestamp = std::to_string(unixTimeMs() / 1000);
    const DataBuffer entropy = VantrelRand::randomBytes(kNonceEntropy);
    oauth.nonce = toHex(_vnHash::hashBufferSet({asBytes(oauth.timestamp), entropy, asBytes(url)}, HashId::Sha1));
    if (oauth.callback.empty()) oauth.callback = "oob";
    if (oauth.signatureMethod.empty()) oauth.signatureMethod = "HMAC-SHA1";

    log.LogData("oauth_timestamp", oauth.timestamp);
    log.LogData("oauth_nonce", oauth.nonce);
    if (!oauth.consumerKey.empty()) log.LogData("oauth_consumer_key", oauth.consumerKey);
    if (!oauth.realm.empty()) log.LogData("oauth_realm", oauth.realm);
    if (!oauth.verifier.empty()) log.LogData("oauth_verifier", "***");
    log.LogData("oauth_callback", oauth.callback);
    log.LogData("oauth_signature_method", oauth.signatureMethod);
    log.LogData("fullUrl", url);
}

Parameters protocolParameters(const OAuth1Params& oauth) {
    Parameters parameters;
    if (oauth.verifier.empty()) add(parameters, "oauth_callback", oauth.callback);
    if (!oauth.consumerKey.empty()) add(parameters, "oauth_consumer_key", oauth.consumerKey);
    add(parameters, "oauth_nonce", oauth.nonce);
    add(parameters, "oauth_signature_method", oauth.signatureMethod);
    add(parameters, "oauth_timestamp", oauth.timestamp);
    if (!oauth.token.empty()) add(parameters, "oauth_token", oauth.token, true);
    if (!oauth.verifier.empty()) add(parameters, "oauth_verifier", oauth.verifier, true);
    add(parameters, "oauth_version", "1.0");
    return parameters;
}

std::string formDecoded(std::string_view text) {
    std::string decoded;
    appendPercentDecoded(decoded, text, true);
    return decoded;
}

void addRequestParameters(Parameters& parameters, std::string_view url, const _vnParamSet& formParams, LogBase& log) {
    if (const auto pathAndQuery = splitAtChar(url, '?')) {
        LogContextExitor context(log, "uriQueryParams");
        for (const std::string_view piece : split(pathAndQuery->second, '&')) {
            const auto [name, value] = splitAtChar(piece, '=').value_or(std::pair(piece, std::string_view()));
            if (name.empty()) continue;
            log.LogData("paramName", formDecoded(name));
            add(parameters, formDecoded(name), formDecoded(value));
        }
    }
    LogContextExitor context(log, "entityBodyParams", formParams.getNumParams() != 0);
    for (const auto& [name, value] : formParams.params()) {
        if (name.empty()) continue;
        log.LogData("paramName", name);
        add(parameters, name, value, true);
    }
}

std::string normalized(const Parameters& parameters, bool forLog) {
    std::string text;
    for (const auto& [name, value, secret] : parameters) {
        text += (text.empty() ? "" : "&") + name + '=' + (forLog && secret ? "***" : value);
    }
    return text;
}

std::string baseString(std::string_view method, std::string_view baseUri, std::string_view parameters) {
    return std::string(method) + '&' + urlEncodeOAuth(baseUri) + '&' + urlEncodeOAuth(parameters);
}

void logSignedText(std::string_view method, std::string_view baseUri, const Parameters& parameters, LogBase& log) {
    {
        LogContextExitor context(log, "sortedParams");
        for (const Parameter& parameter : parameters) log.LogData("oauth_hdr", parameter.name);
    }
    const std::string shown = normalized(parameters, true);
    log.LogData("normalizedParams", shown);
    log.LogData("baseStringURI", baseUri);
    log.LogData("baseStringURI_encoded", urlEncodeOAuth(baseUri));
    log.LogData("normalizedParams_encoded", urlEncodeOAuth(shown));
    log.LogData("signatureBaseString", baseString(method, baseUri, shown));
}

std::optional<std::string> signWithRsa(const OAuth1Params& oauth, std::string_view text, LogBase& log) {
    if (oauth.rsaKey.empty()) return log.fail("No RSA key has been provided for OAUTH RSA-SHA1.");
    _vnPublicKey key;
    if (!key.loadAnyDer(oauth.rsaKey, log) || !key.isRsa()) {
        return log.fail("Failed to parse RSA key for OAUTH RSA-SHA1.");
    }
    const HashId hash = oauth.signatureMethod.starts_with("RSA-SHA2") ? HashId::Sha256 : HashId::Sha1;
    const auto signature = key.signData(asBytes(text), {.hash = hash}, log);
    if (!signature) return log.fail("Failed to create the RSA signature for OAUTH.");
    return toBase64(*signature);
}

}  // namespace

std::optional<std::string> oauth1Signature(const OAuth1Params& oauth, std::string_view text, LogBase& log) {
    const std::string& method = oauth.signatureMethod;
    if (method.starts_with("RSA-")) return signWithRsa(oauth, text, log);
    if (method != "HMAC-SHA1" && method != "HMAC-SHA256" && method != "PLAINTEXT") {
        return log.fail("Unrecognized OAUTH signature method");
    }
    const XBurnAfterUsing key(urlEncodeOAuth(oauth.consumerSecret) + '&' + urlEncodeOAuth(oauth.tokenSecret));
    // PLAINTEXT signs nothing: the signature is the key itself.
    if (method == "PLAINTEXT") return std::string(key.getUtf8());
    const HashId hash = method == "HMAC-SHA1" ? HashId::Sha1 : HashId::Sha256;
    return toBase64(Hmac::doHMAC(asBytes(text), asBytes(key.getUtf8()), hash));
}

bool oauth1FitsUrl(const OAuth1Params& oauth, std::string_view url, LogBase& log) {
    // A PLAINTEXT signature is both secrets, so it goes only where TLS protects it.
    if (oauth.signatureMethod != "PLAINTEXT" || beginsWithIgnoreCase(url, "https://")) return true;
    return log.fail("The OAUTH PLAINTEXT method sends the secrets and is used over TLS only.");
}

namespace {

std::string headerValue(const OAuth1Params& oauth) {
    Parameters items = protocolParameters(oauth);
    add(items, "oauth_signature", oauth.signature);
    std::ranges::sort(items);
    std::string value = "OAuth ";
    if (!oauth.realm.empty()) value += " realm=\"" + urlEncodeOAuth(oauth.realm) + "\", ";
    for (const Parameter& item : items)
        value += item.name + "=\"" + item.value + (&item == &items.back() ? "\"" : "\", ");
    return value;
}

}  // namespace

std::optional<std::string> addOAuth1Header(OAuth1Params& oauth, std::string_view method, std::string_view url,
                                           const _vnParamSet& formParams, LogBase& log) {
    LogContextExitor context(log, "addOAuth1Header");
    prepare(oauth, url, log);
    if (!oauth1FitsUrl(oauth, url, log)) return std::nullopt;
    Parameters parameters = protocolParameters(oauth);
    addRequestParameters(parameters, url, formParams, log);
    std::ranges::sort(parameters);
    const std::string baseUri = VantrelUrl::getUrlWithoutQuery(url);
    if (baseUri.empty()) return log.fail("Failed to get base string URI");
    logSignedText(method, baseUri, parameters, log);

    const auto signature = oauth1Signature(oauth, baseString(method, baseUri, normalized(parameters, false)), log);
    if (!signature) return std::nullopt;
    oauth.signature = *signature;
    return headerValue(oauth);
}

}  // namespace vantrel
