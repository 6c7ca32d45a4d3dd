#include "mail/email/email_aes.h"

#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/cipher/crypt.h"
#include "crypto/cipher/password_aes.h"
#include "crypto/cipher/strict_padding.h"
#include "crypto/cipher/sym_settings.h"
#include "text/encoding/base64_forms.h"

namespace vantrel {
namespace {

constexpr std::string_view kOriginalEncoding = "x-original-encoding";
constexpr size_t kAesBlock = 16;

_vnSymSettings settingsFor(ByteView password, PaddingScheme padding) {
    _vnSymSettings settings;
    settings.cipherMode = CipherMode::Cbc;
    settings.paddingScheme = padding;
    settings.keyLengthBits = 128;
    settings.key = keyFromPasswordBytes(password);
    return settings;
}

bool looksBase64(std::string_view text) {
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!ok) return false;
    }
    return true;
}

bool encryptNode(Email2& node, _vnCrypt& aes, _vnSymSettings& settings, LogBase& log) {
    if (!node.body().empty()) {
        DataBuffer encrypted;
        if (!aes.encryptAll(settings, node.body().view(), encrypted, log)) return false;
        std::string lines;
        encodeBase64Lines(encrypted.view(), lines, 76);
        node.setBodyDb(DataBuffer(asBytes(lines)));
        const std::string encoding(trimmed(node.getTransferEncoding()));
        if (!encoding.empty()) node.setHeaderField(kOriginalEncoding, encoding, log);
        node.setTransferEncoding("base64", log);
    }
    for (const Email2Ptr& part : node.parts()) {
        if (!encryptNode(*part, aes, settings, log)) return false;
    }
    return true;
}

bool decryptNode(Email2& node, _vnCrypt& aes, _vnSymSettings& settings, bool legacy, LogBase& log) {
    DataBuffer cipherText;
    if (!legacy && looksBase64(node.body().text())) {
        cipherText = decodeBase64(node.body().text());
    } else {
        cipherText.append(node.body().view());
    }
    DataBuffer plain;
    if (!cipherText.empty()) {
        if (!aes.decryptAll(settings, cipherText.view(), plain, log) || !removeStrictPadding(plain, kAesBlock)) {
            log.LogError("AES decryption failed; the password may be wrong.");
            return false;
        }
    }
    node.setBodyDb(std::move(plain));
    node.setTransferEncoding(node.headerValue(kOriginalEncoding), log);
    node.removeHeaderField(kOriginalEncoding);
    for (const Email2Ptr& part : node.parts()) {
        if (!decryptNode(*part, aes, settings, legacy, log)) return false;
    }
    return true;
}

}  // namespace

bool aesEncryptBodies(Email2& node, ByteView password, LogBase& log) {
    _vnSymSettings settings = settingsFor(password, PaddingScheme::Pkcs7);
    const auto aes = _vnCrypt::createNewCrypt(CipherId::Aes);
    return aes && encryptNode(node, *aes, settings, log);
}

bool aesDecryptBodies(Email2& node, ByteView password, bool legacy, LogBase& log) {
    LogContextExitor context(log, "email_aesDecrypt");
    // Without padding removal here, so that a wrong key shows in the padding check.
    _vnSymSettings settings = settingsFor(password, PaddingScheme::Zeros);
    const auto aes = _vnCrypt::createNewCrypt(CipherId::Aes);
    return aes && decryptNode(node, *aes, settings, legacy, log);
}

}  // namespace vantrel
