// What a TLS connection keeps from one handshake to the next.
#pragma once

#include "net/tls/certificate_messages.h"
#include "net/tls/cls_tls.h"
#include "net/tls/handshake_queue.h"
#include "net/tls/record_layer.h"
#include "net/tls/suite_selection.h"
#include "net/tls/tls_session.h"

namespace vantrel::tls {

/// What the last handshake agreed on and found out.
struct HandshakeResults {
    Version version = Version::None;
    const CipherSuite* suite = nullptr;
    /// Its certificates are those that the server sent, now or when the session began.
    TlsSessionInfo session;
    bool sessionResumed = false;
    bool serverCertVerified = false;
    /// The server's certificates were judged in the handshake, as a TLS 1.3 client does before its Finished.
    bool serverCertJudged = false;
    CertList clientCerts;
    /// The issuers of client certificates that the server accepts.
    std::vector<std::string> acceptableCaNames;
};

/// The longest handshake message that a server takes from a client, and a client from a server, whose chain may be
/// long.
inline constexpr size_t kMaxClientMessageSize = 64 * 1024;
inline constexpr size_t kMaxServerMessageSize = 256 * 1024;
/// The longest ClientHello that its syntax allows (RFC 5246 section 7.4.1.2): the version, the random, a session id
/// of 32 bytes, and cipher suites, compression methods and extensions as long as their length fields can say.
inline constexpr size_t kMaxClientHelloSize = 2 + 32 + (1 + 32) + (2 + 65534) + (1 + 255) + (2 + 65535);

inline size_t maxClientMessageSize(HandshakeType type) {
    return type == HandshakeType::ClientHello ? kMaxClientHelloSize : kMaxClientMessageSize;
}

inline size_t maxServerMessageSize(HandshakeType) {
    return kMaxServerMessageSize;
}

struct Connection {
    Connection(ByteStream& transport, Role ownRole)
        : role(ownRole),
          records(transport),
          handshakeQueue(ownRole == Role::Server ? maxClientMessageSize : maxServerMessageSize) {}

    bool isEstablished() const { return !clientVerifyData.empty(); }

    const Role role;
    RecordLayer records;
    HandshakeQueue handshakeQueue;
    /// Application data that arrived in the middle of a renegotiation.
    DataBuffer heldData;

    TlsSettings settings;
    /// The certificates and key that this side presents; a client may have none. Never empty.
    SharedCertChain ownChain;
    std::string sniHostname;
    /// The name that the server's certificate must bear.
    std::string expectedHost;
    SuiteSwitches suiteSwitches;
    bool tls13Enabled = true;

    HandshakeResults results;
    /// The Finished values of the last complete handshake, which tie a renegotiation to it (RFC 5746).
    DataBuffer clientVerifyData;
    DataBuffer serverVerifyData;
    /// Whether the peer showed in that handshake that it knows of RFC 5746.
    bool secureRenegotiation = false;
    /// Whether that handshake derived its master secret from its transcript (RFC 7627).
    bool extendedMasterSecret = false;
};

}  // namespace vantrel::tls
