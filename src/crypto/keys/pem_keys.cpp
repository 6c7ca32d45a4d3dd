#include "crypto/keys/pem_keys.h"

#include <algorithm>

#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/crypt.h"
#include "crypto/cipher/openssl_key.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/openssh_keys.h"
#include "crypto/keys/pkcs8_encryption.h"

namespace vantrel {
namespace {

constexpr size_t kSaltBytes = 8;

struct DekCipher {
    std::string_view name;
    CipherId id;
    int keyBits;
    CipherMode mode;
    std::string_view failure;
};

// The first is the one that is written.
constexpr DekCipher kDekCiphers[] = {
    {"DES-EDE3-CBC", CipherId::Des, 192, CipherMode::Cbc, "3DES decryption failed."},
    {"DES-EDE3-CFB", CipherId::Des, 192, CipherMode::Cfb, "3DES decryption failed."},
    {"AES-256-CBC", CipherId::Aes, 256, CipherMode::Cbc, "PEM AES decryption failed."},
    {"AES-128-CBC", CipherId::Aes, 128, CipherMode::Cbc, "PEM AES decryption failed."},
    {"AES-192-CBC", CipherId::Aes, 192, CipherMode::Cbc, "PEM AES decryption failed."},
    {"DES-CBC", CipherId::Des, 64, CipherMode::Cbc, "DES decryption failed."},
};

// The key is that of OpenSSL's EVP_BytesToKey with MD5 and one iteration; the start of the IV is its salt.
_vnSymSettings settingsFor(const DekCipher& cipher, ByteView password, ByteView iv) {
    _vnSymSettings settings;
    settings.key = deriveOpenSslKeyIv(HashId::Md5, cipher.keyBits / 8, iv.first(kSaltBytes), password);
    settings.keyLengthBits = cipher.keyBits;
    settings.cipherMode = cipher.mode;
    settings.setIv(iv);
    return settings;
}

// The value of a header field, with its continuation lines.
std::optional<std::string> headerField(std::string_view body, std::string_view nameAndColon) {
    std::optional<std::string> value;
    for (const std::string_view line : splitIntoLines(body)) {
        if (value && (line.empty() || !isSpaceOrTab(line.front()))) break;
        if (value) {
            *value += trimmed(line);
        } else if (beginsWithIgnoreCase(line, nameAndColon)) {
            value = trimmed(line.substr(nameAndColon.size()));
        }
    }
    return value;
}

struct DekInfo {
    std::string cipherName;
    DataBuffer iv;
};

DekInfo parseDekInfo(std::string_view body, LogBase& log) {
    const auto field = headerField(body, "DEK-Info:");
    if (!field) {
        log.LogError("No DEK-Info header field.");
        return {};
    }
    const auto parts = splitAtChar(*field, ',');
    if (!parts) return {upperAscii(*field), {}};
    return {upperAscii(trimmed(parts->first)), fromHex(trimmed(parts->second))};
}

DataBuffer privateKeyBytes(const PemBlock& block, std::string_view password, LogBase& log) {
    if (block.hasHeaderFields()) {
        if (auto plain = decryptPem(block, password, log)) return std::move(*plain);
        log.LogError("Failed to decrypt OPENSSH PEM.");
        log.LogInfo("Assuming this is not encrypted...");
    }
    return block.getDecodedBody();
}

bool loadPrivateKeyBlock(const PemBlock& block, std::string_view password, _vnPublicKey& key, LogBase& log) {
    const DataBuffer bytes = privateKeyBytes(block, password, log);
    if (bytes.text().starts_with(kOpenSshKeyMagic)) {
        log.LogInfo("This is an openssh-key-v1 key...");
        return loadOpenSshKeyV1(bytes, password, key, log);
    }
    // What a wrong password makes of a short key must not pass for a bare EC scalar.
    const bool mustBeDer = block.hasHeaderFields() && !isPkcs8Encrypted(bytes);
    if (!(mustBeDer ? key.loadAnyDer(bytes, log) : key.loadAnyDerPw(bytes, password, log))) return false;
    key.setKeyAttributes(block.keyAttributes, log);
    key.bagAttributes.setBagAttributes(block.bagAttributes, log);
    return true;
}

}  // namespace

bool isPrivateKeyLabel(std::string_view label) {
    return containsSubstringNoCase(label, "PRIVATE KEY");
}

bool isPublicKeyLabel(std::string_view label) {
    return equalsIgnoreCase(label, "PUBLIC KEY") || equalsIgnoreCase(label, "RSA PUBLIC KEY");
}

bool loadPemPrivateKey(const PemBlock& block, std::string_view password, _vnPublicKey& key, LogBase& log) {
    return loadPrivateKeyBlock(block, password, key, log) || log.fail("Failed to load private key...");
}

bool loadPemPublicKey(const PemBlock& block, _vnPublicKey& key, LogBase& log) {
    return key.loadAnyDer(block.getDecodedBody(), log) || log.fail("Failed to load public key");
}

std::optional<DataBuffer> decryptPem(const PemBlock& block, std::string_view password, LogBase& log) {
    LogContextExitor context(log, "decryptPem");
    const DekInfo info = parseDekInfo(block.body, log);
    const DataBuffer encrypted = block.getDecodedBody();
    if (encrypted.empty()) {
        log.LogError("no key base64 data.");
        return log.fail("Failed to parse encrypted openssl PEM.");
    }
    if (info.cipherName.empty()) return log.fail("No encryption algorithm found in DEK-Info header");
    log.LogData("encryptionAlg", info.cipherName);
    if (info.iv.size() < kSaltBytes) return log.fail("No IV found in DEK-Info header.");
    const DekCipher* const cipher = std::ranges::find(kDekCiphers, info.cipherName, &DekCipher::name);
    if (cipher == std::end(kDekCiphers)) {
        log.LogError("Unsupported PEM encryption algorithm");
        log.LogData("algorithm", info.cipherName);
        return std::nullopt;
    }

    log.LogDataLong("ivNumBytes", info.iv.size());
    log.LogDataLong("encNumBytes", encrypted.size());
    DataBuffer plain = secretBuffer();
    for (const DataBuffer& form : passwordForms(password)) {
        _vnSymSettings settings = settingsFor(*cipher, form, info.iv);
        plain.clear();
        if (!_vnCrypt::createNewCrypt(cipher->id)->decryptAll(settings, encrypted, plain, log))
            return log.fail(cipher->failure);
        if (looksDecrypted(plain)) break;
    }
    log.LogDataLong("decNumBytes", plain.size());
    return plain;
}

bool appendEncryptedPemBlock(std::string_view label, ByteView der, std::string_view password, std::string& out,
                             LogBase& log) {
    const DekCipher& cipher = kDekCiphers[0];
    const DataBuffer iv = VantrelRand::randomBytes(kSaltBytes);
    _vnSymSettings settings = settingsFor(cipher, asBytes(password), iv);
    DataBuffer encrypted;
    if (!_vnCrypt::createNewCrypt(cipher.id)->encryptAll(settings, der, encrypted, log)) return false;
    const std::string fields =
        "Proc-Type: 4,ENCRYPTED\r\nDEK-Info: " + std::string(cipher.name) + ',' + toHex(iv) + "\r\n";
    appendPemBlock(label, encrypted, out, fields);
    return true;
}

}  // namespace vantrel
