#include "pki/x509/system_certs.h"

#include <algorithm>

#include "pki/x509/trusted_roots.h"

namespace vantrel {
namespace {

Ref<Certificate> announce(Ref<Certificate> issuer, std::string_view how, LogBase& log) {
    if (issuer && log.verbose()) log.LogInfo(how);
    return issuer;
}

}  // namespace

bool SystemCerts::addCertificate(const Ref<Certificate>& certificate, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "addCertificate_2");
    return repository_.addCertificate(certificate, log);
}

bool SystemCerts::addCertificates(const CertList& certificates, LogBase& log) {
    return std::ranges::all_of(certificates, [&](const auto& certificate) { return addCertificate(certificate, log); });
}

bool SystemCerts::addCertDer(ByteView der, LogBase& log) {
    LogContextExitor context(log, "addCertDer");
    const Ref<Certificate> certificate = Certificate::certCreateFromDer(der, log);
    return certificate && addCertificate(certificate, log);
}

bool SystemCerts::mergeSysCerts(const SystemCerts& other, LogBase& log) {
    if (&other == this) return true;
    LogContextExitor context(log, "mergeSysCerts");
    return addCertificates(other.certificates(), log);
}

CertList SystemCerts::certificates() const {
    const std::lock_guard lock(lock_);
    return repository_.certificates();
}

Ref<Certificate> SystemCerts::findBySubjectKeyId(const std::string& keyIdBase64, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findBySubjectKeyId");
    if (log.verbose()) log.LogData("findCertBySubjectKeyId", "SubjectKeyId:" + keyIdBase64);
    return repository_.findBySubjectKeyId(keyIdBase64);
}

Ref<Certificate> SystemCerts::findByEmailAddr(std::string_view address, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findByEmailAddr");
    return repository_.findByEmailAddr(address);
}

Ref<Certificate> SystemCerts::findBySubjectDN(const std::string& tagFreeDN, std::string_view /*dn*/, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findBySubjectDN");
    if (tagFreeDN.empty()) return nullptr;
    if (!repository_.findBySubjectDN(tagFreeDN)) addFromTrustedRootsBySubjectDN(tagFreeDN, log);
    return repository_.findBySubjectDN(tagFreeDN);
}

Ref<Certificate> SystemCerts::findCertificate(std::string_view serialHex, std::string_view issuerCN,
                                              std::string_view issuerDN, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findCertificate");
    return repository_.findBySerial(serialHex, issuerCN, issuerDN, log);
}

Ref<Certificate> SystemCerts::findPrivateKeyBySubjectKeyId(const std::string& keyIdBase64, LogBase& log) {
    LogContextExitor context(log, "findPrivateKeyBySubjectKeyId");
    const Ref<Certificate> certificate = findBySubjectKeyId(keyIdBase64, log);
    if (!certificate || certificate->hasPrivateKey()) return certificate;
    log.LogInfo("No private key available.");
    return nullptr;
}

Ref<Certificate> SystemCerts::findPrivateKey(std::string_view serialHex, std::string_view issuerCN,
                                             std::string_view issuerDN, LogBase& log) {
    LogContextExitor context(log, "findPrivateKey");
    const Ref<Certificate> certificate = findCertificate(serialHex, issuerCN, issuerDN, log);
    if (!certificate) {
        if (log.verbose()) log.LogInfo("Did not find matching certificate here..");
        return nullptr;
    }
    const bool hasKey = certificate->hasPrivateKey();
    if (log.verbose()) log.LogDataLong("foundPrivateKey", int{hasKey});
    if (!hasKey) log.LogInfo("No private key available.");
    return hasKey ? certificate : nullptr;
}

bool SystemCerts::addFromTrustedRootsBySubjectDN(const std::string& tagFreeDN, LogBase& log) {
    LogContextExitor context(log, "addFromTrustedRootsBySubjectDN");
    if (log.verbose()) log.LogData("subjectDN", tagFreeDN);
    const Ref<Certificate> root = trustedRootsFindBySubjectDN(tagFreeDN);
    return root && addCertificate(root, log);
}

Ref<Certificate> SystemCerts::findIssuerByKeyId(const VantrelX509& certificate, LogBase& log) {
    const std::string keyId = certificate.getAuthorityKeyId();
    if (keyId.empty()) return nullptr;
    if (log.verbose()) {
        log.LogDataHex("dbAuthKeyId", certificate.authorityKeyIdBytes());
        log.LogData("dbAuthKeyId_base64", keyId);
    }
    return announce(findBySubjectKeyId(keyId, log), "Found issuer using the authority key identifier.", log);
}

Ref<Certificate> SystemCerts::sysCertsFindIssuer(const VantrelX509& certificate, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "sysCertsFindIssuer");
    if (certificate.isIssuerSelf()) {
        if (log.verbose()) log.LogInfo("This is a self-signed cert.");
        return nullptr;
    }
    if (auto issuer = findIssuerByKeyId(certificate, log)) return issuer;

    const auto findByName = [&](std::string_view how) {
        return announce(repository_.findIssuer(certificate, log), how, log);
    };
    if (auto issuer = findByName("Found issuer within in-memory cert repository.")) return issuer;

    const std::string issuerDN = certificate.getIssuerDN_noTags();
    if (log.verbose()) log.LogData("issuerDN", issuerDN);
    if (!addFromTrustedRootsBySubjectDN(issuerDN, log)) return nullptr;
    return findByName("Found trusted root issuer after adding root to in-memory cert repository.");
}

Ref<Certificate> SystemCerts::findIssuerCertificate(const Ref<Certificate>& certificate, LogBase& log) {
    LogContextExitor context(log, "findIssuerCertificate");
    return certificate->isIssuerSelf() ? certificate : sysCertsFindIssuer(*certificate, log);
}

}  // namespace vantrel
