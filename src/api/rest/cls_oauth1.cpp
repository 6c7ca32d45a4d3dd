// OAuth1: the signature base string, the signature, and the header value and URL that carry it (RFC 5849).
#include "api/rest/cls_oauth1.h"

#include <algorithm>

#include "api/pubkey/cls_private_key.h"
#include "core/ascii.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "platform/clock.h"
#include "text/encoding/url_coding.h"

namespace vantrel {
namespace {

// Builds the OAuth 1.0a base string from the request's parameters and the oauth_ values, has it
// signed, and writes the results as an Authorization value and a URL. Generate uses the parameters
// kept by AddParam, while generateFor takes those of one request; both end in generate. The nonce
// and timestamp are not made by generate, so they must be set or generated before it runs. The
// output members describe the last run and are cleared when a new one begins.
constexpr int kMostNonceBytes = 2048;
constexpr size_t kDigestSize = 20;

// Orders by name and then by value, so a repeated name still has one fixed order: a=1 comes before
// a=2.
bool byUnsignedBytes(const StringPair& a, const StringPair& b) {
    // std::string compares chars, which may be signed; RFC 5849 (3.4.1.3.2) orders by byte value.
    const auto less = [](std::string_view x, std::string_view y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char c, char d) {
            return static_cast<unsigned char>(c) < static_cast<unsigned char>(d);
        });
    };
    if (a.key != b.key) return less(a.key, b.key);
    return less(a.value, b.value);
}

}  // namespace

bool ClsOAuth1::Generate() {
    MethodFrame call(*this, "Generate");
    std::vector<StringPair> extra;
    for (const StringPair& param : params_) extra.push_back(param);
    return call.finish(generate(extra, call.log()));
}

bool ClsOAuth1::generateFor(std::span<const StringPair> requestParams, LogBase& log) {
    return generate(requestParams, log);
}

bool ClsOAuth1::generate(std::span<const StringPair> extra, LogBase& log) {
    LogContextExitor context(log, "oauth1_generate");
    // All results are cleared first, so a failed run cannot leave a signature from an earlier one.
    normalizedParams.clear();
    baseString.clear();
    hmacKey.clear();
    oauth.signature.clear();
    encodedSignature.clear();
    authorizationHeader.clear();
    generatedUrl.clear();

    const bool includeRealm = containsSubstring(log.uncommonOptions(), "INCLUDE_REALM");
    std::vector<StringPair> list;
    // Parameters without a name are dropped; repeated names and empty values stay, because they
    // are part of the request.
    for (const StringPair& param : extra) {
        if (!param.key.empty()) list.push_back(param);
    }
    // An empty oauth value is left out altogether, not sent as an empty parameter.
    const auto add = [&](std::string_view name, std::string_view value) {
        if (!value.empty()) list.push_back({std::string(name), std::string(value)});
    };
    add("oauth_consumer_key", oauth.consumerKey);
    add("oauth_nonce", oauth.nonce);
    add("oauth_timestamp", oauth.timestamp);
    add("oauth_signature_method", oauth.signatureMethod);
    add("oauth_verifier", oauth.verifier);
    add("oauth_token", oauth.token);
    if (includeRealm) add("realm", oauth.realm);
    // The callback belongs to the request for a temporary token and the verifier to the later
    // exchange, so a set verifier keeps the callback out.
    if (oauth.verifier.empty()) add("oauth_callback", oauth.callback);
    add("oauth_version", version);
    // Names and values are encoded before sorting, because RFC 5849 orders the encoded forms.
    for (StringPair& pair : list) {
        pair.key = urlEncodeOAuth(pair.key);
        pair.value = urlEncodeOAuth(pair.value);
    }
    std::sort(list.begin(), list.end(), byUnsignedBytes);

    std::string query;
    for (const StringPair& pair : list) {
        if (!query.empty()) query += '&';
        query += pair.key + "=" + pair.value;
        // A realm among the request's own parameters goes into the query but stays out of the
        // signed text, unless the option asks for it.
        if (!includeRealm && equalsIgnoreCase(pair.key, "realm")) continue;
        if (!normalizedParams.empty()) normalizedParams += '&';
        normalizedParams += pair.key + "=" + pair.value;
    }
    // The parameters are encoded a second time here: a space is already "%20" in normalizedParams
    // and becomes "%2520" in the base string.
    baseString = method + "&" + urlEncodeOAuth(url) + "&" + urlEncodeOAuth(normalizedParams);
    if (log.verbose()) {
        log.LogData("baseStringURI_encoded", urlEncodeOAuth(url));
        log.LogData("normalizedParams", normalizedParams);
        log.LogData("normalizedParams_encoded", urlEncodeOAuth(normalizedParams));
        log.LogData("signatureBaseString", baseString);
    }
    if (oauth.signatureMethod == "HMAC-SHA1" || oauth.signatureMethod == "HMAC-SHA256") {
        // The '&' stays even when a secret is empty: consumer secret "abc" without a token secret
        // gives "abc&".
        hmacKey = urlEncodeOAuth(oauth.consumerSecret.getUtf8()) + "&" + urlEncodeOAuth(oauth.tokenSecret.getUtf8());
    }
    // An unknown method (also one in the wrong case) fails here; the shared signer holds the algorithms.
    if (!oauth.signatureMethod.starts_with("RSA-") && oauth.signatureMethod != "HMAC-SHA1" &&
        oauth.signatureMethod != "HMAC-SHA256" && oauth.signatureMethod != "PLAINTEXT") {
        return log.fail("Unrecognized OAUTH signature method");
    }
    if (!oauth1FitsUrl(oauth, url, log)) return false;
    const auto signature = oauth1Signature(oauth, baseString, log);
    if (!signature) return false;
    oauth.signature = *signature;
    generatedUrl = url + "?" + query;
    encodedSignature = urlEncodeRfc3986Sb(oauth.signature);
    for (const StringPair& pair : list) {
        // The header carries the protocol values and the realm; other parameters travel with the
        // request itself. Encoding leaves the underscore alone, so the prefix still matches.
        if (!pair.key.starts_with("oauth_") && pair.key != "realm") continue;
        if (!authorizationHeader.empty()) authorizationHeader += ", ";
        authorizationHeader += pair.key + "=\"" + pair.value + "\"";
    }
    if (!authorizationHeader.empty()) authorizationHeader += ", ";
    // Added apart from the list, because the signature cannot be part of the text it signs.
    authorizationHeader += "oauth_signature=\"" + encodedSignature + "\"";
    return true;
}

bool ClsOAuth1::GenNonce(int numBytes) {
    CritSecExitor lock(objectLock());
    LogContextExitor context(log(), "GenNonce");
    return genNonce(numBytes);
}

bool ClsOAuth1::genNonce(int numBytes) {
    // The old nonce stays when the length is refused; lengths above 2048 are cut to 2048.
    if (numBytes < 1) return false;
    const size_t count = static_cast<size_t>(std::min(numBytes, kMostNonceBytes));
    DataBuffer seed(asBytes(oauth.timestamp));
    // The random bytes make two nonces differ even when both are made within the same second.
    seed.append(VantrelRand::randomBytes(16));
    DataBuffer bytes(_vnHash::hashBytes(seed, HashId::Sha1));
    // The digest gives the first 20 bytes: 8 keeps 8 of them, and 32 adds 12 random ones. In hex
    // the nonce is twice as long, so 32 bytes give 64 digits.
    if (count < kDigestSize) {
        bytes.truncate(count);
    } else {
        bytes.append(VantrelRand::randomBytes(count - kDigestSize));
    }
    oauth.nonce = toHex(bytes);
    return true;
}

bool ClsOAuth1::GenTimestamp() {
    CritSecExitor lock(objectLock());
    LogContextExitor context(log(), "GenTimestamp");
    genTimestamp();
    return true;
}

void ClsOAuth1::genTimestamp() {
    oauth.timestamp = std::to_string(unixTimeMs() / 1000);
}

void ClsOAuth1::regenerateNonce() {
    // Two hex digits stand for one byte, so a nonce of 64 characters is replaced by one of 32
    // bytes, the same length again.
    genNonce(oauth.nonce.size() > 1 ? static_cast<int>(oauth.nonce.size() / 2) : 32);
    genTimestamp();
}

bool ClsOAuth1::AddParam(Text name, Text value) {
    MethodFrame call(*this, "AddParam");
    // A known name gets the new value in its old place, so params_ holds no name twice;
    // generateFor is the way to sign repeated names.
    for (StringPair& param : params_) {
        if (param.key == name) {
            param.value = std::string(value);
            return call.finish(true);
        }
    }
    params_.push_back({std::string(name), std::string(value)});
    return call.finish(true);
}

bool ClsOAuth1::RemoveParam(Text name) {
    MethodFrame call(*this, "RemoveParam");
    const auto erased = std::erase_if(params_, [&](const StringPair& param) { return param.key == name; });
    // Returns false when no parameter had this name.
    return call.finish(erased > 0);
}

bool ClsOAuth1::SetRsaKey(ClsPrivateKey& key) {
    MethodFrame call(*this, "SetRsaKey");
    // The old key is wiped first, so after a failed export no key is set.
    oauth.rsaKey.secureClear();
    const auto der = key.key.toPrivKeyDer(KeyForm::Pkcs8, call.log());
    if (der) oauth.rsaKey.assign(*der);
    return call.finish(der.has_value());
}

}  // namespace vantrel
