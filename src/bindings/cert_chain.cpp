#include "api/json/cls_json_object.h"
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_trusted_roots.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType certChainType = type<ClsCertChain>("CertChain", "A certificate followed by its issuers.", {logMembers()}, {
    action<&ClsCertChain::GetCert>("GetCert(index)", "The certificate at that position; 0 is the subject."),
    query<&ClsCertChain::IsRootTrusted>("IsRootTrusted(trustedRoots)", "Tells whether the list holds the last certificate, by subject and public key. The links to it are for VerifyCertSignatures to check."),
    action<&ClsCertChain::LoadX5C>("LoadX5C(jwk)", "Appends the certificates of a JSON Web Key's x5c array."),
    query<&ClsCertChain::VerifyCertSignatures>("VerifyCertSignatures()", "Tells whether each certificate is signed by the next, up to a root. Any root passes unless a TrustedRoots is active."),
    action<&ClsCertChain::X509PKIPathv1>("X509PKIPathv1()", "The chain as a base64 X509PKIPathv1 token."),
    property<&ClsCertChain::get_NumCerts>("NumCerts", "The number of certificates."),
    property<&ClsCertChain::get_NumExpiredCerts>("NumExpiredCerts", "How many of them are expired or not yet valid."),
    property<&ClsCertChain::get_ReachesRoot>("ReachesRoot", "Whether the last certificate is self-issued."),
});

}  // namespace vantrel
