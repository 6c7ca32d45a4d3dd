// The container's forms that involve a password.
#include "core/ascii.h"
#include "crypto/keys/ecc_formats.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pem_keys.h"
#include "crypto/keys/pkcs8_encryption.h"

namespace vantrel {

// Decides by content alone: a raw scalar, then plain DER, then encrypted PKCS8. The container is
// emptied first, so a failed load leaves no earlier key behind.
bool _vnPublicKey::loadAnyDerPw(ByteView der, std::string_view password, LogBase& log) {
    LogContextExitor context(log, "loadAnyDerPw");
    clearPublicKey();
    // DER can also be 48 or 66 bytes long, so those lengths count as a raw scalar only when no
    // sequence parses. 32 bytes are taken as a scalar without that test.
    const bool isScalar = der.size() == 32 || ((der.size() == 48 || der.size() == 66) && sequenceElements(der).empty());
    if (isScalar) {
        // A raw scalar is not encrypted, so the password serves to pick the curve instead.
        const bool isSecp256k1 = equalsIgnoreCase(password, "bitcoin") || equalsIgnoreCase(password, "secp256k1");
        return adopt(loadEccPrivateRaw(der, isSecp256k1, log));
    }
    if (!isPkcs8Encrypted(der)) return !sequenceElements(der).empty() && loadAnyDer(der, log);

    Pkcs8Report report;
    const auto plain = pkcs8_decrypt(der, {password}, report, log);
    // Decrypting with a wrong password can by chance end without an error, so the result counts
    // only once it loads as a key.
    if (plain && loadAnyDer(*plain, log)) return true;
    if (plain) log.LogError("Password may be incorrect.");
    log.LogDataLong("failPoint", report.failPoint);
    return false;
}

std::optional<DataBuffer> _vnPublicKey::toPkcs8Encrypted(std::string_view password, KeyCipher cipher,
                                                         LogBase& log) const {
    const auto der = toPrivKeyDer(KeyForm::Pkcs8, log);
    return der ? getPkcs8Encrypted(*der, password, cipher, log) : std::nullopt;
}

std::optional<DataBuffer> _vnPublicKey::toJksProtectedKey(std::string_view password, LogBase& log) const {
    LogContextExitor context(log, "toJksProtectedKey");
    const auto der = toPrivKeyDer(KeyForm::Pkcs8, log);
    if (!der) return log.fail("Failed to get PKCS8 bytes.");
    return encapsulateJks(*der, password, log);
}

bool _vnPublicKey::toPrivateKeyEncryptedPem(KeyForm form, std::string_view password, KeyCipher cipher, std::string& out,
                                            LogBase& log) const {
    if (!isPrivateKey()) return log.fail(kNotPrivateKey);
    // This branch does not use the cipher argument. Keys of other kinds go on to PKCS8 even when
    // the traditional form was asked for.
    if (form == KeyForm::Traditional && (isRsa() || isDsa())) {
        return appendEncryptedPemBlock(privatePemLabel(form), toPrivKeyDer(form, log).value(), password, out, log);
    }
    const auto der = toPkcs8Encrypted(password, cipher, log);
    if (der) appendPemBlock("ENCRYPTED PRIVATE KEY", *der, out);
    return der.has_value();
}

}  // namespace vantrel
