/*
 * Collects the certificates that go into a SignedData, as one run of encoded elements, together
 * with a list of those already in it. Existing certificates are taken over first, then signers
 * come in alone or with their chains, and each addition is checked against the list so that the
 * same certificate is not embedded twice. A chain that cannot be built makes the call fail.
 */
#include "pki/pkcs/embedded_certificates.h"

#include <algorithm>

#include "pki/x509/cert_chain.h"

namespace vantrel {

bool EmbeddedCertificates::addSigners(const CertList& signers) {
    bool includeCertChain = how_.includeCertChain;
    for (const Ref<Certificate>& signer : signers) {
        if (holds(*signer)) continue;
        if (signer->isIssuerSelf()) {
            log_.LogInfo("This is a self-signed certificate...");
            includeCertChain = false;
        } else if (includeCertChain) {
            if (!addChain(signer, "Failed to build certificate chain")) return false;
            // The append below is skipped because the chain is relied on to bring in the signer
            // itself.
            continue;
        } else {
            log_.LogInfo("Not embedding certificate chain..");
        }
        log_.LogData("AddingCertWithSerialNumber", signer->getSerialNumber());
        append(signer, "addingCert");
    }
    // These come after the signers, so one that a chain has already brought in is not repeated.
    for (const Ref<Certificate>& responder : how_.cades.extraCerts) {
        if (holds(*responder)) continue;
        log_.LogData("addingOcspCertWithSerialNumber", responder->getSerialNumber());
        append(responder, "addingOcspCert");
    }
    log_.LogDataLong("numCertsAdded", added_.size());
    return true;
}

// The bytes are copied as a block before any parsing. An element that cannot be read as a
// certificate thus stays in the message, but is not in the list that holds() searches.
void EmbeddedCertificates::keepExisting(ByteView elements) {
    elements_.append(elements);
    std::vector<ByteView> existing;
    for (DerReader in(elements); in.hasMore();) existing.push_back(in.element().raw);
    log_.LogDataLong("numExistingCerts", existing.size());
    for (const ByteView der : existing) {
        const Ref<Certificate> certificate = Certificate::certCreateFromDer(der, log_);
        if (!certificate) continue;
        log_.LogData("DN", certificate->getSubjectDN(log_));
        added_.push_back(certificate);
    }
}

// Without chains the certificate is appended alone, unless the message has it already; with
// chains, addChain() does both the adding and the duplicate check.
bool EmbeddedCertificates::addCoSigner(const Ref<Certificate>& signer) {
    if (!how_.includeCertChain && !holds(*signer)) append(signer, "addedCert");
    if (signer->isIssuerSelf()) log_.LogInfo("The co-signing cert is a self-signed certificate...");
    return !how_.includeCertChain || addChain(signer, "Unable to build full co-signer certificate chain");
}

// Not by subject, which a renewed certificate shares with the old one, and an RSA certificate with its EC twin.
bool EmbeddedCertificates::holds(const Certificate& certificate) const {
    return std::ranges::any_of(added_, [&](const auto& added) { return equalBytes(added->der(), certificate.der()); });
}

// Extends the encoded bytes and the list together; adding to one alone would let duplicates in or
// lose a certificate from the message.
void EmbeddedCertificates::append(const Ref<Certificate>& certificate, std::string_view logTag) {
    log_.LogData(logTag, certificate->getSubjectDN(log_));
    elements_.append(certificate->der());
    added_.push_back(certificate);
}

bool EmbeddedCertificates::addChain(const Ref<Certificate>& signer, std::string_view error) {
    CertList chain;
    const ChainEnd end = buildCertChain(signer, how_.sysCerts, {.includeRoot = how_.includeRootCert}, chain, log_);
    // Only an outright failure stops here; any other way for the chain to end is accepted, and
    // what was found is embedded.
    if (end == ChainEnd::Failed) return log_.fail(error);
    log_.LogDataLong("numCertsInChain", chain.size());
    // Runs from the last certificate of the chain to the first: a chain of three is added in the
    // order 2, 1, 0. Links shared with an earlier signer's chain are skipped one by one, and the
    // rest still go in.
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        const Certificate& certificate = **link;
        log_.LogData("AddingCertWithSerialNum", certificate.getSerialNumber());
        if (holds(certificate)) {
            log_.LogInfo("Skipping this cert because it was already added...");
            log_.LogData("distinguishedName", certificate.getSubjectDN(log_));
        } else {
            append(*link, "addingCert");
        }
    }
    return true;
}

}  // namespace vantrel
