#include "pki/pkcs/pem_export.h"

#include <algorithm>

#include "core/log_base.h"
#include "crypto/keys/pem_armour.h"

namespace vantrel {
namespace {

// The name is the issuer's to choose, and must not start a line of its own.
void appendNameLine(std::string_view title, std::string_view name, std::string& out) {
    if (name.empty()) return;
    std::string line = dnToSlashForm(name);
    std::ranges::replace(line, '\r', ' ');
    std::ranges::replace(line, '\n', ' ');
    out.append(title).append(line).append("\r\n");
}

void appendCertificate(const Certificate& certificate, bool extendedAttrs, std::string& out, LogBase& log) {
    LogContextExitor context(log, "certificate");
    const std::string subject = certificate.getSubjectDN(log);
    const std::string issuer = certificate.getIssuerDN(log);
    log.LogData("subjectDN", subject);
    log.LogData("issuerDN", issuer);
    if (extendedAttrs) {
        certificate.bagAttributes().exportPemBagAttributes(out, log);
        appendNameLine("subject=/", subject, out);
        if (!certificate.isIssuerSelf()) appendNameLine("issuer=/", issuer, out);
    }
    certificate.appendPem(out);
}

}  // namespace

void logPemExport(const PemExport& how, std::string_view encryptAlg, LogBase& log) {
    log.LogDataLong("bExtendedAttrs", int{how.extendedAttrs});
    log.LogDataLong("bNoKeys", int{how.noKeys});
    log.LogDataLong("bNoCerts", int{how.noCerts});
    log.LogDataLong("bNoCaCerts", int{how.noCaCerts});
    log.LogData("encryptAlg", encryptAlg);
}

bool appendPrivateKeysPem(std::span<const _vnPublicKey> keys, const PemExport& how, std::string& out, LogBase& log) {
    return std::ranges::all_of(keys, [&](const _vnPublicKey& key) {
        if (how.extendedAttrs) {
            key.bagAttributes.exportPemBagAttributes(out, log);
            key.appendKeyAttributes(out);
        }
        return how.cipher ? key.toPrivateKeyEncryptedPem(how.keyForm, how.password, *how.cipher, out, log)
                          : key.toPrivateKeyPem(how.keyForm, out, log);
    });
}

void appendCertificatesPem(std::span<const Ref<Certificate>> certificates, const PemExport& how, std::string& out,
                           LogBase& log) {
    log.LogDataLong("numCerts", certificates.size());
    if (how.noCaCerts && certificates.size() > 1) {
        log.LogInfo("Only exporting the client cert...");
        certificates = certificates.first(1);
    }
    for (const Ref<Certificate>& certificate : certificates) {
        if (certificate) appendCertificate(*certificate, how.extendedAttrs, out, log);
    }
}

}  // namespace vantrel
