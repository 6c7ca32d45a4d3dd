/*
 * Hides a private key by XOR with a chain of SHA-1 digests, so withKeyStream serves both
 * directions. jksEncrypt writes 20 bytes of salt, the hidden key and a 20-byte digest of password
 * and plain key; jksDecrypt cuts at the same places and takes a differing digest for a wrong
 * password.
 */
#include "crypto/keys/jks_protector.h"

#include "core/utf.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/key_encoding.h"

namespace vantrel {
namespace {

constexpr size_t kDigestBytes = 20;
constexpr size_t kLeastKeyBytes = 17;

// Java hashes a password as two bytes per UTF-16 unit, high byte first.
DataBuffer utf16Password(std::string_view password) {
    DataBuffer bytes = secretBuffer();
    appendUtf16Bytes(bytes, password, std::endian::big);
    return bytes;
}

DigestValue keyedDigest(ByteView password, ByteView data) {
    return _vnHash::hashBufferSet({password, data}, HashId::Sha1);
}

DataBuffer withKeyStream(ByteView data, ByteView password, ByteView salt) {
    DataBuffer out = secretBuffer(data);
    DigestValue stream = keyedDigest(password, salt);
    for (size_t i = 0; i < out.size(); ++i) {
        // Bytes 0 to 19 use the digest of password and salt, bytes 20 to 39 the digest of password
        // and that first digest, and so on.
        if (i > 0 && i % kDigestBytes == 0) stream = keyedDigest(password, stream);
        out[i] ^= stream[i % kDigestBytes];
    }
    return out;
}

}  // namespace

std::optional<DataBuffer> jksEncrypt(std::string_view password, ByteView plainKey) {
    if (plainKey.size() < kLeastKeyBytes) return std::nullopt;
    const DataBuffer passwordBytes = utf16Password(password);
    DataBuffer out = VantrelRand::randomBytes(kDigestBytes);
    // At this point `out` holds just the salt.
    out.append(withKeyStream(plainKey, passwordBytes, out));
    out.append(keyedDigest(passwordBytes, plainKey).view());
    return out;
}

std::optional<DataBuffer> jksDecrypt(std::string_view password, ByteView protectedKey, LogBase& log) {
    // At least 57 bytes, which also keeps the subtraction below from wrapping around.
    if (protectedKey.size() < kLeastKeyBytes + 2 * kDigestBytes) return std::nullopt;
    const DataBuffer passwordBytes = utf16Password(password);
    const ByteView encrypted = protectedKey.subspan(kDigestBytes, protectedKey.size() - 2 * kDigestBytes);
    DataBuffer plain = withKeyStream(encrypted, passwordBytes, protectedKey.first(kDigestBytes));
    if (!constantTimeEqual(keyedDigest(passwordBytes, plain), protectedKey.last(kDigestBytes))) {
        return log.fail("Password is incorrect.");
    }
    return plain;
}

}  // namespace vantrel
