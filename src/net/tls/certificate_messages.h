// The handshake messages that carry, request and prove certificates.
#pragma once

#include <string>
#include <vector>

#include "net/tls/signatures.h"
#include "pki/x509/certificate.h"

namespace vantrel::tls {

/// Leaves out certificates after the first that are not valid now, so that a current issuer is looked for elsewhere.
std::optional<CertList> processTlsCertificates(ByteView body, Version version, LogBase& log);
/// The form up to TLS 1.2.
DataBuffer buildCertificatesMessage(std::span<const Ref<Certificate>> chain, LogBase& log);
void logCertificates(const CertList& certs, LogBase& log);
/// Null when there is no certificate or its key cannot be used.
const _vnPublicKey* publicKeyOfFirst(const CertList& certs, LogBase& log);

/// A stapled OCSP response is neither examined nor kept.
[[nodiscard]] bool processCertificateStatus(ByteView body, LogBase& log);
/// A ticket is only checked for its length.
[[nodiscard]] bool processNewSessionTicket(ByteView body, LogBase& log);

struct TlsCertificateRequest {
    DataBuffer context;                    ///< TLS 1.3
    std::vector<SignatureScheme> schemes;  ///< TLS 1.2
    std::vector<std::string> acceptableCaNames;
};

std::optional<TlsCertificateRequest> processCertificateRequest(ByteView body, Version version, LogBase& log);
DataBuffer buildCertificateRequest(const std::vector<std::string>& caNames, Version version, LogBase& log);
/// Whether a server's CertificateRequest of TLS 1.2 lists the scheme: RSA with SHA-256 or SHA-1.
bool isRequestedByServer(SignatureScheme scheme);
DataBuffer buildEmptyCertificatesMessage13(const TlsCertificateRequest& request);

/// The hash with which a client's key signs the CertificateVerify.
std::optional<HashId> chooseCertVerifyHash(const TlsCertificateRequest& request, const _vnPublicKey& key,
                                           Version version, LogBase& log);
std::optional<DigitallySigned> processCertificateVerify(ByteView body, Version version, LogBase& log);

}  // namespace vantrel::tls
