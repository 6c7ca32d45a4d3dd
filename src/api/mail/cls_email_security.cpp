// Email: how the e-mail is to be signed and encrypted when it is sent, with which certificates, and what S/MIME found
// when it was loaded.
#include "api/mail/cls_email.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pubkey/cls_private_key.h"
#include "core/ascii.h"
#include "core/string_search.h"
#include "crypto/cipher/crypt.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "mail/email/email_aes.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

Ref<Certificate> firstOf(const CertList& list) {
    return list.empty() ? Ref<Certificate>() : list.front();
}

}  // namespace

EmailCommon* ClsEmail::settings() const {
    return root_ ? root_->common().get() : nullptr;
}

bool ClsEmail::get_SendSigned() const {
    return settings() && settings()->sendSigned;
}

void ClsEmail::put_SendSigned(bool on) {
    if (settings()) settings()->sendSigned = on;
}

bool ClsEmail::get_SendEncrypted() const {
    return settings() && settings()->sendEncrypted;
}

void ClsEmail::put_SendEncrypted(bool on) {
    if (settings()) settings()->sendEncrypted = on;
}

std::string ClsEmail::get_SigningHashAlg() const {
    return std::string(_vnHash::hashIdToName(signingHash_));
}

void ClsEmail::put_SigningHashAlg(Text name) {
    signingHash_ = _vnHash::hashNameToId(name);
    LogNull quiet;
    if (root_) root_->setMicalg(lowerAscii(_vnHash::hashIdToName(signingHash_)), quiet);
}

std::string ClsEmail::get_SigningAlg() const {
    return usePss_ ? "RSASSA-PSS" : "PKCS1-V1_5";
}

void ClsEmail::put_SigningAlg(Text name) {
    usePss_ = containsSubstringNoCase(name, "pss");
}

std::string ClsEmail::get_Pkcs7CryptAlg() const {
    return std::string(_vnCrypt::cipherIdToName(cipher_));
}

void ClsEmail::put_Pkcs7CryptAlg(Text name) {
    cipher_ = _vnCrypt::cipherNameToId(name);
}

std::string ClsEmail::get_OaepHash() const {
    return std::string(_vnHash::hashIdToName(oaepHash_));
}

void ClsEmail::put_OaepHash(Text name) {
    oaepHash_ = _vnHash::hashNameToId(name);
}

std::string ClsEmail::get_OaepMgfHash() const {
    return std::string(_vnHash::hashIdToName(oaepMgfHash_));
}

void ClsEmail::put_OaepMgfHash(Text name) {
    oaepMgfHash_ = _vnHash::hashNameToId(name);
}

bool ClsEmail::get_ReceivedSigned() const {
    if (!settings()) return false;
    const std::string& type = root_->getContentType();
    return settings()->numSigned > 0 || containsSubstringNoCase(type, "pkcs7-signature") || type == "application/pkcs7";
}

bool ClsEmail::get_ReceivedEncrypted() const {
    if (!settings()) return false;
    return settings()->numEncrypted > 0 || containsSubstringNoCase(root_->getContentType(), "pkcs7-mime");
}

bool ClsEmail::get_SignaturesValid() const {
    return settings() && settings()->signaturesValid;
}

bool ClsEmail::get_Decrypted() const {
    return settings() && settings()->decrypted;
}

std::string ClsEmail::get_SignedBy() const {
    if (!settings() || settings()->signers.empty() || !settings()->signers.front().certificate) return {};
    return settings()->signers.front().certificate->getSubjectDN_noTags();
}

std::string ClsEmail::get_EncryptedBy() const {
    const Ref<Certificate> cert = settings() ? firstOf(settings()->encrypterCerts) : nullptr;
    return cert ? cert->getSubjectDN_noTags() : std::string();
}

// Certificates

bool ClsEmail::setSigningCert(ClsCert& cert, ClsPrivateKey* key, LogBase& log) {
    if (!checkTree(log)) return false;
    if (key) {
        if (!key->key.toXml(log)) {
            log.LogError("Invalid private key.");
            return false;
        }
        (void)cert.setPrivateKey(key->key, log);
    }
    mergeSysCerts(cert, log);
    if (!cert.certificate()) return false;
    settings()->signingCert = cert.certificate();
    return systemCerts().addCertificate(cert.certificate(), log);
}

bool ClsEmail::SetSigningCert(ClsCert& cert) {
    MethodFrame call(*this, "SetSigningCert");
    if (!root_) return setSigningCert(cert, nullptr, call.log());
    return call.finish(setSigningCert(cert, nullptr, call.log()));
}

bool ClsEmail::SetSigningCert2(ClsCert& cert, ClsPrivateKey& key) {
    MethodFrame call(*this, "SetSigningCert2");
    if (!root_) return setSigningCert(cert, &key, call.log());
    return call.finish(setSigningCert(cert, &key, call.log()));
}

Ref<ClsCert> ClsEmail::wrapCert(const Ref<Certificate>& cert, LogBase& log) {
    return cert ? ClsCert::createFromCert(cert, log, &systemCerts()) : Ref<ClsCert>();
}

Ref<ClsCert> ClsEmail::GetSigningCert() {
    MethodFrame call(*this, "GetSigningCert");
    const Ref<Certificate> cert = settings() ? settings()->signingCert : nullptr;
    if (!cert) call.log().LogError("No signing certificate has been set for this email.");
    return call.finish(wrapCert(cert, call.log()));
}

bool ClsEmail::SetEncryptCert(ClsCert& cert) {
    MethodFrame call(*this, "SetEncryptCert");
    if (!checkTree(call.log())) return false;
    if (cert.certificate()) call.log().LogData("DN", cert.certificate()->getSubjectDN(call.log()));
    mergeSysCerts(cert, call.log());
    settings()->encryptCerts.clear();
    if (cert.certificate()) settings()->encryptCerts.push_back(cert.certificate());
    return call.finish(true);
}

bool ClsEmail::AddEncryptCert(ClsCert& cert) {
    MethodFrame call(*this, "AddEncryptCert");
    mergeSysCerts(cert, call.log());
    if (!settings() || !cert.certificate()) return call.finish(false);
    settings()->encryptCerts.push_back(cert.certificate());
    return call.finish(true);
}

void ClsEmail::ClearEncryptCerts() {
    if (settings()) settings()->encryptCerts.clear();
}

Ref<ClsCert> ClsEmail::GetEncryptCert() {
    MethodFrame call(*this, "GetEncryptCert");
    const Ref<Certificate> cert = settings() ? firstOf(settings()->encryptCerts) : nullptr;
    if (!cert) call.log().LogError("No encrypt certificate has been set for this email.");
    return call.finish(wrapCert(cert, call.log()));
}

bool ClsEmail::setDecryptCert(ClsCert& cert, ClsPrivateKey* key, LogBase& log) {
    bool added = false;
    if (!key || cert.setPrivateKey(key->key, log)) {
        added = cert.certificate() && systemCerts().addCertificate(cert.certificate(), log);
    }
    mergeSysCerts(cert, log);
    return added;
}

bool ClsEmail::SetDecryptCert(ClsCert& cert) {
    MethodFrame call(*this, "SetDecryptCert");
    return call.finish(setDecryptCert(cert, nullptr, call.log()));
}

bool ClsEmail::SetDecryptCert2(ClsCert& cert, ClsPrivateKey& key) {
    MethodFrame call(*this, "SetDecryptCert2");
    return call.finish(setDecryptCert(cert, &key, call.log()));
}

Ref<ClsCert> ClsEmail::FindIssuer(ClsCert& cert) {
    MethodFrame call(*this, "FindIssuer");
    mergeSysCerts(cert, call.log());
    if (!cert.certificate()) return call.finish(Ref<ClsCert>());
    return call.finish(cert.findIssuer2(systemCerts(), call.log()));
}

Ref<ClsCert> ClsEmail::GetSignedByCert() {
    MethodFrame call(*this, "GetSignedByCert");
    const Ref<Certificate> cert =
        settings() && !settings()->signers.empty() ? settings()->signers.front().certificate : nullptr;
    return call.finish(wrapCert(cert, call.log()));
}

Ref<ClsCert> ClsEmail::GetEncryptedByCert() {
    MethodFrame call(*this, "GetEncryptedByCert");
    return call.finish(wrapCert(settings() ? firstOf(settings()->encrypterCerts) : nullptr, call.log()));
}

Ref<ClsCertChain> ClsEmail::GetSignedByCertChain() {
    MethodFrame call(*this, "GetSignedByCertChain");
    const Ref<Certificate> cert =
        settings() && !settings()->signers.empty() ? settings()->signers.front().certificate : nullptr;
    if (!cert) return call.finish(Ref<ClsCertChain>());
    return call.finish(ClsCertChain::constructCertChain(cert, systemCerts(), true, true, call.log()));
}

}  // namespace vantrel

namespace vantrel {

bool ClsEmail::AesEncrypt(Text password) {
    MethodFrame call(*this, "AesEncrypt");
    if (!checkTree(call.log())) return call.finish(false);
    const DataBuffer bytes = textToCharset(password, "ansi");
    return call.finish(aesEncryptBodies(*root_, bytes.view(), call.log()));
}

bool ClsEmail::AesDecrypt(Text password) {
    MethodFrame call(*this, "AesDecrypt");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    const bool legacy = containsSubstring(get_UncommonOptions(), "LEGACY_AES_DECRYPT");
    if (legacy) log.LogInfo("Using legacy AES decrypt for email.");
    const DataBuffer bytes = textToCharset(password, "ansi");
    return call.finish(aesDecryptBodies(*root_, bytes.view(), legacy, log));
}

}  // namespace vantrel
