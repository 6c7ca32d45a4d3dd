#pragma once

#include "net/tls/handshake.h"
#include "net/tls/key_exchange.h"

namespace vantrel::tls {

/// One handshake of a server, SSL 3.0 to TLS 1.2. The connection must have a chain of its own.
class ServerHandshake final : public Handshake {
public:
    ServerHandshake(Connection& connection, const Call& call);

    /// A renegotiation that the client has not asked for begins with a HelloRequest.
    [[nodiscard]] bool run();

private:
    bool svrReadClientHello();
    bool checkRenegotiationData();
    bool svrChooseProtocolVersion();
    bool checkFallback();
    bool chooseSuite();
    bool sendServerFlight();
    bool receiveClientCertificate();
    bool svrProcessCertificate();
    bool svrProcessClientKeyExchange();
    bool receiveCertificateVerifyAndChangeCipherSpec();
    bool svrProcessCertificateVerify();

    const std::shared_ptr<const _vnPublicKey> privateKey_;  ///< an empty key when the certificate has none
    TlsClientHello hello_;
    ServerKeyAgreement agreement_;
    /// The highest version that this server would have chosen.
    Version highest_ = Version::Tls12;
    /// Signs the ServerKeyExchange; nothing when the client accepts no signature of ours.
    std::optional<HashId> signatureHash_;
};

}  // namespace vantrel::tls
