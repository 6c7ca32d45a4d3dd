// The algorithm "pki" of Ravar2: CMS envelopes for the holders of certificates.
#include "api/crypto/cls_ravar2.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "frame/method_frame.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/store/store_keys.h"

namespace vantrel {

bool ClsRavar2::appendEncryptCert(ClsCert& cert) {
    mergeSysCerts(cert, log());
    if (!cert.certificate()) return log().fail("No certificate");
    encryptCerts_.push_back(cert.certificate());
    return true;
}

bool ClsRavar2::SetEncryptCert(ClsCert& cert) {
    MethodFrame call(*this, "SetEncryptCert");
    encryptCerts_.clear();
    return call.finish(appendEncryptCert(cert));
}

void ClsRavar2::AddEncryptCert(ClsCert& cert) {
    MethodFrame call(*this, "AddEncryptCert");
    call.finish(appendEncryptCert(cert));
}

bool ClsRavar2::takeDecryptCert(ClsCert& cert) {
    decryptKey_.reset();
    decryptCert_ = cert.certificate();
    mergeSysCerts(cert, log());
    return decryptCert_ || log().fail("No certificate");
}

bool ClsRavar2::SetDecryptCert(ClsCert& cert) {
    MethodFrame call(*this, "SetDecryptCert");
    return call.finish(takeDecryptCert(cert));
}

bool ClsRavar2::SetDecryptCert2(ClsCert& cert, ClsPrivateKey& privateKey) {
    MethodFrame call(*this, "SetDecryptCert2");
    if (!takeDecryptCert(cert)) return call.finish(false);
    if (!privateKey.key.canSign()) return call.fail("Not a private key.");
    decryptKey_ = std::make_shared<_vnPublicKey>(privateKey.key);
    return call.finish(true);
}

Ref<ClsCert> ClsRavar2::GetDecryptCert() {
    MethodFrame call(*this, "GetDecryptCert");
    return call.finish(ClsCert::createFromCert(lastDecryptCert_, log(), &systemCerts()));
}

bool ClsRavar2::encryptPki(ByteView in, DataBuffer& out) {
    LogContextExitor context(log(), "encryptPki");
    if (log().verbose()) log().LogData("algorithm", "pki");
    if (encryptCerts_.empty()) return log().fail("No encryption certificates were specified.");
    if (log().hasUncommonOption("MsLegacyEncrypt")) log().LogInfo("MsLegacyEncrypt has no effect on this platform.");
    const CmsEncryption how{pkcs7CipherId_, symSettings.keyLengthBits, {OaepPadding, {oaepHash_, oaepMgfHash_}}};
    std::optional<DataBuffer> message = createPkcs7Enveloped(in, encryptCerts_, how, log());
    if (message) out = std::move(*message);
    return message.has_value();
}

std::shared_ptr<const _vnPublicKey> ClsRavar2::keyOfDecryptCert() {
    log().LogInfo("Using specific decrypt certificate.");
    log().LogData("certSerialNumber", decryptCert_->getSerialNumber());
    log().LogData("certIssuerCN", decryptCert_->issuerCN());
    log().LogInfo(decryptKey_ ? "Using pre-specified private key." : "Getting pre-installed private key.");
    if (auto key = decryptKey_ ? decryptKey_ : reachPrivateKey(*decryptCert_, log())) return key;
    return log().fail("Certificate does not have a private key installed.");
}

bool ClsRavar2::decryptPkcs7(ByteView in, DataBuffer& out) {
    LogContextExitor context(log(), "decryptPkcs7");
    if (log().verbose()) log().LogData("algorithm", "pki");
    lastDecryptCert_ = nullptr;
    const auto key = decryptCert_ ? keyOfDecryptCert() : nullptr;
    if (decryptCert_ && !key) return false;

    Pkcs7 message;
    if (!message.loadPkcs7Der(in, {.bareContentType = CmsType::EnvelopedData, .sysCerts = &systemCerts()}, log())) {
        return log().fail("Not PKCS7 DER");
    }
    if (message.signedData()) {
        out.assign(message.signedData()->content());
        return true;
    }
    if (!key) {
        log().LogInfo("Will search for matching PFX and pre-installed certificates for PKCS7 unenvelope.");
        message.logContentType(log());
        lastDecryptCert_ = message.unEnvelopeEncrypted(systemCerts(), out, log());
    } else if (message.unEnvelope2(*decryptCert_, *key, out, log())) {
        lastDecryptCert_ = decryptCert_;
    }
    return lastDecryptCert_ || log().fail("Failed to unenvelope PKCS7 message");
}

}  // namespace vantrel
