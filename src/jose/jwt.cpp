/*
 * Builds and checks compact JWTs. Creation runs encodeContent to get the text to sign and its alg,
 * looks the alg up for the kind of key at hand, then appends the signature in base64url.
 * Verification goes the other way: splitSignedJwt separates the signed text from the signature and
 * reads the alg from the token's own header, and the same lookups decide whether the caller's key
 * may be used with it. Signature and time checks are independent, so a caller that needs both must
 * make both calls. Failures are logged and come back as nullopt or false.
 */
#include "jose/jwt.h"

#include <cmath>

#include "core/base64.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "jose/jose_common.h"
#include "jose/jose_signer.h"

namespace vantrel {
namespace {

using Family = JoseAlgorithm::Family;

// An Ed25519 signature is two halves of 32 bytes each, whatever the message.
constexpr size_t kEd25519SignatureSize = 64;

/// A token without, or apart from, its signature.
struct SigningInput {
    // The header and claims parts in base64url, joined by '.': exactly the bytes that the
    // signature covers.
    std::string text;
    // As normalisedAlg returns it; the lookups below compare it with lower-case names.
    std::string alg;
};

// Turns HS256 into {"alg":"HS256","typ":"JWT"}. The match is exact, so whatever is not one of
// these nine names is passed on as it stands and has to parse as a JSON header.
std::string expandJoseHeader(std::string_view header) {
    constexpr std::string_view kNames[] = {"HS256", "HS384", "HS512", "RS256", "RS384",
                                           "RS512", "ES256", "ES384", "ES512"};
    for (const std::string_view name : kNames) {
        if (header == name) return R"({"alg":")" + std::string(name) + R"(","typ":"JWT"})";
    }
    return std::string(header);
}

// The header is parsed in both modes, because the alg has to be read from it before anything can
// be signed.
std::optional<SigningInput> encodeContent(const JwtContent& content, LogBase& log) {
    const std::string headerText = expandJoseHeader(content.header);
    const JoseHeader header = parseHeader(headerText, log);
    if (!header) return std::nullopt;
    const std::optional<std::string> alg = headerParam(header, "alg");
    if (!alg) log.LogError("Did not find alg.");
    SigningInput input{.alg = normalisedAlg(alg.value_or("hs256"))};
    if (log.verbose()) {
        log.LogData("joseHeader", headerText);
        log.LogData("jwtSignatureAlg", input.alg);
    }

    // Compact mode writes both parts anew from their parsed form, so claims that do not parse fail
    // here. Otherwise the caller's bytes are encoded untouched, and the claims are not parsed at
    // all.
    if (content.compact) {
        const JoseHeader claims = parseHeader(content.claims, log);
        if (!claims) return std::nullopt;
        input.text = encodeHeader(header) + '.' + encodeHeader(claims);
    } else {
        input.text = toBase64Url(asBytes(headerText)) + '.' + toBase64Url(asBytes(content.claims));
    }
    return input;
}

std::optional<SigningInput> splitSignedJwt(std::string_view token, DataBuffer& signature, LogBase& log) {
    // With its signature the token is a credential, so the log gets only what is signed.
    if (countCharOccurances(token, '.') != 2) {
        log.LogDataLong("invalidJwt", token.size());
        return log.fail("Failed to parse JWT");
    }
    // With two dots counted, rfind cannot fail. For "aa.bb.cc" it gives 5, so the signed text is
    // "aa.bb" and the signature "cc", the 1 added below stepping over the dot.
    const std::string_view text = token.substr(0, token.rfind('.'));
    log.LogData("jwt", text);
    const std::string_view signatureText = token.substr(text.size() + 1);
    if (!isBase64Url(signatureText)) {
        log.LogError("Failed to base64url decode.");
        return log.fail("Failed to parse JWT");
    }
    signature = decodeBase64Url(signatureText);

    const std::optional<std::string> header = getJwtPart(token, JwtPart::Header, log);
    if (!header) return log.fail("Failed to parse JWT for JOSE header");
    // A header that yields no alg becomes the empty string here, which the next line refuses.
    const std::string alg = normalisedAlg(headerParam(parseHeader(*header, log), "alg").value_or(""));
    if (alg.empty()) return failWith(log, "Failed to get alg from JOSE header", "joseHeader", *header);
    return SigningInput{std::string(text), alg};
}

// Takes HMAC names only, so a token whose header names RSA or ECDSA is refused before the shared
// key is used.
std::optional<JoseAlgorithm> macAlgorithm(const std::string& alg, LogBase& log) {
    const auto algorithm = JoseAlgorithm::named(alg);
    if (algorithm && algorithm->family == Family::Hmac) return algorithm;
    log.LogData("invalidAlg", alg);
    return std::nullopt;
}

/// "bp" names are ECDSA on the Brainpool curves. Verifying also takes EdDSA and names that spell out their hash.
std::optional<JoseAlgorithm> keyAlgorithm(const std::string& alg, bool verifying, LogBase& log) {
    // An HMAC name is known too but does not pass this test, nor the ones below. A token therefore
    // cannot have a public key used as a MAC secret by naming hs256.
    const auto known = JoseAlgorithm::named(alg);
    if (known && (known->family == Family::Rsa || known->family == Family::Ecdsa)) return known;
    if (verifying && alg == "eddsa") return JoseAlgorithm{Family::EdDsa};

    // Only names that the table did not settle get here. The prefix decides the family and the
    // digits the hash: "bp256r1" gives ECDSA with SHA-256, and "sha512withrsa", when verifying,
    // gives RSA with SHA-512.
    const Family family = alg.starts_with("es") || alg.starts_with("bp") ? Family::Ecdsa : Family::Rsa;
    const std::pair<std::string, HashId> sizes[] = {
        {"384", HashId::Sha384}, {"512", HashId::Sha512}, {"256", HashId::Sha256}};
    for (const auto& [bits, hash] : sizes) {
        if (alg.starts_with("bp" + bits) || (verifying && containsSubstring(alg, "sha" + bits)))
            return JoseAlgorithm{family, hash};
    }
    return failWith(log, "The alg in the JOSE header must be for ECC or RSA", "invalidAlg", alg);
}

// Accepts blanks around the digits and a 0x prefix: " 0x6b6579 " gives the three bytes of "key".
std::optional<DataBuffer> keyAsHex(std::string_view key) {
    key = trimmed(key, " \t");
    if (key.starts_with("0x")) key.remove_prefix(2);
    // One digit or none would decode to the empty key, with which anyone can sign.
    if (key.size() < 2 || !isHex(key)) return std::nullopt;
    return fromHex(key);
}

/// A NumericDate may have a fraction or an exponent.
std::optional<double> timeClaim(const JoseHeader& claims, std::string_view name, LogBase& log) {
    const std::optional<std::string> text = headerParam(claims, name);
    if (!text) return std::nullopt;
    if (log.verbose()) log.LogData(name, *text);
    // Drops the fraction, so 1700000000.9 counts as 1700000000.
    return std::trunc(doubleValue(*text));
}

}  // namespace

std::optional<std::string> createJwt(const JwtContent& content, ByteView macKey, LogBase& log) {
    const auto input = encodeContent(content, log);
    // If encoding failed there is no input to read, so the lookup is skipped and the one test
    // below covers both failures.
    const auto algorithm = input ? macAlgorithm(input->alg, log) : std::nullopt;
    if (!algorithm) return std::nullopt;
    return input->text + '.' + toBase64Url(algorithm->mac(input->text, macKey));
}

std::optional<std::string> createJwt(const JwtContent& content, const _vnPublicKey& key, LogBase& log) {
    const auto input = encodeContent(content, log);
    const auto algorithm = input ? keyAlgorithm(input->alg, false, log) : std::nullopt;
    if (!algorithm) return std::nullopt;
    if (!key.isRsa() && !key.isEcc()) return log.fail("Private key is not RSA or ECC.");
    // The alg comes from the header and the key from the caller, so they are matched before
    // anything is signed.
    const auto signature = algorithm->checkKeyKind(key, log) ? algorithm->sign(input->text, key, log) : std::nullopt;
    if (!signature) return std::nullopt;
    return input->text + '.' + toBase64Url(*signature);
}

bool verifyJwt(std::string_view token, std::string_view macKey, LogBase& log) {
    DataBuffer signature;
    const auto input = splitSignedJwt(token, signature, log);
    const auto algorithm = input ? macAlgorithm(input->alg, log) : std::nullopt;
    if (!algorithm) return false;
    // The key is tried first as the plain bytes of the text. A secret that merely looks like hex
    // therefore still works as text, and its decoded form is only the second attempt.
    if (algorithm->macMatches(input->text, signature, asBytes(macKey))) return true;
    const std::optional<DataBuffer> decodedKey = keyAsHex(macKey);
    if (decodedKey && algorithm->macMatches(input->text, signature, *decodedKey)) return true;
    return failWith(log, "JWT signature verification failed.", "signedString", input->text);
}

bool verifyJwt(std::string_view token, const _vnPublicKey& key, LogBase& log) {
    DataBuffer signature;
    const auto input = splitSignedJwt(token, signature, log);
    const auto algorithm = input ? keyAlgorithm(input->alg, true, log) : std::nullopt;
    if (!algorithm) return false;
    if (key.isEmpty()) return log.fail("Public key is empty.");
    if (key.isDsa()) return log.fail("Public key is not RSA, ECDSA, or EdDSA.");
    // The length is checked ahead of the verification so that a wrong one gets its own message in
    // the log.
    if (key.isEd25519() && algorithm->isElliptic() && signature.size() != kEd25519SignatureSize) {
        return log.fail("Ed25519 signature should be 64 bytes.");
    }
    // Every verdict other than Valid counts as failure.
    return algorithm->verify(input->text, signature, key, log) == JoseVerdict::Valid;
}

std::optional<std::string> getJwtPart(std::string_view token, JwtPart part, LogBase& log) {
    const std::vector<std::string_view> parts = split(token, '.');
    if (parts.size() != 3)
        return log.fail("Failed to split JWT.  The number of parts was incorrect.  (Expected 3 parts)");
    // The enumerators serve as indexes: Header is 0 and Claims is 1, as the parts stand in the
    // token. Reordering JwtPart would return the wrong part.
    const std::string_view text = parts[static_cast<size_t>(part)];
    if (!isBase64Url(text)) return log.fail("Failed to base64url decode.");
    return std::string(decodeBase64Url(text).text());
}

// Reads the claims without looking at the signature, so the answer means something only for a
// token that verifyJwt has accepted. A token with neither claim passes once its claims parse.
bool isJwtTimeValid(std::string_view token, int64_t now, int leewaySeconds, LogBase& log) {
    if (log.verbose()) {
        log.LogDataLong("currentTime", now);
        log.LogDataLong("leeway", leewaySeconds);
    }
    const std::optional<std::string> text = getJwtPart(token, JwtPart::Claims, log);
    if (!text) return log.fail("Failed to decode/parse claims JSON from JWT");
    const JoseHeader claims = parseHeader(*text, log);
    if (!claims) return false;

    if (const auto expiry = timeClaim(claims, "exp", log)) {
        // With exp 1000 and a leeway of 60, a now of 1060 still passes and 1061 does not. The
        // comparison is negated because a NaN compares false with everything and so would count as
        // expired.
        if (!(static_cast<double>(now - leewaySeconds) <= *expiry)) return log.fail("JWT is expired.");
        if (log.verbose()) log.LogInfo("exp is valid.");
    }
    if (const auto start = timeClaim(claims, "nbf", log)) {
        // The leeway works the other way here: with nbf 1000 and a leeway of 60, the token is
        // accepted from 940 on. A NaN is refused as above.
        if (!(static_cast<double>(now + leewaySeconds) >= *start)) {
            return log.fail("Current system time (with leeway) is before the nbf time.");
        }
        if (log.verbose()) log.LogInfo("nbf is valid.");
    }
    return true;
}

}  // namespace vantrel
