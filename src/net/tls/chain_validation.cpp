#include "net/tls/chain_validation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/log_base.h"
#include "net/tls/certificate_messages.h"
#include "pki/store/system_stores.h"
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

/// Trusted roots come first, so that a cross-signed copy from the peer does not lead past a root that is trusted.
CertList issuerCandidates(const CertList& path, const CertList& received, SystemCerts& finder, LogBase& log) {
    const Certificate& cert = *path.back();
    CertList candidates = trustedRootsFindIssuers(cert);
    if (log.verbose()) {
        log.LogDataBool("issuerIsTrustedRoot", !candidates.empty());
        log.LogInfo(candidates.empty() ? "Issuer not found in TrustedRoots." : "Found issuer in TrustedRoots.");
    }
    const Ref<Certificate> known = candidates.empty() ? findInRepository(cert, finder, log) : nullptr;
    if (known && known->isIssuerSelf()) candidates.push_back(known);
    for (const Ref<Certificate>& other : received) {
        if (candidates.size() < kMaxCandidates && cert.matchesIssuer(*other) && std::ranges::count(path, other) == 0)
            candidates.push_back(other);
    }
    if (known && !known->isIssuerSelf()) candidates.push_back(known);
    return candidates;
}

/// A self-issued certificate that reaches this far is no root, so its signature alone links it to its issuer.
bool isSignedBy(const Certificate& cert, const Certificate& issuer, LogBase& log) {
    return cert.isIssuerSelf() ? isSignedByKeyOf(cert, issuer)
                               : verifyX509CertSignature(cert, &issuer, SystemStores::rootStores(), log);
}

/// A self-signed root must be a trusted one, and any other issuer a CA. A trust anchor that is not self-signed is
/// trusted as it is.
bool isValidIssuer(const Certificate& issuer, bool isRoot, const Certificate& cert, LogBase& log) {
    const bool rootIsTrusted =
        !isRoot || isTrustAnchor(issuer) ||
        verifyX509CertSignature(issuer, nullptr, SystemStores::rootStores(), log, RootTrust::Strict);
    if (!isSignedBy(cert, issuer, log) || !rootIsTrusted)
        return log.fail("Certificate signature verification failed...");
    if (isRoot || issuer.isCertificateAuthority()) return true;
    log.LogData("issuerDN", issuer.getSubjectDN(log));
    return log.fail("The issuer is not a certificate authority.");
}

bool checkLoneCertificate(const Certificate& cert, LogBase& log) {
    if (trustSettings.rejectSelfSignedCerts)
        return log.fail("Rejecting self-signed TLS server certificate because TrustedRoots.RejectSelfSigned is true.");
    return verifyX509CertSignature(cert, nullptr, SystemStores::rootStores(), log, RootTrust::Strict) ||
           log.fail("Certificate signature verification failed...");
}

bool isOutOfDate(const Certificate& cert, bool isRoot, LogBase& log) {
    const bool checkRoot = log.hasUncommonOption("CheckTrustAnchorExpiration");
    if ((isRoot && !checkRoot) || !cert.isExpired(log)) return false;
    log.LogData("expiredCert", cert.getSubjectDN(log));
    return true;
}

/// A depth-first search for a path: when an issuer fails, at once or further up, the next one of that name is tried.
class PathSearch {
public:
    PathSearch(const CertList& received, SystemCerts& finder, const PathUse& use, LogBase& log)
        : received_(received), finder_(finder), use_(use), log_(log) {}

    /// Gives the trusted root, or null.
    Ref<Certificate> run() {
        path_ = {received_.front()};
        if (isSelfSigned(path_.front()) && !checkLoneCertificate(*path_.front(), log_)) return nullptr;
        if (!extend()) return nullptr;
        fault_ = ChainFault::None;
        return path_.back();
    }

    ChainFault fault() const { return fault_; }
    /// From the end certificate to the root, once `run` has found one.
    const CertList& path() const { return path_; }

private:
    /// Bounds the signatures that a peer can make us check.
    static constexpr size_t kMostSignatureChecks = 64;

    bool extend() {
        const Certificate& cert = *path_.back();
        if (endsPath(path_.back())) return acceptsPath();
        if (path_.size() > kMaxIssuers) {
            fault_ = ChainFault::Refused;
            return log_.fail("The chain of authentication is too long.  This is likely an infinite loop..");
        }
        LogContextExitor context(log_, "validatingCert");
        if (log_.verbose()) {
            log_.LogData("subjectDN", cert.getSubjectDN(log_));
            log_.LogInfo("This certificate is NOT the root in the chain of authority.");
        }
        const CertList candidates = issuerCandidates(path_, received_, finder_, log_);
        if (candidates.empty()) {
            log_.LogData("issuerDN_notFound", cert.getIssuerDN(log_));
            return log_.fail("Unable to build certificate chain to root..");
        }
        // Only the last candidate gets to say why it does not fit.
        for (size_t i = 0; i < candidates.size(); ++i) {
            const ScopedSilence silence(log_, log_.silent() || i + 1 < candidates.size());
            if (signatureChecks_++ == kMostSignatureChecks) {
                fault_ = ChainFault::Refused;
                return log_.fail("Gave up looking for a path after checking too many signatures.");
            }
            if (!isValidIssuer(*candidates[i], endsPath(candidates[i]), cert, log_)) continue;
            path_.push_back(candidates[i]);
            if (extend()) return true;
            path_.pop_back();
        }
        return false;
    }

    /// A self-issued certificate that its own key signed is a root. One that another key of its authority signed, as
    /// when the authority rolls its key over, stands in a path like any other authority.
    bool isSelfSigned(const Ref<Certificate>& cert) {
        if (!cert->isIssuerSelf()) return false;
        const auto known = std::ranges::find(selfSigned_, cert, &std::pair<Ref<Certificate>, bool>::first);
        if (known != selfSigned_.end()) return known->second;
        return selfSigned_.emplace_back(cert, isSignedByKeyOf(*cert, *cert)).second;
    }

    /// A path ends at a trust anchor, self-signed or not (RFC 5280, 6.1), and at a self-signed root, which must then
    /// be a trusted one.
    bool endsPath(const Ref<Certificate>& cert) { return isTrustAnchor(*cert) || isSelfSigned(cert); }

    /// A path up to a trusted root: its dates and constraints decide.
    bool acceptsPath() {
        if (log_.verbose()) log_.LogInfo("This certificate is the root in the chain of authentication.");
        const auto outOfDate = [this](const Ref<Certificate>& cert) {
            return isOutOfDate(*cert, cert == path_.back(), log_);
        };
        if (std::ranges::any_of(path_, outOfDate)) {
            if (fault_ != ChainFault::Refused) fault_ = ChainFault::Expired;
            return false;
        }
        if (!checkPathConstraints(path_, use_, log_)) {
            fault_ = ChainFault::Refused;
            return false;
        }
        return true;
    }

    const CertList& received_;
    SystemCerts& finder_;
    const PathUse& use_;
    LogBase& log_;
    CertList path_;
    size_t signatureChecks_ = 0;
    ChainFault fault_ = ChainFault::UnknownIssuer;
    /// The certificates whose own-key check has been made, with its result.
    std::vector<std::pair<Ref<Certificate>, bool>> selfSigned_;
};

/// Gives the trusted root, or null.
Ref<Certificate> validateCerts(const CertList& received, SystemCerts& finder, const PathUse& use, LogBase& log,
                               ChainFault* fault) {
    if (log.verbose()) {
        log.LogDataLong("certListSize", received.size());
        logCertificates(received, log);
    }
    PathSearch search(received, finder, use, log);
    Ref<Certificate> root = search.run();
    if (fault) *fault = search.fault();
    if (!root) return nullptr;
    // The self-issued links of a key rollover in the path are no roots.
    const CertList& path = search.path();
    const auto isRoot = [&](const Ref<Certificate>& cert) {
        return cert->isIssuerSelf() && (cert == path.back() || std::ranges::count(path, cert) == 0);
    };
    if (std::ranges::count_if(received, isRoot) > 1) {
        if (fault) *fault = ChainFault::Refused;
        return log.fail("Found multiple self-signed certificates, rejecting..");
    }
    if (log.verbose()) log.LogInfo("All certificate signatures verified.");
    return root;
}

}  // namespace

bool validateServerCerts(const CertList& received, SystemCerts& finder, const PathUse& use, LogBase& log,
                         ChainFault* fault) {
    LogContextExitor context(log, "validateServerCerts");
    return bool(validateCerts(received, finder, use, log, fault));
}

bool validateClientCerts(const CertList& received, const std::vector<std::string>& acceptableCaNames,
                         SystemCerts& finder, LogBase& log) {
    LogContextExitor context(log, "validateCerts");
    if (received.empty())
        return log.fail("The server requires a valid client certificate, but the client provided none.");
    // The client's key signs its CertificateVerify.
    const PathUse use{.purpose = KeyPurpose::ClientAuth, .keyUsage = kUsageDigitalSignature};
    const Ref<Certificate> root = validateCerts(received, finder, use, log, nullptr);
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
