// What a client demands of the server's certificate once a handshake is over.
#pragma once

#include "net/socket/socket_params.h"
#include "net/tls/cls_tls.h"

namespace vantrel::tls {

/// With RequireSslCertVerify: the chain must lead to a trusted root, and the first certificate must name the host.
[[nodiscard]] bool checkServerCert(const CertList& certs, std::string_view host, const TlsSettings& settings,
                                   SocketParams& params, LogBase& log);

/// The requirement of SetSslCertRequirement, if there is one.
[[nodiscard]] bool checkServerCertRequirement(const CertList& certs, const TlsSettings& settings, SocketParams& params,
                                              LogBase& log);

}  // namespace vantrel::tls
