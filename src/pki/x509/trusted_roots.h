// The root certificates that the user has chosen to trust.
#pragma once

#include <atomic>
#include <unordered_map>

#include "pki/x509/certificate.h"

namespace vantrel {

/// Roots by their tag-free subject. It keeps copies without keys; take another (createFromX509) before handing one out.
/// Any certificate may be one, self-signed or not: a path ends where it reaches one (RFC 5280, 6.1).
class TrustedRootList {
public:
    /// Several roots may have one subject; false tells that this very certificate was here already.
    bool add(const VantrelX509& root);
    const CertList& roots() const { return roots_; }
    /// Every root of that subject, in the order of their addition.
    const CertList& findBySubjectDN(const std::string& tagFreeDN) const;
    /// The roots that may have issued the certificate: those of its issuer's name, the one whose subject key
    /// identifier is the certificate's authority key identifier first.
    CertList issuersOf(const VantrelX509& certificate) const;
    /// Whether a root is this certificate, or has its subject and public key. A name alone proves nothing: anyone
    /// can copy it.
    bool holds(const VantrelX509& certificate) const;

private:
    CertList roots_;
    std::unordered_map<std::string, CertList> bySubject_;
};

/// Replaces the list that holds for the whole process. An empty one trusts nothing.
void trustedRootsActivate(TrustedRootList roots);
void trustedRootsDeactivate();
/// Null while no list is active.
std::shared_ptr<const TrustedRootList> activeTrustedRoots();
/// Copies of the active roots that may have issued the certificate (TrustedRootList::issuersOf).
CertList trustedRootsFindIssuers(const VantrelX509& certificate);
/// Whether the active list holds the certificate (TrustedRootList::holds).
bool isTrustAnchor(const VantrelX509& certificate);

/// The process-wide switches of the TrustedRoots type.
struct TrustSettings {
    /// The roots of the operating system are trusted besides the active list.
    std::atomic<bool> trustSystemCaRoots = true;
    /// TLS refuses a peer whose chain is one self-signed certificate.
    std::atomic<bool> rejectSelfSignedCerts = false;
};

inline constinit TrustSettings trustSettings;

}  // namespace vantrel
