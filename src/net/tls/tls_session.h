#pragma once

#include "core/data_buffer.h"
#include "pki/x509/certificate.h"

namespace vantrel {

/// What a client remembers of a handshake, to resume its session on a later connection (up to TLS 1.2).
class TlsSessionInfo {
public:
    TlsSessionInfo() {
        sessionId.setSecure();
        masterSecret.setSecure();
    }

    bool isValidForReuse() const { return !sessionId.empty() && !masterSecret.empty(); }

    void clearSessionInfo() {
        serverCerts.clear();
        sessionId.secureClear();
        masterSecret.secureClear();
        extendedMasterSecret = false;
    }

    CertList serverCerts;
    DataBuffer sessionId;
    DataBuffer masterSecret;
    /// The master secret was derived from the transcript (RFC 7627), and the server must say so again to resume it.
    bool extendedMasterSecret = false;
};

}  // namespace vantrel
