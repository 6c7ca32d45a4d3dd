// Whether a certificate was signed by its issuer, and whether a root is trusted.
#pragma once

#include "pki/x509/x509.h"

namespace vantrel {

/// What becomes of a root while no list of trusted roots is active.
enum class RootTrust {
    Implicit,  ///< Every root is trusted, so that only the signatures are checked.
    Strict,    ///< It must be a root of the operating system. For TLS.
};

/// The operating system's stores of trusted roots, which the trust decision asks while TrustSystemCaRoots is on. The
/// certificate stores provide them.
class SystemRootStores {
public:
    /// Whether a "ROOT" store has a certificate with this one's public key.
    [[nodiscard]] virtual bool isFoundInAnyTrustedCaRootsStore(const VantrelX509& certificate, LogBase& log) const = 0;

protected:
    ~SystemRootStores() = default;
};

/// Verifies the signature with the issuer's key. A self-issued certificate needs no issuer, but must then be a trusted
/// root, as it must when the issuer has its key.
/// Dates, key usage and constraints are the caller's to check.
[[nodiscard]] bool verifyX509CertSignature(const VantrelX509& certificate, const VantrelX509* issuer,
                                           const SystemRootStores& systemRoots, LogBase& log,
                                           RootTrust trust = RootTrust::Implicit);

/// The signature alone, on anything that is signed as certificates are: a CRL or an OCSP response, say.
[[nodiscard]] bool verifySignedBytes(ByteView toBeSigned, const AsnAlgorithm& algorithm, ByteView signature,
                                     const _vnPublicKey& key, LogBase& log);

/// The signature alone of a certificate. Neither names nor trust are looked at.
[[nodiscard]] bool isSignedByKeyOf(const VantrelX509& certificate, const VantrelX509& issuer);

/// A self-issued certificate that its own key signed: a root, where a self-issued one that another key signed is the
/// new key of an authority that rolls its key over. Its key identifiers tell, where it has both; else its signature.
/// The signature of a root is still to be checked.
[[nodiscard]] bool isSelfSigned(const VantrelX509& certificate);

}  // namespace vantrel
