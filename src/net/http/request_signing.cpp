/*
 * Computes request signatures in three schemes that share a pattern: take the parts of a
 * SignedRequest, join them in a fixed order into one text, and run a keyed operation over that
 * text. HTTP Signatures and the Duo form use an HMAC; Amazon Pay signs a hash with RSA-PSS. What
 * is signed has to agree with what is sent, so a body is generated from the request's own
 * BodyPlan, and values made up here are handed back for sending. No state outlives a call.
 */
#include "net/http/request_signing.h"

#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "crypto/keys/public_key.h"
#include "crypto/uuid.h"
#include "json/json_object.h"
#include "mime/http_header.h"
#include "net/aws/canonical_query.h"
#include "net/http/header_text.h"
#include "text/time/date_text.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

constexpr std::string_view kAmazonPayScheme = "AMZN-PAY-RSASSA-PSS";
constexpr int kAmazonPaySaltLength = 20;

/// The text to sign, and the same without what may be secret.
struct SignedText {
    std::string text;
    std::string shown;

    void addLine(std::string_view name, std::string_view value) {
        const std::string line = std::string(name).append(": ").append(value);
        text += line + '\n';
        shown += maskedHeaderLine(line) + '\n';
    }
};

void addBody(const SignedRequest& request, SignedText& signing, LogBase& log) {
    if (!request.data) return;
    LogContextExitor context(log, "body");
    DataBuffer body;
    if (!request.data->genRequestBody(request.plan, body, log)) {
        return log.LogError("Failed to get request body for HTTP signature.");
    }
    if (containsChar(body.text(), '\0')) log.LogError("request body contains NULL bytes!");
    signing.text += body.text();
    // Ends the body's line so that a header signed after it starts on its own line. The caller
    // takes the very last newline off again.
    if (!signing.text.ends_with('\n')) signing.text += '\n';
    signing.shown += "***\n";
}

// Finds what one name in the signature stands for. Length, host and content type come from the
// request's own members before the fields are searched. A name without a value gives nullopt,
// which ends the whole signature, as a verifier could not rebuild the text.
std::optional<std::string> signedValue(const SignedRequest& request, std::string_view name, LogBase& log) {
    // Method GET with target /a?b=1 gives "get /a?b=1".
    if (name == "(request-target)") return (lowerAscii(trimmed(request.method)) + ' ').append(request.target);
    if (name == "content-length") return std::to_string(request.plan.length);
    if (name == "host") return std::string(request.host);
    if (name == "content-type" && !request.contentType.empty()) return std::string(request.contentType);
    if (const auto value = request.fields.getField(name)) return std::string(*value);
    log.LogError("Header needed for HTTP Signature not present.");
    log.LogData("headerName", name);
    return std::nullopt;
}

// Expects a lower-case name: "hmac-sha512" gives Sha512. SHA-1 needs the exact name "hmac-sha1",
// and whatever is not recognised ends up as SHA-256.
HashId hashOfAlgorithm(std::string_view algorithm) {
    if (containsSubstring(algorithm, "sha384")) return HashId::Sha384;
    if (containsSubstring(algorithm, "sha512")) return HashId::Sha512;
    return algorithm == "hmac-sha1" ? HashId::Sha1 : HashId::Sha256;
}

// "/a?b=1" gives "/a" and "b=1"; without a question mark the whole target is the path and the
// query is empty. Both results are views into `target`, which must outlive them.
std::pair<std::string_view, std::string_view> pathAndQuery(std::string_view target, LogBase& log) {
    const auto [path, query] = splitAtChar(target, '?').value_or(std::pair(target, std::string_view()));
    log.LogData("path", target);
    log.LogData("canonicalUri", path);
    log.LogData("queryParams", query);
    return {path, trimmed(query)};
}

std::string sha256Hex(ByteView bytes) {
    return toHexLower(_vnHash::hashBytes(bytes, HashId::Sha256));
}

struct AmazonPayHeaders {
    std::string canonical;
    std::string names;
    std::string lines;

    // Feeds the canonical text, the name list and the lines to send from one value, so the three
    // cannot drift apart in order or spacing. `alsoSend` is for fields that the request does not
    // carry yet; the others would go out twice.
    void sign(std::string_view name, std::string_view rawValue, bool alsoSend) {
        std::string value(trimmed(rawValue));
        trimInsideSpaces(value);
        canonical.append(name).append(":").append(value).append("\n");
        names.append(names.empty() ? "" : ";").append(name);
        if (alsoSend) appendHeaderLine(lines, name, value);
    }
};

// The calls to sign stand in alphabetical order of the field names, and that order goes into both
// the canonical text and the SignedHeaders list. A new field has to be put in at its sorted place.
AmazonPayHeaders amzPaySignedHeaders(const SignedRequest& request) {
    const std::string host = lowerAscii(request.host);
    AmazonPayHeaders headers;
    if (const auto accept = request.fields.getField("Accept")) headers.sign("accept", *accept, false);
    if (!request.contentType.empty()) headers.sign("content-type", request.contentType, false);
    headers.sign("x-amz-pay-date", getCompactIsoUtc(VantrelSysTime::getCurrentGmt()), true);
    headers.sign("x-amz-pay-host", host, true);
    if (equalsIgnoreCase(request.method, "POST")) {
        constexpr std::string_view kName = "x-amz-pay-idempotency-key";
        std::string fresh = generateRandomUuid();
        removeCharOccurances(fresh, '-');
        // A key set by the caller is signed but not added to the lines, since it is among the
        // fields already. Otherwise the fresh one, a UUID cut to 32 hex digits, is both signed and
        // sent, and differs on each call.
        const auto own = request.fields.getField(kName);
        headers.sign(kName, own.value_or(fresh), !own);
    }
    // The port has to go before the ending is tested: "a.eu:8443" becomes "a.eu" and gives EU. A
    // host without a colon is kept whole, because substr accepts npos as a length.
    const std::string name = host.substr(0, host.find(':'));
    headers.sign("x-amz-pay-region", name.ends_with(".eu") ? "EU" : name.ends_with(".jp") ? "JP" : "US", true);
    return headers;
}

}  // namespace

// Walks the `headers` array of the settings in its order, adding one line per name to the text and
// the same name to `names`. The verifier rebuilds the text from that list, so both have to grow
// together.
std::optional<std::string> addAuthSignatureHeader(const SignedRequest& request, std::string_view settings,
                                                  LogBase& log) {
    LogContextExitor context(log, "addAuthSignatureHeader");
    JsonObject json;
    if (!json.loadJson(settings, log)) return std::nullopt;
    const auto keyId = json.stringOfPath("keyId");
    if (!keyId) return log.fail("Missing keyId");
    const auto algorithmName = json.stringOfPath("algorithm");
    if (!algorithmName) return log.fail("Missing algorithm");

    SignedText signing;
    std::string names;
    for (json.i = 0; json.i < json.sizeOfArrayPath("headers"); ++json.i) {
        std::string name = lowerAscii(json.stringOfPath("headers[i]").value_or(""));
        // The body goes into the signed text but not into `names`.
        if (name == "(body)") {
            addBody(request, signing, log);
            continue;
        }
        if (containsSubstring(name, "request-target")) name = "(request-target)";
        const auto value = signedValue(request, name, log);
        if (!value) return std::nullopt;
        signing.addLine(name, *value);
        names += (names.empty() ? "" : " ") + name;
    }
    // Newlines separate the lines and do not end the text. Just one is removed, so a body that
    // ends in two keeps the first.
    if (signing.text.ends_with('\n')) signing.text.pop_back();
    log.LogData("stringToSign", signing.shown);

    const std::string algorithm = lowerAscii(*algorithmName);
    if (!algorithm.starts_with("hmac-")) {
        log.LogError("HTTP Signature algorithm not yet supported.");
        log.LogData("algorithm", algorithm);
        return std::nullopt;
    }
    const std::string key = json.stringOfPath("hmacKey").value_or("");
    const DigestValue mac = Hmac::doHMAC(asBytes(signing.text), asBytes(key), hashOfAlgorithm(algorithm));
    // The closing quote of `headers` is left to the two uses below, so that the log gets the same
    // value with the signature masked.
    const std::string start = "Signature keyId=\"" + *keyId + "\",algorithm=\"" + algorithm + "\",headers=\"" + names;
    log.LogData("httpSignatureHeaderVal", start + "\",signature=\"***\"");
    return start + "\",signature=\"" + toBase64(mac) + '"';
}

// Works in three stages: a canonical request from method, path, query, headers and body hash; a
// short text of the scheme name and the hash of that request; and the RSA signature of this text.
// The Authorization line is appended last and is itself not signed.
std::optional<std::string> addAmazonPayAuth(const SignedRequest& request, std::string_view publicKeyId,
                                            ByteView privateKeyDer, LogBase& log) {
    LogContextExitor context(log, "addAmazonPayAuth");
    if (privateKeyDer.empty()) {
        return log.fail("No private key set via SetAuthPrivateKey for the Amazon Pay authorization signature.");
    }
    _vnPublicKey key;
    // The key may parse and still be of another type, but PSS is defined for RSA only.
    if (!key.loadAnyDer(privateKeyDer, log) || !key.isRsa()) {
        return log.fail("Failed to parse RSA key for Amazon Pay signature.");
    }
    // Stays empty for a request given as a URL. Its hash is still computed, since the canonical
    // request ends with a body hash in either case.
    DataBuffer body;
    if (request.data && !request.data->genRequestBody(request.plan, body, log)) return std::nullopt;

    AmazonPayHeaders headers = amzPaySignedHeaders(request);
    const auto [path, query] = pathAndQuery(request.target, log);
    // headers.canonical already ends in a newline, so the one added after it leaves an empty line
    // before the list of names.
    const std::string canonicalRequest = upperAscii(trimmed(request.method)) + '\n' + std::string(path) + '\n' +
                                         buildAwsCanonicalQueryParams(query) + '\n' + headers.canonical + '\n' +
                                         headers.names + '\n' + sha256Hex(body);
    const std::string stringToSign = std::string(kAmazonPayScheme) + '\n' + sha256Hex(asBytes(canonicalRequest));
    if (log.verbose()) {
        log.LogData("sbCanonHeaders", headers.canonical);
        log.LogData("sbCanonHeaderList", headers.names);
        log.LogData("canonicalRequest", canonicalRequest);
        log.LogData("stringToSign", stringToSign);
    }
    // PSS draws a random salt, so signing the same text twice gives different signatures.
    const auto signature =
        key.signData(asBytes(stringToSign), {.usePss = true, .saltLength = kAmazonPaySaltLength}, log);
    if (!signature) return log.fail("Failed to create the AMZN-PAY-RSASSA-PSS signature.");
    appendHeaderLine(headers.lines, "Authorization",
                     std::string(kAmazonPayScheme) + " PublicKeyId=" + std::string(publicKeyId) +
                         ", SignedHeaders=" + headers.names + ", Signature=" + toBase64(*signature));
    return headers.lines;
}

// Signs five parts joined by newlines: date, method, lower-case host, path and parameters. The
// method goes in as it stands, without a change of case. The result is an HMAC-SHA1 in lower-case
// hex, 40 digits long.
std::string duoSecuritySignature(const SignedRequest& request, std::string_view date, std::string_view secretKey,
                                 LogBase& log) {
    LogContextExitor context(log, "addDuoSecurityAuth");
    const auto [path, query] = pathAndQuery(request.target, log);
    std::string text(date);
    text.append("\n").append(request.method).append("\n").append(lowerAscii(request.host));
    text.append("\n").append(path).append("\n");
    // The parameters may hold a passcode.
    log.LogData("hmacData", text + "***");
    const bool hasParams = request.data && !request.data->items.empty();
    // Parameters held as items take precedence over a query in the target; the two are not merged.
    // Without items, the query is what gets signed.
    text += buildAwsCanonicalQueryParams(hasParams ? request.data->genUrlEncodedParams("utf-8") : std::string(query));
    return toHexLower(Hmac::hmacSha1(asBytes(secretKey), asBytes(text)));
}

}  // namespace vantrel
