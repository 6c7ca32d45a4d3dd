// The keys of a Cert.
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "frame/method_frame.h"
#include "pki/store/store_keys.h"

namespace vantrel {

Ref<ClsPublicKey> ClsCert::exportPublicKey(LogBase& log) const {
    if (!certificate_) return log.fail("No certificate");
    const _vnPublicKey* key = certificate_->getCertPublicKey(log);
    return key ? makeRef<ClsPublicKey>(*key) : nullptr;
}

Ref<ClsPrivateKey> ClsCert::exportPrivateKey(LogBase& log) const {
    LogContextExitor context(log, "exportPrivateKey");
    if (!certificate_) return log.fail("No certificate");
    const auto key = AvoidWindowsPkAccess ? certificate_->privateKey() : exportStoredKey(*certificate_, log);
    if (key && key->isPrivateKey()) return makeRef<ClsPrivateKey>(*key);
    if (AvoidWindowsPkAccess) {
        return log.fail("Avoiding Windows private key access because the AvoidWindowPkAccess property is true.");
    }
    log.LogError("Failed to export private key.");
    if (key) log.LogError("The private key is not exportable from the Windows protected store.");
    return nullptr;
}

bool ClsCert::hasPrivateKey(LogBase& log) const {
    if (!certificate_) return log.fail("No certificate loaded.");
    const bool hasKey = reachPrivateKey(*certificate_, log) != nullptr;
    log.LogDataLong("hasKey", int{hasKey});
    return hasKey;
}

bool ClsCert::isPrivateKeyExportable(LogBase& log) const {
    LogContextExitor context(log, "isPrivateKeyExportable");
    if (!certificate_) return false;
    if (AvoidWindowsPkAccess) {
        log.LogInfo("Assuming non-exportable because the AvoidWindowsPkAccess property is set to true.");
        return false;
    }
    const auto key = exportStoredKey(*certificate_, log);
    if (!key) {
        log.LogInfo("This certificate does not have a private key.");
        return false;
    }
    if (log.verbose()) log.LogDataLong("bIsExportable", int{key->isPrivateKey()});
    return key->isPrivateKey();
}

bool ClsCert::setPrivateKey(const _vnPublicKey& key, LogBase& log) {
    LogContextExitor context(log, "setPrivateKey");
    if (!certificate_) return log.fail("No certificate");
    if (!key.canSign() || !certificate_->isForKey(key)) {
        return log.fail("This is not the private key for this certificate.");
    }
    certificate_->setPrivateKey(key);
    return true;
}

bool ClsCert::verifyKeyMatches(const _vnPublicKey& key, LogBase& log) const {
    if (!certificate_) return log.fail("No cert.");
    if (!certificate_->isForKey(key)) return log.fail("Cert's public key does not match the given key.");
    return true;
}

bool ClsCert::verifyPublicMatchesPrivate(LogBase& log) const {
    if (!certificate_) return log.fail("No cert.");
    const auto key = reachPrivateKey(*certificate_, log);
    if (!key) return log.fail("This certificate does not have a private key.");
    if (!certificate_->isForKey(*key)) {
        log.LogData("subjectDN", certificate_->getSubjectDN(log));
        return log.fail("Cert's public key does not match the private key.");
    }
    if (log.verbose()) log.LogInfo("The cert's public key matches the private key.");
    return true;
}

void ClsCert::applyCardSettings() {
    if (certificate_) certificate_->setCardSettings(cardSettings_);
}

void ClsCert::put_SmartCardNoDialog(bool noDialog) {
    cardSettings_.noDialog = noDialog;
    applyCardSettings();
}

void ClsCert::put_SmartCardPin(Text pin) {
    cardSettings_.pin = XBurnAfterUsing(pin);
    applyCardSettings();
}

bool ClsCert::get_PrivateKeyExportable() {
    MethodFrame call(*this, "PrivateKeyExportable");
    const bool exportable = isPrivateKeyExportable(log());
    log().LogDataLong("exportable", int{exportable});
    return exportable;
}

Ref<ClsPrivateKey> ClsCert::ExportPrivateKey() {
    MethodFrame call(*this, "ExportPrivateKey");
    return call.finish(exportPrivateKey(log()));
}

Ref<ClsPublicKey> ClsCert::ExportPublicKey() {
    MethodFrame call(*this, "ExportPublicKey");
    return call.finish(exportPublicKey(log()));
}

bool ClsCert::GetPrivateKeyPem(std::string& out) {
    MethodFrame call(*this, "GetPrivateKeyPem");
    const auto key = loaded() ? certificate_->privateKey() : nullptr;
    return call.finish(key && key->toPrivateKeyPem(KeyForm::Traditional, out, log()));
}

bool ClsCert::HasPrivateKey() {
    MethodFrame call(*this, "HasPrivateKey");
    return hasPrivateKey(log());
}

bool ClsCert::SetPrivateKey(ClsPrivateKey& key) {
    MethodFrame call(*this, "SetPrivateKey");
    return call.finish(setPrivateKey(key.key, log()));
}

bool ClsCert::SetPrivateKeyPem(Text pem) {
    MethodFrame call(*this, "SetPrivateKeyPem");
    return call.finish(loaded() && certificate_->setPrivateKeyPem(pem, log()));
}

bool appendSigningCert(const SystemCertsHolder& signer, ClsCert& cert, CertList& list, LogBase& log) {
    signer.mergeSysCerts(cert, log);
    const Ref<Certificate>& certificate = cert.certificate();
    if (!certificate) return log.fail("No certificate");
    log.LogData("SubjectDN", certificate->getSubjectDN(log));
    log.LogData("SerialNumber", certificate->getSerialNumber());
    if (!reachPrivateKey(*certificate, log)) log.LogError("Certificate may not have a private key.");
    list.push_back(certificate);
    return true;
}

}  // namespace vantrel
