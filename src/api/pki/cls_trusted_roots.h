// TrustedRoots: collects root certificates, and makes them the ones that the whole process trusts.
#pragma once

#include "frame/cls_base.h"
#include "pki/x509/trusted_roots.h"

namespace vantrel {

class ClsCert;
class ClsJavaKeyStore;
class ProgressMonitor;

class ClsTrustedRoots final : public ClsBase {
public:
    const TrustedRootList& roots() const { return roots_; }

    int get_NumCerts() const { return static_cast<int>(roots_.roots().size()); }
    bool get_RejectSelfSignedCerts() const { return trustSettings.rejectSelfSignedCerts; }
    void put_RejectSelfSignedCerts(bool reject) { trustSettings.rejectSelfSignedCerts = reject; }
    bool get_TrustSystemCaRoots() const { return trustSettings.trustSystemCaRoots; }
    void put_TrustSystemCaRoots(bool trust) { trustSettings.trustSystemCaRoots = trust; }

    bool Activate();
    bool AddCert(ClsCert& cert);
    bool AddJavaKeyStore(ClsJavaKeyStore& keystore);
    bool Deactivate();
    Ref<ClsCert> GetCert(int index);
    bool LoadCaCertsPem(std::string_view path);

private:
    void addTrustedRoot(const VantrelX509& root, ProgressMonitor& progress, LogBase& log);
    bool addCert(const Ref<Certificate>& certificate, ProgressMonitor& progress, LogBase& log);
    bool loadCaCertsPem(std::string_view path, ProgressMonitor& progress, LogBase& log);

    TrustedRootList roots_;
};

}  // namespace vantrel
