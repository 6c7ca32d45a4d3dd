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
    }

    CertList serverCerts;
    DataBuffer sessionId;
    DataBuffer masterSecret;
};

}  // namespace vantrel
