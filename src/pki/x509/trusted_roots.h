// The root certificates that the user has chosen to trust.
#pragma once

#include <atomic>
#include <unordered_map>

#include "pki/x509/certificate.h"

namespace vantrel {

/// Roots by their tag-free subject. It keeps copies without keys; take another (createFromX509) before handing one out.
class TrustedRootList {
public:
    /// The first root of a subject stays; false tells that this one was dropped.
    bool add(const VantrelX509& root);
    const CertList& roots() const { return roots_; }
    Ref<Certificate> findBySubjectDN(const std::string& tagFreeDN) const;
    /// Whether a root has this subject and this public key. A name alone proves nothing: anyone can copy it.
    bool holds(const VantrelX509& root) const;

private:
    CertList roots_;
    std::unordered_map<std::string, Ref<Certificate>> bySubject_;
};

/// Replaces the list that holds for the whole process. An empty one trusts nothing.
void trustedRootsActivate(TrustedRootList roots);
void trustedRootsDeactivate();
/// Null while no list is active.
std::shared_ptr<const TrustedRootList> activeTrustedRoots();
/// A copy of the active root of that subject, or null.
Ref<Certificate> trustedRootsFindBySubjectDN(const std::string& tagFreeDN);

/// The process-wide switches of the TrustedRoots type.
struct TrustSettings {
    /// The roots of the operating system are trusted besides the active list.
    std::atomic<bool> trustSystemCaRoots = true;
    /// TLS refuses a peer whose chain is one self-signed certificate.
    std::atomic<bool> rejectSelfSignedCerts = false;
};

inline constinit TrustSettings trustSettings;

}  // namespace vantrel
