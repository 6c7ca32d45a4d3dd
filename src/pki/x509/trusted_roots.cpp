#include "pki/x509/trusted_roots.h"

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
    const auto [entry, isNew] = bySubject_.try_emplace(root.getSubjectDN_noTags(), Certificate::createFromX509(root));
    if (isNew) roots_.push_back(entry->second);
    return isNew;
}

Ref<Certificate> TrustedRootList::findBySubjectDN(const std::string& tagFreeDN) const {
    const auto entry = bySubject_.find(tagFreeDN);
    return entry == bySubject_.end() ? nullptr : entry->second;
}

bool TrustedRootList::holds(const VantrelX509& root) const {
    const Ref<Certificate> entry = findBySubjectDN(root.getSubjectDN_noTags());
    return entry && entry->hasSameKeyAs(root);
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

Ref<Certificate> trustedRootsFindBySubjectDN(const std::string& tagFreeDN) {
    const auto roots = activeTrustedRoots();
    const Ref<Certificate> root = roots ? roots->findBySubjectDN(tagFreeDN) : nullptr;
    return root ? Certificate::createFromX509(*root) : nullptr;
}

}  // namespace vantrel
