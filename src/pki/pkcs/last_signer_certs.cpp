#include "pki/pkcs/last_signer_certs.h"

#include "core/item_at.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/x509/cert_chain.h"

namespace vantrel {

void _clsLastSignerCerts::setLastSigningCertInfo(const Pkcs7& message, LogBase& log) {
    LogContextExitor context(log, "setLastSigningCertInfo");
    const Pkcs7_SignedData* signedData = message.signedData();
    signers_ = signedData ? signedData->foundSigners() : std::vector<FoundSigner>();
    tstCerts_.clear();
    log.LogDataLong("numCerts", signers_.size());
    if (!signedData || !signedData->timestampCerts()) return;
    tstCerts_ = *signedData->timestampCerts();
    log.LogDataLong("numTstCerts", tstCerts_.size());
}

void _clsLastSignerCerts::clearLastSigningCertInfo(LogBase& log) {
    LogContextExitor context(log, "clearLastSigningCertInfo");
    signers_.clear();
    tstCerts_.clear();
}

Ref<Certificate> _clsLastSignerCerts::getSignerCert(int index, LogBase& log) const {
    LogContextExitor context(log, "getSignerCert");
    if (const FoundSigner* signer = itemAt(signers_, index)) return signer->certificate;
    log.LogError("Invalid index.");
    log.LogDataLong("index", index);
    log.LogDataLong("num_signer_certs", signers_.size());
    return nullptr;
}

std::optional<CertList> _clsLastSignerCerts::getSignerCertChain(int index, SystemCerts& sysCerts, LogBase& log) const {
    LogContextExitor context(log, "getSignerCertChain");
    const FoundSigner* signer = itemAt(signers_, index);
    if (!signer) return log.fail("No signer cert at the given index.");
    return constructCertChain(signer->certificate, sysCerts, false, true, log);
}

std::optional<std::string> _clsLastSignerCerts::signingTimeText(int index, LogBase& log) const {
    log.LogDataLong("index", index);
    const FoundSigner* signer = itemAt(signers_, index);
    if (!signer) return log.fail("Index out of range.");
    if (signer->signingTime.empty()) return log.fail("No timestamp included in digital signature.");
    log.LogData("timestamp", signer->signingTime);
    return signer->signingTime;
}

bool _clsLastSignerCerts::hasSignatureSigningTime(int index, LogBase& log) const {
    const bool hasTime = signingTimeText(index, log).has_value();
    log.LogDataLong("hasSignatureSigningTime", int{hasTime});
    return hasTime;
}

std::optional<VantrelSysTime> _clsLastSignerCerts::getSignatureSigningTime(int index, LogBase& log) const {
    const std::optional<std::string> text = signingTimeText(index, log);
    if (!text) return std::nullopt;
    const std::optional<VantrelSysTime> time = VantrelSysTime::fromAsnUtcTime(*text);
    if (!time) log.LogError("The signing time is malformed.");
    return time;
}

}  // namespace vantrel
