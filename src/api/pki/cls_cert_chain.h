// CertChain: a certificate followed by its issuers.
#pragma once

#include "frame/cls_base.h"
#include "pki/x509/certificate.h"

namespace vantrel {

class ClsCert;
class ClsJsonObject;
class ClsTrustedRoots;

/// Chains are built and checked by the functions of pki/x509/cert_chain.h.
class ClsCertChain final : public ClsBase {
public:
    ClsCertChain() = default;
    explicit ClsCertChain(CertList chain) : certificates(std::move(chain)) {}

    /// What ::constructCertChain builds, as an object; null when that fails.
    static Ref<ClsCertChain> constructCertChain(const Ref<Certificate>& start, SystemCerts& finder, bool mustReachRoot,
                                                bool includeRoot, LogBase& log);

    CertList certificates;

    int get_NumCerts() const { return static_cast<int>(certificates.size()); }
    int get_NumExpiredCerts() const;
    bool get_ReachesRoot() const { return !certificates.empty() && certificates.back()->isIssuerSelf(); }

    Ref<ClsCert> GetCert(int index);
    bool IsRootTrusted(ClsTrustedRoots& trustedRoots);
    bool LoadX5C(ClsJsonObject& jwk);
    bool VerifyCertSignatures();
    bool X509PKIPathv1(std::string& out);
};

}  // namespace vantrel
