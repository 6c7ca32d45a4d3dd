// Whether the certificates that a peer sent lead to a trusted root. Key usage and revocation are not checked.
#pragma once

#include <string>
#include <vector>

#include "pki/x509/certificate.h"

namespace vantrel::tls {

/// Walks one path of signatures from the first certificate, through the others in any order and through what the
/// finder knows. There must be a first certificate.
[[nodiscard]] bool validateServerCerts(const CertList& received, SystemCerts& finder, LogBase& log);

/// The same, and the root must have one of the names.
[[nodiscard]] bool validateClientCerts(const CertList& received, const std::vector<std::string>& acceptableCaNames,
                                       SystemCerts& finder, LogBase& log);

}  // namespace vantrel::tls
