#include "pki/x509/trusted_roots.h"

#include <algorithm>

namespace vantrel {
namespace {

struct ActiveList {
    std::mutex lock;
    std::shared_ptr<const TrustedRootList> roots;
};

// Never destroyed: detached threads may still verify certificates while the process ends.
ActiveList& activeList() {
    static ActiveList* const list = std::make_unique<ActiveList>().release();
    return *list;
}

void setActiveRoots(std::shared_ptr<const TrustedRootList> roots) {
    const std::lock_guard lock(activeList().lock);
    activeList().roots = std::move(roots);
}

}  // namespace

bool TrustedRootList::add(const VantrelX509& root) {
    CertList& namesakes = bySubject_[root.getSubjectDN_noTags()];
    const auto isThis = [&](const Ref<Certificate>& known) { return equalBytes(known->der(), root.der()); };
    if (std::ranges::any_of(namesakes, isThis)) return false;
    namesakes.push_back(Certificate::createFromX509(root));
    roots_.push_back(namesakes.back());
    return true;
}

const CertList& TrustedRootList::findBySubjectDN(const std::string& tagFreeDN) const {
    static const CertList none;
    const auto entry = bySubject_.find(tagFreeDN);
    return entry == bySubject_.end() ? none : entry->second;
}

CertList TrustedRootList::issuersOf(const VantrelX509& certificate) const {
    CertList candidates = findBySubjectDN(certificate.getIssuerDN_noTags());
    const ByteView keyId = certificate.authorityKeyIdBytes();
    std::ranges::stable_partition(candidates, [&](const Ref<Certificate>& root) {
        return !keyId.empty() && equalBytes(root->subjectKeyIdBytes(), keyId);
    });
    return candidates;
}

bool TrustedRootList::holds(const VantrelX509& certificate) const {
    return std::ranges::any_of(findBySubjectDN(certificate.getSubjectDN_noTags()),
                               [&](const Ref<Certificate>& root) { return root->hasSameKeyAs(certificate); });
}

void trustedRootsActivate(TrustedRootList roots) {
    setActiveRoots(std::make_shared<const TrustedRootList>(std::move(roots)));
}

void trustedRootsDeactivate() {
    setActiveRoots(nullptr);
}

std::shared_ptr<const TrustedRootList> activeTrustedRoots() {
    const std::lock_guard lock(activeList().lock);
    return activeList().roots;
}

CertList trustedRootsFindIssuers(const VantrelX509& certificate) {
    const auto roots = activeTrustedRoots();
    CertList copies;
    if (!roots) return copies;
    for (const Ref<Certificate>& root : roots->issuersOf(certificate))
        copies.push_back(Certificate::createFromX509(*root));
    return copies;
}

bool isTrustAnchor(const VantrelX509& certificate) {
    const auto roots = activeTrustedRoots();
    return roots && roots->holds(certificate);
}

}  // namespace vantrel
