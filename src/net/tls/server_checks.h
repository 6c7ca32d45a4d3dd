// What a client demands of the server's certificate once a handshake is over.
#pragma once

#include "net/socket/socket_params.h"
#include "net/tls/chain_validation.h"
#include "net/tls/cipher_suites.h"
#include "net/tls/cls_tls.h"

namespace vantrel::tls {

/// With RequireSslCertVerify: the chain must lead to a trusted root along a path that serves server authentication
/// and allows the `keyUsage` bits, and the first certificate must name the host. `fault` tells why it did not.
[[nodiscard]] bool checkServerCert(const CertList& certs, std::string_view host, const TlsSettings& settings,
                                   uint32_t keyUsage, SocketParams& params, LogBase& log, ChainFault* fault = nullptr);

/// What the server did with the key of its certificate: it signed, or with the RSA key exchange it decrypted.
uint32_t serverKeyUsage(const CipherSuite& suite);

/// The requirement of SetSslCertRequirement, if there is one.
[[nodiscard]] bool checkServerCertRequirement(const CertList& certs, const TlsSettings& settings, SocketParams& params,
                                              LogBase& log);

}  // namespace vantrel::tls
