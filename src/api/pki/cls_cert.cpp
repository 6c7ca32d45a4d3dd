#include "api/pki/cls_cert.h"

#include "api/pki/cls_cert_chain.h"
#include "api/text/cls_bin_data.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "pki/store/system_stores.h"
#include "pki/x509/cert_chain.h"
#include "pki/x509/cert_verification.h"
#include "pki/x509/path_constraints.h"
#include "pki/x509/trusted_roots.h"

namespace vantrel {
namespace {

// A root vouches only for the certificates whose every link up to it was signed, not merely named.
bool linksAreSigned(const std::optional<CertList>& chain, LogBase& log) {
    if (!chain) return false;
    for (size_t i = 0; i + 1 < chain->size(); ++i) {
        if (isSignedByKeyOf(*(*chain)[i], *(*chain)[i + 1])) continue;
        log.LogData("unsignedCert", (*chain)[i]->getSubjectDN(log));
        return log.fail("The certificate is not signed by the key of the issuer that it names.");
    }
    return true;
}

}  // namespace

Ref<ClsCert> ClsCert::createFromCert(const Ref<Certificate>& certificate, LogBase& log, SystemCerts* finder) {
    if (!certificate) return nullptr;
    auto object = makeRef<ClsCert>();
    if (finder) object->setSystemCerts(*finder);
    object->injectCert(certificate, log);
    return object;
}

bool ClsCert::injectCert(Ref<Certificate> certificate, LogBase& log) {
    verification_.reset();
    certificate_ = std::move(certificate);
    if (certificate_) systemCerts().addCertificate(certificate_, log);
    return static_cast<bool>(certificate_);
}

Ref<ClsCert> ClsCert::cloneClsCert() const {
    auto clone = makeRef<ClsCert>();
    clone->AvoidWindowsPkAccess = AvoidWindowsPkAccess;
    clone->cardSettings_ = cardSettings_;
    clone->smartcard_ = smartcard_;
    clone->certificate_ = certificate_;
    clone->setSystemCerts(systemCerts());
    return clone;
}

Certificate* ClsCert::loaded() const {
    if (!certificate_) return log().fail("No certificate");
    return certificate_.get();
}

bool ClsCert::toText(std::string& out) {
    if (certificate_) out = certificate_->getBase64Lines();
    return static_cast<bool>(certificate_);
}

void ClsCert::beginLoad() {
    injectCert(nullptr, log());
    smartcard_.reset();
    resetSystemCerts();
}

bool ClsCert::finishLoad(Ref<Certificate> certificate, LogBase& log) {
    if (!injectCert(std::move(certificate), log)) return false;
    applyCardSettings();
    return true;
}

bool ClsCert::loadFromBinary(ByteView data, LogBase& log) {
    LogContextExitor context(log, "loadFromBinary");
    beginLoad();
    return finishLoad(Certificate::createFromBinary(data, &systemCerts(), log), log);
}

bool ClsCert::LoadFromFile(Text path) {
    MethodFrame call(*this, "LoadFromFile");
    log().LogData("path", path);
    beginLoad();
    return call.finish(finishLoad(Certificate::createFromFile(path, &systemCerts(), log()), log()));
}

bool ClsCert::LoadFromBinary(ByteView data) {
    MethodFrame call(*this, "LoadFromBinary");
    return call.finish(loadFromBinary(data, log()));
}

bool ClsCert::LoadFromBd(ClsBinData& data) {
    MethodFrame call(*this, "LoadFromBd");
    return call.finish(loadFromBinary(data.data, log()));
}

bool ClsCert::LoadFromBase64(Text text) {
    if (containsSubstring(text, "BEGIN CERTIFICATE")) return LoadPem(text);
    MethodFrame call(*this, "LoadFromBase64");
    beginLoad();
    return call.finish(finishLoad(Certificate::createFromEncodedText(text, &systemCerts(), log()), log()));
}

bool ClsCert::LoadPem(Text pem) {
    MethodFrame call(*this, "LoadPem");
    beginLoad();
    return call.finish(finishLoad(Certificate::createFromPemCertificate(pem, &systemCerts(), log()), log()));
}

bool ClsCert::SetFromEncoded(Text text) {
    MethodFrame call(*this, "SetFromEncoded");
    return call.finish(injectCert(Certificate::createFromEncodedText(text, &systemCerts(), log()), log()));
}

Ref<ClsCert> ClsCert::issuerFrom(SystemCerts& finder, LogBase& log) {
    LogContextExitor context(log, "findIssuer");
    if (!certificate_) return log.fail("No certificate");
    if (certificate_->isIssuerSelf()) return Ref(this);
    Ref<ClsCert> issuer = createFromCert(finder.sysCertsFindIssuer(*certificate_, log), log, &finder);
    if (issuer) issuer->AvoidWindowsPkAccess = AvoidWindowsPkAccess;
    return issuer;
}

Ref<ClsCert> ClsCert::findIssuer2(SystemCerts& finder, LogBase& log) {
    Ref<ClsCert> issuer = issuerFrom(finder, log);
    return issuer || &finder == &systemCerts() ? issuer : issuerFrom(systemCerts(), log);
}

Ref<ClsCert> ClsCert::FindIssuer() {
    MethodFrame call(*this, "FindIssuer");
    return call.finish(issuerFrom(systemCerts(), log()));
}

Ref<ClsCertChain> ClsCert::getCertChain(bool mustReachRoot, LogBase& log) {
    if (!certificate_) return log.fail("No certificate");
    return ClsCertChain::constructCertChain(certificate_, systemCerts(), mustReachRoot, true, log);
}

std::optional<CertList> ClsCert::certificateOrChain(bool includeChain, LogBase& log) {
    if (!certificate_) return log.fail("No certificate");
    return includeChain ? constructCertChain(certificate_, systemCerts(), false, true, log) : CertList{certificate_};
}

Ref<ClsCertChain> ClsCert::GetCertChain() {
    MethodFrame call(*this, "GetCertChain");
    return call.finish(getCertChain(false, log()));
}

bool ClsCert::verifyChain(LogBase& log) {
    if (!verification_) {
        std::optional<CertList> chain = constructCertChain(certificate_, systemCerts(), true, true, log);
        if (!chain) return false;
        verification_ = Verification{std::move(*chain)};
    } else if (!containsSubstring(log.uncommonOptions(), "NoCachedVerify")) {
        log.LogInfo("Cert chain previously built and signatures previously verified.  Using the cached result.");
        return verification_->verified;
    }
    // A chain holds only where its authorities allow what lies below them.
    verification_->verified = verifyCertSignatures(verification_->chain, false, systemCerts().rootStores(), log) &&
                              checkPathConstraints(trustedPathOf(verification_->chain), {}, log);
    return verification_->verified;
}

bool ClsCert::VerifySignature() {
    MethodFrame call(*this, "VerifySignature");
    if (!loaded()) return false;
    const bool verified = verifyChain(log());
    log().LogDataLong("signaturesVerified", int{verified});
    return verified;
}

bool ClsCert::reachesSystemRoot() {
    if (!trustSettings.trustSystemCaRoots) return false;
    LogNull quiet(log());
    const auto chain = constructCertChain(certificate_, systemCerts(), false, true, quiet);
    const bool trusted =
        linksAreSigned(chain, quiet) && SystemStores::isFoundInAnyTrustedCaRootsStore(*chain->back(), log());
    log().LogDataLong("bTrustedRoot1", int{trusted});
    return trusted;
}

bool ClsCert::get_TrustedRoot() {
    MethodFrame call(*this, "TrustedRoot");
    bool trusted = loaded() && reachesSystemRoot();
    if (certificate_ && !trusted) {
        if (const auto chain = constructCertChain(certificate_, systemCerts(), true, true, log())) {
            trusted = linksAreSigned(chain, log()) && isRootTrusted(*chain, log());
            log().LogDataLong("bTrustedRoot2", int{trusted});
        } else {
            log().LogError("Unable to construct certificate chain.");
        }
    }
    log().LogDataLong("isTrustedRoot", int{trusted});
    return trusted;
}

int ClsCert::CheckRevoked() {
    // The operating system keeps no revocation status that could be asked.
    constexpr int kUnknown = -1;
    MethodFrame call(*this, "CheckRevoked");
    if (loaded()) log().LogDataLong("revokedResult", kUnknown);
    return kUnknown;
}

}  // namespace vantrel
