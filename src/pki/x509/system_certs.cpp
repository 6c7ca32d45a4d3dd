#include "pki/x509/system_certs.h"

#include <algorithm>

#include "core/string_edit.h"
#include "pki/x509/cert_verification.h"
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

Ref<Certificate> SystemCerts::keep(const Ref<Certificate>& found, LogBase& log) {
    return found && addCertificate(found, log) ? found : nullptr;
}

Ref<Certificate> SystemCerts::findBySubjectKeyId(const std::string& keyIdBase64, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findBySubjectKeyId");
    if (log.verbose()) log.LogData("findCertBySubjectKeyId", "SubjectKeyId:" + keyIdBase64);
    if (auto known = repository_.findBySubjectKeyId(keyIdBase64)) return known;
    return keep(stores_.findBySubjectKeyId(keyIdBase64, log), log);
}

Ref<Certificate> SystemCerts::findByEmailAddr(std::string_view address, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findByEmailAddr");
    if (auto known = repository_.findByEmailAddr(address)) return known;
    return keep(stores_.findByEmail(address, log), log);
}

Ref<Certificate> SystemCerts::findBySubjectDN(const std::string& tagFreeDN, std::string_view dn, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findBySubjectDN");
    if (tagFreeDN.empty()) return nullptr;
    if (!repository_.findBySubjectDN(tagFreeDN) && !addFromTrustedRootsBySubjectDN(tagFreeDN, log) && !dn.empty()) {
        keep(stores_.findBySubjectDN(tagFreeDN, dn, log), log);
    }
    return repository_.findBySubjectDN(tagFreeDN);
}

Ref<Certificate> SystemCerts::findCertificate(std::string_view serialHex, std::string_view issuerCN,
                                              std::string_view issuerDN, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findCertificate");
    if (auto known = repository_.findBySerial(serialHex, issuerCN, issuerDN, log)) return known;
    if (!issuerCN.empty()) {
        LogContextExitor search(log, "searchByIssuerCN");
        const Ref<Certificate> found = keep(stores_.findBySerialAndIssuer(serialHex, issuerCN, log), log);
        if (log.verbose()) log.LogInfo(found ? "Found by CN." : "Not found by CN.");
        if (found) return found;
    }
    if (trimmed(issuerDN).empty()) return nullptr;
    LogContextExitor search(log, "searchByIssuerDN");
    const Ref<Certificate> found = keep(stores_.findBySerialAndIssuer(serialHex, issuerDN, log), log);
    if (!found && log.verbose()) log.LogInfo("Not found by DN.");
    return found;
}

Ref<Certificate> SystemCerts::findByCommonName(std::string_view commonName, LogBase& log) {
    return keep(stores_.findByCommonName(commonName, log), log);
}

Ref<Certificate> SystemCerts::findBySubjectOid(std::string_view oid, std::string_view value, LogBase& log) {
    LogContextExitor context(log, "findBySubjectOid");
    return keep(stores_.findBySubjectOid(oid, value, log), log);
}

Ref<Certificate> SystemCerts::findByHash(ByteView hash, LogBase& log) {
    return keep(stores_.findByHash(hash, log), log);
}

Ref<Certificate> SystemCerts::findPrivateKeyBySubjectKeyId(const std::string& keyIdBase64, LogBase& log) {
    LogContextExitor context(log, "findPrivateKeyBySubjectKeyId");
    const Ref<Certificate> certificate = findBySubjectKeyId(keyIdBase64, log);
    if (!certificate || stores_.reachPrivateKey(*certificate, log)) return certificate;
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
    const bool hasKey = stores_.reachPrivateKey(*certificate, log) != nullptr;
    if (log.verbose()) log.LogDataLong("foundPrivateKey", int{hasKey});
    if (!hasKey) log.LogInfo("No private key available.");
    return hasKey ? certificate : nullptr;
}

bool SystemCerts::addFromTrustedRootsBySubjectDN(const std::string& tagFreeDN, LogBase& log) {
    LogContextExitor context(log, "addFromTrustedRootsBySubjectDN");
    if (log.verbose()) log.LogData("subjectDN", tagFreeDN);
    const auto roots = activeTrustedRoots();
    if (!roots) return false;
    bool added = false;
    for (const Ref<Certificate>& root : roots->findBySubjectDN(tagFreeDN)) {
        added = addCertificate(Certificate::createFromX509(*root), log) || added;
    }
    return added;
}

Ref<Certificate> SystemCerts::findTrustedIssuer(const VantrelX509& certificate, LogBase& log) {
    CertList candidates = trustedRootsFindIssuers(certificate);
    // A trusted certificate that is not self-signed has its own name among the trusted ones, but is not its issuer.
    std::erase_if(candidates, [&](const Ref<Certificate>& candidate) { return candidate->hasSameKeyAs(certificate); });
    if (candidates.empty()) return nullptr;
    // Roots of one name are told apart by their key identifiers, or else by the signature.
    Ref<Certificate> issuer = candidates.front();
    const ByteView keyId = certificate.authorityKeyIdBytes();
    if (candidates.size() > 1 && (keyId.empty() || !equalBytes(issuer->subjectKeyIdBytes(), keyId))) {
        const auto signer = std::ranges::find_if(
            candidates, [&](const Ref<Certificate>& candidate) { return isSignedByKeyOf(certificate, *candidate); });
        if (signer != candidates.end()) issuer = *signer;
    }
    if (!addCertificates(candidates, log)) return nullptr;
    return announce(issuer, "Found trusted root issuer after adding root to in-memory cert repository.", log);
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
    if (isSelfSigned(certificate)) {
        if (log.verbose()) log.LogInfo("This is a self-signed cert.");
        return nullptr;
    }
    if (auto issuer = findIssuerByKeyId(certificate, log); issuer && !issuer->hasSameKeyAs(certificate)) return issuer;

    const auto findByName = [&](std::string_view how) {
        return announce(repository_.findIssuer(certificate, log), how, log);
    };
    if (auto issuer = findByName("Found issuer within in-memory cert repository.")) return issuer;

    if (log.verbose()) log.LogData("issuerDN", certificate.getIssuerDN_noTags());
    if (auto root = findTrustedIssuer(certificate, log)) return root;

    const Ref<Certificate> stored = keep(stores_.findIssuer(certificate, log), log);
    if (!stored && log.verbose()) log.LogInfo("Did not find issuer in Windows certificate stores.");
    return announce(stored, "Found issuer in Windows cert stores", log);
}

Ref<Certificate> SystemCerts::findIssuerCertificate(const Ref<Certificate>& certificate, LogBase& log) {
    LogContextExitor context(log, "findIssuerCertificate");
    return isSelfSigned(*certificate) ? certificate : sysCertsFindIssuer(*certificate, log);
}

}  // namespace vantrel
