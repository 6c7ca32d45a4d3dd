// Whether the certificates that a peer sent lead to a trusted root, along a path that meets the constraints of its
// authorities and allows the use. Revocation is not checked.
#pragma once

#include <string>
#include <vector>

#include "pki/x509/certificate.h"
#include "pki/x509/path_constraints.h"

namespace vantrel::tls {

/// Why no path was found, for the alert that tells the peer.
enum class ChainFault {
    None,
    UnknownIssuer,  ///< no path reaches a trusted root
    Expired,        ///< the only paths hold a certificate out of its dates
    Refused,        ///< a signature, a constraint or a key usage refuses every path
};

/// Looks for a path from the first certificate, through the others in any order and through what the finder knows,
/// trying the next issuer of a name when one leads nowhere, within a bound on the signatures checked. There must be a
/// first certificate.
[[nodiscard]] bool validateServerCerts(const CertList& received, SystemCerts& finder, const PathUse& use, LogBase& log,
                                       ChainFault* fault = nullptr);

/// The same for a client's certificates, whose root must have one of the names.
[[nodiscard]] bool validateClientCerts(const CertList& received, const std::vector<std::string>& acceptableCaNames,
                                       SystemCerts& finder, LogBase& log);

}  // namespace vantrel::tls
