#include "net/auth/sasl.h"

#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hmac.h"
#include "mime/email_address.h"
#include "net/auth/digest_common.h"

namespace vantrel {
namespace {

constexpr size_t kClientNonceSize = 16;

DigestChallenge parseChallenge(std::string_view base64, LogBase& log) {
    const DataBuffer text = decodeBase64(base64);
    DigestChallenge challenge;
    for (const std::string_view parameter : split(text.text(), ',', {.quotes = true, .escapes = true})) {
        if (log.verbose()) {
            const auto [name, value] = splitAtEquals(parameter, true);
            log.LogData("name", name);
            log.LogData("value", value);
        }
        challenge.takeParameter(parameter);
    }
    return challenge;
}

// Only the session form has one.
std::string chooseClientNonce(const SaslDigestLogon& logon, const DigestChallenge& challenge) {
    if (!equalsIgnoreCase(challenge.algorithm, "MD5-sess")) return {};
    if (!logon.clientNonce.empty()) return std::string(logon.clientNonce);
    return toBase64(VantrelRand::randomBytes(kClientNonceSize));
}

std::string hashOfSecret(const SaslDigestLogon& logon, const DigestChallenge& challenge, std::string_view clientNonce) {
    const DigestValue secret = md5OfJoined({logon.userName, challenge.realm, logon.password});
    if (!clientNonce.empty()) return hexMd5OfJoined({asText(secret.view()), challenge.nonce, clientNonce});
    return challenge.algorithm.empty() || equalsIgnoreCase(challenge.algorithm, "MD5") ? toHexLower(secret) : "";
}

std::string hashOfRequest(std::string_view method, std::string_view uri, std::string_view qop, LogBase& log) {
    if (qop.empty() || equalsIgnoreCase(qop, "auth")) return hexMd5OfJoined({method, uri});
    if (equalsIgnoreCase(qop, "auth-int")) log.LogError("auth-int not supported.");
    return {};
}

}  // namespace

std::string plainMessage(std::string_view authzId, std::string_view user, std::string_view password) {
    std::string message(authzId);
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return message;
}

std::string xoauth2Message(std::string_view user, std::string_view token) {
    std::string message = "user=";
    message += user;
    message += '\x01';
    message += token.starts_with("Bearer ") ? "auth=" : "auth=Bearer ";
    message += token;
    message += "\x01\x01";
    return message;
}

std::string cramMd5Response(std::string_view userName, std::string_view password, ByteView challenge) {
    return std::string(userName) + ' ' + toHexLower(Hmac::hmacMd5(asBytes(password), challenge));
}

std::string digestMd5_calc(const SaslDigestLogon& logon, std::string_view challengeText, LogBase& log) {
    LogContextExitor context(log, "digestMd5_calc");
    const DigestChallenge challenge = parseChallenge(challengeText, log);
    const std::string uri = logon.service == "imap" ? "imap/" + challenge.realm : challenge.realm;
    const std::string clientNonce = chooseClientNonce(logon, challenge);
    std::string ha1 = hashOfSecret(logon, challenge, clientNonce);
    const std::string ha2 = hashOfRequest(logon.method, uri, challenge.qop, log);
    const std::string response =
        beginsWithIgnoreCase(challenge.qop, "auth")
            ? hexMd5OfJoined({ha1, challenge.nonce, kFirstNonceCount, clientNonce, challenge.qop, ha2})
            : hexMd5OfJoined({ha1, challenge.nonce, ha2});
    secureClear(ha1);

    std::string out;
    const auto addIfSet = [&out](std::string_view name, std::string_view value) {
        if (!value.empty()) out.append(name).append("=").append(quotedString(value)).append(",");
    };
    if (!challenge.charset.empty()) out += "charset=" + challenge.charset + ',';
    out += "username=" + quotedString(logon.userName) + ',';
    addIfSet("realm", challenge.realm);
    addIfSet("nonce", challenge.nonce);
    out += "nc=" + std::string(kFirstNonceCount) + ',';
    addIfSet("cnonce", clientNonce);
    addIfSet("digest-uri", uri);
    out += "response=" + response;
    if (!challenge.qop.empty()) out += ",qop=" + challenge.qop;
    return out;
}

}  // namespace vantrel
