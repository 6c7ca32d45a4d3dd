#include "api/pki/cls_cert.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_trusted_roots.h"
#include "api/runtime/task_members.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType trustedRootsType = type<ClsTrustedRoots>("TrustedRoots", "The root certificates that the process trusts.", {logMembers(), taskCallerMembers<ClsTrustedRoots>()}, {
    action<&ClsTrustedRoots::Activate>("Activate()", "Makes this list the trusted roots of the whole process, in place of any other."),
    action<&ClsTrustedRoots::AddCert>("AddCert(cert)", "Adds a root, unless the list has one of that subject."),
    action<&ClsTrustedRoots::AddJavaKeyStore>("AddJavaKeyStore(keystore)", "Adds the trusted certificates of a keystore; fails when it has none."),
    action<&ClsTrustedRoots::Deactivate>("Deactivate()", "Empties this list and the one of the process."),
    action<&ClsTrustedRoots::GetCert>("GetCert(index)", "The root at that position."),
    action<&ClsTrustedRoots::LoadCaCertsPem>("LoadCaCertsPem(path)", "Adds the certificates of a PEM file."),
    property<&ClsTrustedRoots::get_NumCerts>("NumCerts", "The number of roots in this list."),
    property<&ClsTrustedRoots::get_RejectSelfSignedCerts, &ClsTrustedRoots::put_RejectSelfSignedCerts>("RejectSelfSignedCerts", "For the whole process: TLS refuses a server whose chain is one self-signed certificate."),
    property<&ClsTrustedRoots::get_TrustSystemCaRoots, &ClsTrustedRoots::put_TrustSystemCaRoots>("TrustSystemCaRoots", "For the whole process: the system's CA bundle and the user's ROOT store are trusted too."),
});

}  // namespace vantrel
