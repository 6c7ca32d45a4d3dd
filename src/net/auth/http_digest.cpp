#include "net/auth/http_digest.h"

#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/vantrel_rand.h"
#include "mime/email_address.h"
#include "net/auth/digest_common.h"

namespace vantrel {
namespace {

constexpr std::string_view kFieldName = "WWW-Authenticate:";
constexpr size_t kClientNonceSize = 4;

// Commas separate both the challenges and their parameters (RFC 7235, section 4.1). A word without '=' starts a
// challenge.
DigestChallenge parseChallenge(std::string_view text) {
    if (beginsWithIgnoreCase(text, kFieldName)) text.remove_prefix(kFieldName.size());
    DigestChallenge challenge;
    bool inDigest = false;
    for (std::string_view item : splitAndTrim(text, ',', {.quotes = true, .escapes = true})) {
        const std::string_view word = firstWord(item);
        const std::string_view rest = trimmedLeft(item.substr(word.size()));
        if (!word.empty() && !containsChar(word, '=') && !rest.starts_with('=')) {
            if (inDigest) break;
            inDigest = equalsIgnoreCase(word, "Digest");
            item = rest;
        }
        if (inDigest) challenge.takeParameter(item);
    }
    trim2(challenge.algorithm);
    return challenge;
}

std::string calcDigestResponse(const DigestRequest& request, const DigestChallenge& challenge,
                               std::string_view clientNonce) {
    std::string ha1 = hexMd5OfJoined({request.login, challenge.realm, request.password});
    if (equalsIgnoreCase(challenge.algorithm, "md5-sess")) ha1 = hexMd5OfJoined({ha1, challenge.nonce, clientNonce});
    const std::string ha2 = hexMd5OfJoined({request.method, request.uri});
    std::string response =
        challenge.qop.empty()
            ? hexMd5OfJoined({ha1, challenge.nonce, ha2})
            : hexMd5OfJoined({ha1, challenge.nonce, kFirstNonceCount, clientNonce, challenge.qop, ha2});
    secureClear(ha1);
    return response;
}

void logRequest(const DigestRequest& request, LogBase& log) {
    LogContextExitor context(log, "params");
    log.LogData("login", request.login);
    log.LogData("httpMethod", request.method);
    log.LogData("httpUri", request.uri);
}

}  // namespace

bool calcDigestAuthHeader(const DigestRequest& request, std::string_view challengeText, std::string& out,
                          LogBase& log) {
    LogContextExitor context(log, "calcDigestAuthHeader");
    logRequest(request, log);
    log.LogData("WwwAuthenticate", challengeText);
    const DigestChallenge challenge = parseChallenge(trimmed(challengeText));
    out.clear();
    log.LogData("realm", challenge.realm);
    log.LogData("nonce", challenge.nonce);
    log.LogData("algorithm", challenge.algorithm);
    log.LogData("qop", challenge.qop);
    if (!challenge.qop.empty() && !equalsIgnoreCase(challenge.qop, "auth")) {
        return log.fail("Unsupported qop for HTTP digest authentication.");
    }

    const std::string clientNonce = toHexLower(VantrelRand::randomBytes(kClientNonceSize));
    out = "Digest username=" + quotedString(request.login) + ", realm=" + quotedString(challenge.realm) +
          ", nonce=" + quotedString(challenge.nonce) + ", uri=" + quotedString(request.uri);
    if (!challenge.algorithm.empty()) out += ", algorithm=" + quotedString(challenge.algorithm);
    if (!challenge.qop.empty()) {
        out += ", qop=" + challenge.qop + ", nc=" + std::string(kFirstNonceCount);
        out += ", cnonce=" + quotedString(clientNonce);
    }
    out += ", response=" + quotedString(calcDigestResponse(request, challenge, clientNonce));
    if (!challenge.opaque.empty()) out += ", opaque=" + quotedString(challenge.opaque);
    if (log.verbose()) log.LogData("AuthorizationHdr", "Digest ***");
    return true;
}

}  // namespace vantrel
