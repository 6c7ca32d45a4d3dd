// The TLS settings and results of every class that connects: a mixin that stands beside ClsBase.
#pragma once

#include <string>

#include "net/socket/cls_tcp.h"
#include "net/tls/ssl_protocol.h"
#include "pki/store/system_certs_holder.h"
#include "pki/x509/cert_chain.h"

namespace vantrel {

/// A plain value, of which each connection keeps a copy for its renegotiations.
struct TlsSettings : SystemCertsHolder {
    static constexpr int kDefaultMinRsaKeySize = 1024;

    std::string TlsPinSet;
    std::string AlpnProtocol;
    /// Sent when the host itself gives no name: an IPv4 address or "localhost".
    std::string SniHostname;
    bool RequireSslCertVerify = false;

    SslProtocol protocol = SslProtocol::Default;
    std::string allowedCiphers;
    int minRsaKeySize = kDefaultMinRsaKeySize;
    /// Null without a client certificate.
    SharedCertChain clientCertChain;
    std::string requirementName;
    std::string requirementValue;
    /// Keeps the details of the ServerHello out of the log.
    bool quietHello = false;

    /// While a retry offers less than an attempt that failed: the highest version of that attempt. The retry's hello
    /// then says so (RFC 7507), and the server's random is checked for the marks of a downgrade as if that version had
    /// been offered (RFC 8446 section 4.1.3).
    tls::Version fallbackFrom = tls::Version::None;

    /// Runs `connect` with the protocol setting narrowed to one version, unless the setting rules that version out.
    template <class Connect>
    bool retryWithVersion(SslProtocol only, Connect connect) {
        if (!tlsVersionRange(protocol).contains(tlsVersionRange(only).lowest)) return false;
        const SslProtocol setting = std::exchange(protocol, only);
        const bool connected = connect();
        protocol = setting;
        return connected;
    }

    /// Runs `connect` as a retry that offers less than `from` because an attempt with it failed.
    template <class Connect>
    bool fallBackFrom(tls::Version from, Connect connect) {
        const tls::Version previous = std::exchange(fallbackFrom, from);
        const bool connected = connect();
        fallbackFrom = previous;
        return connected;
    }

    /// The same as retryWithVersion, after an attempt with the highest version of the setting failed.
    template <class Connect>
    bool fallBackToVersion(SslProtocol only, Connect connect) {
        return fallBackFrom(tlsVersionRange(protocol).highest, [&] { return retryWithVersion(only, connect); });
    }
};

/// Its binding rows are in api/net/tls_members.h.
class _clsTls : public _clsTcp, public TlsSettings {
public:
    std::string_view get_SslProtocol() const { return tlsVersionRange(protocol).settingName; }
    void put_SslProtocol(std::string_view text) { protocol = parseSslProtocol(text); }
    const std::string& get_SslAllowedCiphers() const { return allowedCiphers; }
    /// The keywords "rsa512", "rsa1024" and "rsa2048" also set the least RSA key size; the smallest one wins.
    void put_SslAllowedCiphers(std::string_view text);
    void setSslCertRequirement(std::string_view name, std::string_view value);

    /// Leaves out SniHostname, the requirement, quietHello, the certificate finder and the results.
    void copyTlsSettings(const _clsTls& from);

    /// Called after a TLS setting was changed from Python. A class that pools connections closes them here.
    virtual void tlsSettingsChanged(LogBase&) {}

    /// What the last handshake agreed on.
    std::string TlsVersion;
    std::string TlsCipherSuite;
};

/// The chain with which a client or a server presents the certificate, as far as the finder knows its issuers. It ends
/// below the root with the option "TlsNoClientRootCert". Null on failure.
SharedCertChain buildSslClientCertChain(const Ref<Certificate>& certificate, SystemCerts& finder, LogBase& log);
/// The same for the last certificate of a PEM text or file whose private key is there too. The finder gets them all.
SharedCertChain buildSslClientCertChainPem(std::string_view pemOrPath, std::string_view password, SystemCerts& finder,
                                           LogBase& log);
/// The same for the primary certificate of a PKCS#12 file.
SharedCertChain buildSslClientCertChainPfx(std::string_view path, std::string_view password, SystemCerts& finder,
                                           LogBase& log);

}  // namespace vantrel
