#pragma once

#include "net/tls/handshake.h"
#include "net/tls/key_exchange.h"

namespace vantrel::tls {

class Tls13KeySchedule;

/// One handshake of a client, SSL 3.0 to TLS 1.3. Whether the server's certificate can be trusted is decided
/// afterwards (server_checks.h); only the pins are checked here.
class ClientHandshake final : public Handshake {
public:
    ClientHandshake(Connection& connection, const Call& call);

    [[nodiscard]] bool run();

private:
    // The hellos: client_handshake.cpp
    void initClientHello();
    bool sendClientHello();
    bool receiveServerHello();
    bool takeServerHello();
    bool checkRenegotiationInfo();
    bool acceptVersion();
    bool acceptSuite();
    bool takeServerCertificates();
    bool checkTlsPinSet();
    bool takeCertificateRequest();
    void queueClientCertificates();

    // Up to TLS 1.2: client_handshake_legacy.cpp
    bool runLegacy();
    bool finishClientHandshakeForReuse();
    bool receiveServerFlight();
    bool sendClientFlight();
    std::optional<TlsClientKeyExchange> buildClientKeyExchange();
    bool queueCertificateVerify();
    bool receiveChangeCipherSpecAndFinished();

    // TLS 1.3: client_handshake_tls13.cpp
    bool answerRetryRequest();
    bool computeTls13SharedSecret();
    bool runTls13();
    bool receiveEncryptedExtensions();
    bool receiveServerIdentity13();
    bool tls13ProcessCertificateVerify(ByteView body);
    bool tls13ProcessFinished(const Tls13KeySchedule& schedule);
    bool judgeServerCertificates();

    const TlsVersionRange& range_;
    ClientOffer offer_;
    std::optional<KeyShare> keyShare_;
    DataBuffer sharedSecret_;
    TlsServerHello hello_;
    std::optional<TlsServerKeyExchange> serverKeyExchange_;
    std::optional<TlsCertificateRequest> certificateRequest_;
};

}  // namespace vantrel::tls
