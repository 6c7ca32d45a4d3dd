#include "api/pki/cls_trusted_roots.h"

#include "api/pki/cls_cert.h"
#include "api/pki/cls_java_key_store.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "frame/method_frame.h"

namespace vantrel {

void ClsTrustedRoots::addTrustedRoot(const VantrelX509& root, ProgressMonitor& progress, LogBase& log) {
    if (!roots_.add(root)) return;
    LogContextExitor context(log, "addTrustedRoot");
    const std::string subject = root.getSubjectDN_noTags();
    log.LogData("SubjectDN", subject);
    progress.progressInfo("SubjectDN", subject);
}

bool ClsTrustedRoots::addCert(const Ref<Certificate>& certificate, ProgressMonitor& progress, LogBase& log) {
    LogContextExitor context(log, "addCert");
    if (!certificate) return log.fail("No certificate");
    const std::string subject = certificate->getSubjectDN_noTags();
    log.LogData("subjectDN", subject);
    if (subject.empty()) return log.fail("Failed to get certificate DN");
    addTrustedRoot(*certificate, progress, log);
    return true;
}

bool ClsTrustedRoots::loadCaCertsPem(std::string_view path, ProgressMonitor& progress, LogBase& log) {
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    LogContextExitor context(log, "loadCaCertsPem");
    std::string content;
    if (!loadFromFile(content, path, log)) return false;

    for (std::string_view rest = content; rest.find(kBegin) != rest.npos;) {
        rest.remove_prefix(rest.find(kBegin) + kBegin.size());
        const size_t end = rest.find(kEnd);
        if (end == rest.npos) {
            log.LogError("Found beginning of certificate without a matching end marker.");
            break;
        }
        Certificate root;
        if (!root.loadX509Der(decodeBase64(rest.substr(0, end)), log))
            return log.fail("Failed to load certificate DER");
        addTrustedRoot(root, progress, log);
        rest.remove_prefix(end);
    }
    return true;
}

bool ClsTrustedRoots::Activate() {
    MethodFrame call(*this, "Activate");
    call.log().LogDataLong("numTrustedRoots", get_NumCerts());
    trustedRootsActivate(roots_);
    return call.finish(true);
}

bool ClsTrustedRoots::Deactivate() {
    MethodFrame call(*this, "Deactivate");
    roots_ = {};
    trustedRootsDeactivate();
    return call.finish(true);
}

bool ClsTrustedRoots::AddCert(ClsCert& cert) {
    MethodFrame call(*this, "AddCert");
    return call.finish(addCert(cert.certificate(), call.progress(), call.log()));
}

bool ClsTrustedRoots::AddJavaKeyStore(ClsJavaKeyStore& keystore) {
    MethodFrame call(*this, "AddJavaKeyStore");
    call.log().LogDataLong("numJksTrustedCerts", keystore.get_NumTrustedCerts());
    bool added = false;
    for (const JksTrustedCert& entry : keystore.store.trustedCerts) {
        if (!entry.certificate) continue;
        added = addCert(entry.certificate, call.progress(), call.log());
        if (!added) break;
    }
    return call.finish(added);
}

bool ClsTrustedRoots::LoadCaCertsPem(std::string_view path) {
    MethodFrame call(*this, "LoadCaCertsPem");
    return call.finish(loadCaCertsPem(path, call.progress(), call.log()));
}

Ref<ClsCert> ClsTrustedRoots::GetCert(int index) {
    MethodFrame call(*this, "GetCert");
    if (index < 0 || index >= get_NumCerts()) return nullptr;
    const Certificate& root = *roots_.roots()[static_cast<size_t>(index)];
    return ClsCert::createFromCert(Certificate::createFromX509(root), call.log());
}

}  // namespace vantrel
