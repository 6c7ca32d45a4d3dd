// The rows that types with TLS settings (_clsTls) add to their tables. Each setter calls tlsSettingsChanged.
#pragma once

#include "frame/member.h"

namespace vantrel {

/// SslProtocol, SslAllowedCiphers and TlsPinSet.
Members tlsProtocolMembers();
/// TlsVersion and TlsCipherSuite.
Members tlsResultMembers();
/// RequireSslCertVerify.
Members tlsVerifyMembers();
/// SniHostname.
Members sniMembers();
/// AlpnProtocol.
Members alpnMembers();
/// SetSslClientCert, SetSslClientCertPem and SetSslClientCertPfx.
Members tlsClientCertMembers();
/// SetSslCertRequirement.
Members tlsRequirementMembers();

}  // namespace vantrel
