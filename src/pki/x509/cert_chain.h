// Building and checking chains of certificates: the subject first, then each issuer in turn.
#pragma once

#include "pki/x509/cert_verification.h"
#include "pki/x509/system_certs.h"

namespace vantrel {

class JsonObject;

/// A chain that several connections use at once. The private key is that of the first certificate.
using SharedCertChain = std::shared_ptr<const CertList>;

struct ChainOptions {
    bool includeRoot = true;
    /// Otherwise each signature is checked, and the root must be trusted.
    bool skipVerify = false;
};

enum class ChainEnd {
    Failed,  ///< a bad signature, an untrusted root, a loop or too many links
    MissingIssuer,
    Root,
};

/// Appends `start` and its issuers, as far as it gets.
[[nodiscard]] ChainEnd buildCertChain(const Ref<Certificate>& start, SystemCerts& finder, ChainOptions options,
                                      CertList& chain, LogBase& log);
/// A chain that is built without checking signatures; nothing instead of an empty one.
std::optional<CertList> constructCertChain(const Ref<Certificate>& start, SystemCerts& finder, bool mustReachRoot,
                                           bool includeRoot, LogBase& log);

/// The chain up to its first trusted certificate, where a path ends (RFC 5280, 6.1); the whole chain without one.
CertList trustedPathOf(const CertList& chain);
/// Along the trusted path: each certificate must be signed by the next, and the last must be a trusted certificate or
/// a root that RootTrust::Implicit accepts.
[[nodiscard]] bool verifyCertSignatures(const CertList& chain, bool checkExpiry, const SystemRootStores& systemRoots,
                                        LogBase& log);
/// Whether the last certificate is in the active list of trusted roots.
[[nodiscard]] bool isRootTrusted(const CertList& chain, LogBase& log);

/// Appends the certificates of a JSON Web Key's "x5c" array.
[[nodiscard]] bool loadX5C(const JsonObject& jwk, CertList& chain, LogBase& log);
/// The base64 of a SEQUENCE of the certificates.
std::string getX509PKIPathv1(const CertList& chain);
void logCertChain(const CertList& chain, LogBase& log);
/// Records the subjects and serial numbers in the log's JSON report, under `prefix`.clientCertChain.
void reportCertChainJson(const CertList& chain, std::string_view prefix, LogBase& log);

}  // namespace vantrel
