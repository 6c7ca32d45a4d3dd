// The container's loaders that first have to find out what they were given. Each has its own order of tests, on which
// callers have come to rely.
#include <algorithm>

#include "core/ascii.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "crypto/keys/cryptoapi_blobs.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/openssh_keys.h"
#include "crypto/keys/pem_keys.h"
#include "crypto/keys/putty_key.h"

namespace vantrel {
namespace {

using Markers = std::initializer_list<std::string_view>;

// The quotes are part of the marker, so the bare letters in other text do not count.
constexpr std::string_view kJwkMarker = "\"kty\"";

bool hasAny(std::string_view text, Markers markers) {
    return std::ranges::any_of(markers, [&](std::string_view marker) { return containsSubstring(text, marker); });
}

bool hasAnyNoCase(std::string_view text, Markers markers) {
    return std::ranges::any_of(markers, [&](std::string_view marker) { return containsSubstringNoCase(text, marker); });
}

// The words alone are not enough: they may stand in a comment or a key ID, or turn up in base64 by chance.
bool looksLikePem(std::string_view text) {
    // Four dashes rather than five, because the SSH2 public key format writes "---- BEGIN" with
    // four.
    return containsSubstringNoCase(text, "BEGIN") && containsSubstring(text, "----");
}

bool looksLikeXml(std::string_view text) {
    return hasAnyNoCase(text, {"KeyValue", "PublicKey"}) && containsChar(text, '<');
}

// Drops the comment of the file, since the loaders here return only the key.
bool loadPutty(std::string_view text, std::string_view password, _vnPublicKey& key, LogBase& log) {
    std::string comment;
    return fromPuttyPrivateKey(text, password, key, comment, log);
}

bool loadSshLine(std::string_view text, _vnPublicKey& key, LogBase& log) {
    std::string comment;
    return loadOpenSshPublicKey(text, key, comment, log);
}

// The first key of each half that a PEM text holds.
struct FirstKeys {
    std::optional<_vnPublicKey> privateKey;
    std::optional<_vnPublicKey> publicKey;

    // Later keys of the same half are ignored: with two private keys and one public key in the
    // text, the first private key and the public key are kept.
    void offer(_vnPublicKey key, bool isPrivate) {
        auto& slot = isPrivate ? privateKey : publicKey;
        if (!slot) slot = std::move(key);
    }
};

// Nothing when any key of the text does not load.
std::optional<FirstKeys> readPemKeys(std::string_view text, std::string_view password, LogBase& log) {
    FirstKeys keys;
    // Text without a PEM begin line is taken as bare base64 of DER, and the key is filed under the
    // half it turns out to be.
    if (!hasPemBegin(text)) {
        _vnPublicKey key;
        if (!key.loadAnyDer(decodeSecretBase64(text), log)) return std::nullopt;
        keys.offer(key, key.isPrivateKey());
    }
    for (const PemBlock& block : scanPemBlocks(text, log)) {
        if (log.verbose()) log.LogData("itemType", block.label);
        const bool isPrivate = isPrivateKeyLabel(block.label);
        // Blocks with other labels are passed over and do not make the text fail, unlike a key
        // block that does not load.
        if (!isPrivate && !isPublicKeyLabel(block.label)) continue;
        _vnPublicKey key;
        if (!(isPrivate ? loadPemPrivateKey(block, password, key, log) : loadPemPublicKey(block, key, log))) {
            return log.fail("Failed to add PEM item.");
        }
        keys.offer(std::move(key), isPrivate);
    }
    return keys;
}

}  // namespace

// Works on local keys and assigns to the container only at the end, so a failure here leaves the
// container as it was.
bool _vnPublicKey::loadPem2(KeyWanted wanted, std::string_view password, std::string_view text, LogBase& log) {
    LogContextExitor context(log, "loadPem2");
    auto keys = readPemKeys(text, password, log);
    if (!keys) return log.fail("Failed to load PEM");
    // A private key also contains the public half, so it serves when a public key is wanted and
    // the text has none. The reverse does not hold: a wish for a private key is not met by a
    // public one.
    auto& found = wanted == KeyWanted::Public && keys->publicKey ? keys->publicKey : keys->privateKey;
    if (!found) {
        return log.fail(wanted == KeyWanted::Private ? "Failed to find a valid private key."
                                                     : "Failed to find a valid public key.");
    }
    *this = std::move(*found);
    return true;
}

// Has no password to give, so PuTTY and PEM texts are read with an empty one. The SSH2 test comes
// first because such a text has a begin line too and would otherwise reach loadPem2.
bool _vnPublicKey::loadPem(KeyWanted wanted, std::string_view text, LogBase& log) {
    std::string unusedComment;
    if (containsSubstring(text, "BEGIN SSH")) return loadRfc4716PublicKey(text, *this, unusedComment, log);
    if (containsSubstring(text, kPuttyFileMarker)) return loadPutty(text, {}, *this, log);
    if (hasAny(text, {"ssh-dss", "ssh-rsa"})) return loadSshLine(text, *this, log);
    return loadPem2(wanted, {}, text, log);
}

bool _vnPublicKey::loadAnyString(KeyWanted wanted, std::string_view text, LogBase& log) {
    LogContextExitor context(log, "loadAnyString");
    if (looksLikePem(text)) return loadPem(wanted, text, log);
    if (containsSubstring(text, kJwkMarker)) return loadAnyJwk(text, log);
    if (looksLikeXml(text)) return loadAnyXml(text, log);
    if (hasAny(text, {"ssh-dss", "ssh-rsa"})) return loadSshLine(text, *this, log);

    const DataBuffer bytes = decodeSecretBase64(text);
    log.LogDataLong("szDer", bytes.size());
    // An uncompressed point is the byte 0x04 and two coordinates: 1 + 2 * 32 = 65, 1 + 2 * 48 = 97
    // and 1 + 2 * 66 = 133 bytes. The size test comes first, which keeps bytes[0] from being read
    // in an empty buffer. If the point does not load, the bytes are still tried as DER.
    const bool hasPointSize = bytes.size() == 65 || bytes.size() == 97 || bytes.size() == 133;
    if (hasPointSize && bytes[0] == 0x04 && loadEccPublicRaw(bytes, log)) return true;
    return loadAnyDer(bytes, log);
}

bool _vnPublicKey::loadAnyStringPw(KeyWanted wanted, std::string_view text, std::string_view password, LogBase& log) {
    LogContextExitor context(log, "loadAnyString");
    if (containsSubstring(text, kPuttyFileMarker)) return loadPutty(text, password, *this, log);
    // Goes to loadPem2 directly, as loadPem would drop the password.
    if (looksLikePem(text)) return loadPem2(wanted, password, text, log);
    if (looksLikeXml(text)) return loadAnyXml(text, log);
    if (hasAny(text, {"ssh-dss", "ssh-rsa", "ssh-ed25519"})) return loadSshLine(text, *this, log);
    return loadAnyDer(decodeSecretBase64(text), log);
}

bool _vnPublicKey::loadAnyFormat(KeyWanted wanted, ByteView bytes, LogBase& log) {
    LogContextExitor context(log, "loadAnyFormat");
    const std::string_view text = withoutUtf8Bom(asText(bytes));
    if (looksLikePem(text)) return loadPem(wanted, text, log);
    if (looksLikeXml(text)) return loadAnyXml(text, log);
    if (containsSubstringNoCase(text, kJwkMarker)) return loadAnyJwk(text, log);
    if (containsSubstring(text, kPuttyFileMarker)) return loadPutty(text, {}, *this, log);
    if (hasAny(text, {"ssh-dss", "ssh-rsa", "ssh-ed25519", "ecdsa-"})) return loadSshLine(text, *this, log);
    // Base64 is plain ASCII, so decoding is tried only on 7-bit input. When that gives no key, the
    // original bytes, byte order mark included, are tried as DER.
    return (is7bit(text) && loadAnyDer(decodeSecretBase64(text), log)) || loadAnyDer(bytes, log);
}

// Sends the input to loadAnyStringPw only when it shows one of these text markers. Everything
// else, JWK included, goes to loadAnyFormat, which takes no password.
bool _vnPublicKey::loadAnyOptionalPw(KeyWanted wanted, ByteView bytes, std::string_view password, LogBase& log) {
    const std::string_view text = asText(bytes);
    const bool isText = looksLikePem(text) || looksLikeXml(text) ||
                        hasAnyNoCase(text, {kPuttyFileMarker, "ssh-dss", "ssh-rsa", "ssh-ed25519"});
    return isText ? loadAnyStringPw(wanted, text, password, log) : loadAnyFormat(wanted, bytes, log);
}

// Tests the text forms from the most distinctive marker to the least, then falls back to binary
// ones. The container is cleared at the start, so input that is refused does not leave the earlier
// key in place.
bool _vnPublicKey::loadPrivateKey(ByteView bytes, std::string_view password, LogBase& log) {
    LogContextExitor context(log, "loadPrivateKey");
    clearPublicKey();
    log.LogDataLong("dbKeyNumBytes", bytes.size());
    const std::string_view text = withoutUtf8Bom(asText(bytes));
    if (containsSubstring(text, kPuttyFileMarker)) return loadPutty(text, password, *this, log);
    if (hasAnyNoCase(text, {"-----BEGIN", "---- BEGIN"})) return loadPem2(KeyWanted::Private, password, text, log);
    // The word "PublicKey", which would satisfy looksLikeXml, is not enough here: one of these key
    // value names must be present.
    if (hasAnyNoCase(text, {"RSAKeyValue", "ECCKeyValue", "DSAKeyValue", "Ed25519KeyValue"}) && looksLikeXml(text))
        return loadAnyXml(text, log);
    if (containsSubstringNoCase(text, kJwkMarker)) return loadAnyJwk(text, log);
    // Catches what the exact test above missed, such as a marker in other letter case or a file
    // without its first line. The PuTTY parser then reports the error in its own terms.
    if (hasAnyNoCase(text, {kPuttyFileMarker, "Public-Lines"})) return loadPutty(text, password, *this, log);

    // Three attempts in turn: base64 of DER, the bytes as DER, and a PVK blob. Each gets the
    // password, and the last decides the result.
    if (is7bit(text) && loadAnyDerPw(decodeSecretBase64(text), password, log)) return true;
    return loadAnyDerPw(bytes, password, log) || adopt(loadPvk(bytes, password, log));
}

}  // namespace vantrel
