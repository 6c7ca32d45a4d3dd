/*
 * Turns a password into an AES key with two MD5 digests, and encrypts or decrypts data under such
 * a key. Each operation builds fresh settings, whose mode, padding and unset IV stay at their
 * defaults, and hands them to a new AES object.
 */
#include "crypto/cipher/password_aes.h"

#include "core/base64.h"
#include "crypto/cipher/crypt.h"
#include "crypto/hash/hash.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

_vnSymSettings settingsFor(int keyLengthBits, ByteView key) {
    _vnSymSettings settings;
    settings.setKeyLength(keyLengthBits, CipherId::Aes);
    settings.key.assign(key);
    return settings;
}

}  // namespace

DataBuffer keyFromPasswordBytes(ByteView password) {
    DataBuffer key;
    key.setSecure();
    std::string encoded = toBase64(password);
    _vnHash::doHash(password, HashId::Md5, key);
    _vnHash::doHash(asBytes(encoded), HashId::Md5, key);
    // The base64 form reveals the password, so it is wiped before its memory is released.
    secureWipe(encoded.data(), encoded.size());
    return key;
}

DataBuffer keyFromPasswordCharset(std::string_view password, std::string_view charset) {
    DataBuffer converted = textToCharset(password, charset);
    converted.setSecure();
    return keyFromPasswordBytes(converted);
}

bool passwordAesEncrypt(int keyLengthBits, ByteView key, ByteView data, DataBuffer& out, LogBase& log) {
    out.clear();
    _vnSymSettings settings = settingsFor(keyLengthBits, key);
    // Empty data must be caught here, as PKCS#7 padding would turn it into a full block.
    return data.empty() || _vnCrypt::createNewCrypt(CipherId::Aes)->encryptAll(settings, data, out, log);
}

bool passwordAesDecrypt(int keyLengthBits, ByteView key, ByteView data, DataBuffer& out, LogBase& log) {
    out.clear();
    _vnSymSettings settings = settingsFor(keyLengthBits, key);
    return _vnCrypt::createNewCrypt(CipherId::Aes)->decryptAll(settings, data, out, log);
}

bool passwordAesEncryptToBase64(int keyLengthBits, std::string_view password, std::string& text, LogBase& log) {
    DataBuffer encrypted;
    const bool succeeded =
        passwordAesEncrypt(keyLengthBits, keyFromPasswordBytes(asBytes(password)), asBytes(text), encrypted, log);
    // The plain text is wiped before the assignment replaces it, and this happens after a failed
    // encryption too.
    secureWipe(text.data(), text.size());
    text = toBase64(encrypted);
    return succeeded;
}

}  // namespace vantrel
