#include "net/tls/chain_validation.h"

#include <algorithm>

#include "core/log_base.h"
#include "net/tls/certificate_messages.h"
#include "pki/x509/cert_verification.h"
#include "pki/x509/system_certs.h"
#include "pki/x509/trusted_roots.h"

namespace vantrel::tls {
namespace {

constexpr size_t kMaxIssuers = 20;
/// Bounds the signatures that a peer can make us check for one link.
constexpr size_t kMaxCandidates = 8;

Ref<Certificate> findInRepository(const Certificate& cert, SystemCerts& finder, LogBase& log) {
    const std::string keyId = cert.getAuthorityKeyId();
    Ref<Certificate> found = keyId.empty() ? nullptr : finder.findBySubjectKeyId(keyId, log);
    if (!found) found = finder.findBySubjectDN(cert.getIssuerDN_noTags(), cert.getIssuerDN(log), log);
    if (!found) return nullptr;
    if (found->isIssuerSelf() && !trustSettings.trustSystemCaRoots) {
        log.LogInfo("Ignoring the root cert found in the system certificates because TrustSystemCaRoots is false.");
        return nullptr;
    }
    if (log.verbose()) log.LogInfo("Found issuer in system certs.");
    return found;
}

/// Roots come first, so that a cross-signed copy from the peer does not lead past a root that is trusted.
CertList issuerCandidates(const CertList& path, const CertList& received, SystemCerts& finder, LogBase& log) {
    const Certificate& cert = *path.back();
    CertList candidates;
    const Ref<Certificate> root = trustedRootsFindBySubjectDN(cert.getIssuerDN_noTags());
    if (log.verbose()) {
        log.LogDataBool("issuerIsTrustedRoot", bool(root));
        log.LogInfo(root ? "Found issuer in TrustedRoots." : "Issuer not found in TrustedRoots.");
    }
    const Ref<Certificate> known = root ? root : findInRepository(cert, finder, log);
    if (known && known->isIssuerSelf()) candidates.push_back(known);
    for (const Ref<Certificate>& other : received) {
        if (candidates.size() < kMaxCandidates && cert.matchesIssuer(*other) && std::ranges::count(path, other) == 0)
            candidates.push_back(other);
    }
    if (known && !known->isIssuerSelf()) candidates.push_back(known);
    return candidates;
}

/// A root must be a trusted one, and any other issuer a CA.
bool isValidIssuer(const Certificate& issuer, const Certificate& cert, LogBase& log) {
    if (!verifyX509CertSignature(cert, &issuer, log) ||
        (issuer.isIssuerSelf() && !verifyX509CertSignature(issuer, nullptr, log, RootTrust::Strict)))
        return log.fail("Certificate signature verification failed...");
    if (issuer.isIssuerSelf() || issuer.isCertificateAuthority()) return true;
    log.LogData("issuerDN", issuer.getSubjectDN(log));
    return log.fail("The issuer is not a certificate authority.");
}

/// Only the last candidate gets to say why it does not fit.
Ref<Certificate> findIssuer(const CertList& path, const CertList& received, SystemCerts& finder, LogBase& log) {
    const Certificate& cert = *path.back();
    LogContextExitor context(log, "validatingCert");
    if (log.verbose()) {
        log.LogData("subjectDN", cert.getSubjectDN(log));
        log.LogInfo("This certificate is NOT the root in the chain of authority.");
    }
    const CertList candidates = issuerCandidates(path, received, finder, log);
    if (candidates.empty()) {
        log.LogData("issuerDN_notFound", cert.getIssuerDN(log));
        return log.fail("Unable to build certificate chain to root..");
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        const ScopedSilence silence(log, log.silent() || i + 1 < candidates.size());
        if (isValidIssuer(*candidates[i], cert, log)) return candidates[i];
    }
    return nullptr;
}

bool checkLoneCertificate(const Certificate& cert, LogBase& log) {
    if (trustSettings.rejectSelfSignedCerts)
        return log.fail("Rejecting self-signed TLS server certificate because TrustedRoots.RejectSelfSigned is true.");
    return verifyX509CertSignature(cert, nullptr, log, RootTrust::Strict) ||
           log.fail("Certificate signature verification failed...");
}

bool checkDates(const CertList& path, LogBase& log) {
    const bool checkRoot = log.hasUncommonOption("CheckTrustAnchorExpiration");
    for (const Ref<Certificate>& cert : path) {
        if ((cert->isIssuerSelf() && !checkRoot) || !cert->isExpired(log)) continue;
        log.LogData("expiredCert", cert->getSubjectDN(log));
        return false;
    }
    return true;
}

/// Gives the trusted root, or null.
Ref<Certificate> validateCerts(const CertList& received, SystemCerts& finder, LogBase& log) {
    if (log.verbose()) {
        log.LogDataLong("certListSize", received.size());
        logCertificates(received, log);
    }
    CertList path{received.front()};
    if (path.front()->isIssuerSelf() && !checkLoneCertificate(*path.front(), log)) return nullptr;
    while (!path.back()->isIssuerSelf()) {
        if (path.size() > kMaxIssuers)
            return log.fail("The chain of authentication is too long.  This is likely an infinite loop..");
        Ref<Certificate> issuer = findIssuer(path, received, finder, log);
        if (!issuer) return nullptr;
        path.push_back(std::move(issuer));
    }
    if (log.verbose()) log.LogInfo("This certificate is the root in the chain of authentication.");
    if (!checkDates(path, log)) return nullptr;
    if (std::ranges::count_if(received, [](const Ref<Certificate>& cert) { return cert->isIssuerSelf(); }) > 1)
        return log.fail("Found multiple self-signed certificates, rejecting..");
    if (log.verbose()) log.LogInfo("All certificate signatures verified.");
    return path.back();
}

}  // namespace

bool validateServerCerts(const CertList& received, SystemCerts& finder, LogBase& log) {
    LogContextExitor context(log, "validateServerCerts");
    return bool(validateCerts(received, finder, log));
}

bool validateClientCerts(const CertList& received, const std::vector<std::string>& acceptableCaNames,
                         SystemCerts& finder, LogBase& log) {
    LogContextExitor context(log, "validateCerts");
    if (received.empty())
        return log.fail("The server requires a valid client certificate, but the client provided none.");
    const Ref<Certificate> root = validateCerts(received, finder, log);
    if (!root) return false;
    if (log.verbose()) log.LogInfo("Checking this CA cert against the list of acceptable CA DNs..");
    const std::string rootName = root->getSubjectDN(log);
    log.LogData("ClientCert_Root_CA_DN", rootName);
    for (const std::string& name : acceptableCaNames) {
        log.LogData("AcceptableCA", name);
        if (name == rootName) return true;
    }
    return log.fail("Client's root CA DN does not match any acceptable CA DN.");
}

}  // namespace vantrel::tls
