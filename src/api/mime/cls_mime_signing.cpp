// Adding signatures and encryption, and the settings for them.
#include "api/mime/cls_mime.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "core/ascii.h"
#include "crypto/cipher/crypt.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "mime/mime_writer.h"
#include "mime/smime_wrap.h"
#include "pki/pkcs/cms_signing.h"

namespace vantrel {

std::string ClsMime::get_Micalg() {
    return lowerAscii(findMyPart().contentType().micalg);
}

void ClsMime::put_Micalg(Text name) {
    put_SigningHashAlg(name);
    setAttribute(&_vnContentType::micalg, get_SigningHashAlg());
}

void ClsMime::put_SigningAlg(Text name) {
    usePss_ = containsSubstringNoCase(name, "pss");
}

ClsMime::Text ClsMime::get_Pkcs7CryptAlg() const {
    return _vnCrypt::cipherIdToName(encryption.cipher);
}

void ClsMime::put_Pkcs7CryptAlg(Text name) {
    encryption.cipher = _vnCrypt::cipherNameToId(name);
}

Ref<Certificate> ClsMime::takeCert(ClsCert& cert) {
    mergeSysCerts(cert, log());
    if (!cert.certificate()) log().LogError("Certificate is empty.");
    return cert.certificate();
}

Ref<Certificate> ClsMime::takeSigner(ClsCert& cert, const ClsPrivateKey* key) {
    Ref<Certificate> signer = takeCert(cert);
    if (!signer || !key) return signer;
    if (log().verbose()) log().LogInfo("A passed-in private key is available.");
    if (cert.hasPrivateKey(log())) return signer;
    if (log().verbose()) log().LogInfo("The cert object does not yet have a private key.");
    return cert.setPrivateKey(key->key, log()) ? signer : nullptr;
}

std::optional<DataBuffer> ClsMime::sign(Text text, CmsContent placement, const Ref<Certificate>& signer,
                                        ProgressMonitor& progress) {
    log().LogData("digestAlgorithm", get_SigningHashAlg());
    const CmsSigning how{*this, systemCerts(), progress, signingHash_, usePss_};
    return createPkcs7Signature(asBytes(text), placement, {signer}, how, log());
}

void ClsMime::forgetUnwrapResults() {
    if (std::exchange(unwrapped_, false)) results_ = {};
}

bool ClsMime::addDetachedSignature(Text method, ClsCert& cert, const ClsPrivateKey* key, bool transferHeaders) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    log.LogDataBool("transferHeaders", transferHeaders);
    const Ref<Certificate> signer = takeSigner(cert, key);
    if (!signer) return call.finish(false);

    MimeMessage2& part = findMyPart();
    const MimeHeader wholeHeader = part.header();
    std::vector<MimeField> outerFields;
    if (transferHeaders) {
        if (log.verbose()) log.LogInfo("Transferring headers...");
        outerFields = part.header().removeNonContentFields();
    }
    const std::string text = getMimeText(part, log);
    part.header() = wholeHeader;  // for a failure, and for the other views of this document
    const std::optional<DataBuffer> der = sign(text, CmsContent::Detached, signer, call.progress());
    if (!der) {
        log.LogError("createPkcs7Signature failed.");
        return call.fail("Failed to create detached signature");
    }

    if (log.verbose()) log.LogInfo("The PCKS7 signature was created.  Now constructing the S/MIME...");
    MimeMessage2& root = startNewDocument();
    buildMultipartSigned(root, {text, *der, get_SigningHashAlg()}, UseXPkcs7, log);
    for (MimeField& field : outerFields) root.header().appendMimeField(std::move(field));
    forgetUnwrapResults();
    results_.signers.push_back({signer, {}});
    return call.finish(true);
}

bool ClsMime::convertToSigned(Text method, ClsCert& cert, const ClsPrivateKey* key) {
    MethodFrame call(*this, method);
    const Ref<Certificate> signer = takeSigner(cert, key);
    if (!signer) return call.finish(false);
    MimeMessage2& part = findMyPart();
    std::optional<DataBuffer> der = sign(getMimeText(part, call.log()), CmsContent::Attached, signer, call.progress());
    if (!der) return call.fail("Failed to create opaque signature.");

    setPkcs7MimeContent(part, std::move(*der), "signed-data", UseXPkcs7, call.log());
    forgetUnwrapResults();
    results_.signers.push_back({signer, {}});
    return call.finish(true);
}

bool ClsMime::encryptFor(const CertList& recipients) {
    MimeMessage2& part = findMyPart();
    CmsEncryption how = encryption;
    if (log().hasUncommonOption("MsLegacyEncrypt")) {
        log().LogInfo("Using MS Legacy Crypto API for encryption...");
        how.keyTransport.useOaep = false;
    }
    std::optional<DataBuffer> der = createPkcs7Enveloped(asBytes(getMimeText(part, log())), recipients, how, log());
    if (!der) return false;

    setPkcs7MimeContent(part, std::move(*der), "enveloped-data", UseXPkcs7, log());
    forgetUnwrapResults();
    results_.decryptCerts.insert(results_.decryptCerts.end(), recipients.begin(), recipients.end());
    return true;
}

bool ClsMime::Encrypt(ClsCert& cert) {
    MethodFrame call(*this, "Encrypt");
    const Ref<Certificate> recipient = takeCert(cert);
    return call.finish(recipient && encryptFor({recipient}));
}

bool ClsMime::EncryptN() {
    MethodFrame call(*this, "EncryptN");
    if (encryptCerts_.empty()) {
        return call.fail("Must first add certificates by calling AddEncryptCert one or more times.");
    }
    return call.finish(encryptFor(encryptCerts_));
}

bool ClsMime::AddEncryptCert(ClsCert& cert) {
    MethodFrame call(*this, "AddEncryptCert");
    const Ref<Certificate> recipient = takeCert(cert);
    if (recipient) encryptCerts_.push_back(recipient);
    return call.finish(static_cast<bool>(recipient));
}

void ClsMime::ClearEncryptCerts() {
    MethodFrame call(*this, "ClearEncryptCerts");
    encryptCerts_.clear();
}

}  // namespace vantrel
