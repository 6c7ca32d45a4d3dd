#include "api/pki/cls_cert_chain.h"

#include <algorithm>

#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_trusted_roots.h"
#include "frame/method_frame.h"
#include "pki/store/system_stores.h"
#include "pki/x509/cert_chain.h"

namespace vantrel {

Ref<ClsCertChain> ClsCertChain::constructCertChain(const Ref<Certificate>& start, SystemCerts& finder,
                                                   bool mustReachRoot, bool includeRoot, LogBase& log) {
    std::optional<CertList> chain = vantrel::constructCertChain(start, finder, mustReachRoot, includeRoot, log);
    return chain ? makeRef<ClsCertChain>(std::move(*chain)) : nullptr;
}

int ClsCertChain::get_NumExpiredCerts() const {
    LogNull quiet;
    return static_cast<int>(
        std::ranges::count_if(certificates, [&](const auto& one) { return one->isExpired(quiet); }));
}

Ref<ClsCert> ClsCertChain::GetCert(int index) {
    MethodFrame call(*this, "GetCert");
    const bool exists = index >= 0 && index < get_NumCerts();
    return call.finish(exists ? ClsCert::createFromCert(certificates[static_cast<size_t>(index)], call.log())
                              : nullptr);
}

bool ClsCertChain::IsRootTrusted(ClsTrustedRoots& trustedRoots) {
    MethodFrame call(*this, "IsRootTrusted");
    if (certificates.empty()) return false;
    call.log().LogData("rootSubjectDN", certificates.back()->getSubjectDN_noTags());
    const bool trusted = trustedRoots.roots().holds(*certificates.back());
    call.log().LogDataLong("trusted", int{trusted});
    return trusted;
}

bool ClsCertChain::LoadX5C(ClsJsonObject& jwk) {
    MethodFrame call(*this, "LoadX5C");
    return call.finish(loadX5C(jwk, certificates, call.log()));
}

bool ClsCertChain::VerifyCertSignatures() {
    MethodFrame call(*this, "VerifyCertSignatures");
    return call.finish(verifyCertSignatures(certificates, false, SystemStores::rootStores(), call.log()));
}

bool ClsCertChain::X509PKIPathv1(std::string& out) {
    MethodFrame call(*this, "X509PKIPathv1");
    call.log().LogDataLong("numCerts", certificates.size());
    if (certificates.empty()) return call.fail("Certificate chain is empty.");
    out = getX509PKIPathv1(certificates);
    return call.finish(true);
}

}  // namespace vantrel
