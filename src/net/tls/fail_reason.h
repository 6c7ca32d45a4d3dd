// The ConnectFailReason values that TLS gives.
#pragma once

#include "core/log_base.h"
#include "net/socket/socket_params.h"

namespace vantrel {

// Names the step at which a TLS connection failed. The values are stored as plain ints in
// SocketParams::connectFailReason, so renumbering one changes what readers of that field see. Zero
// doubles as "no reason yet" for failWithUnlessSet.
enum class TlsFailReason : int {
    Unspecified = 0,
    Internal = 100,
    ClientHelloNotSent = 101,
    UnexpectedMessage = 102,
    NoServerHello = 103,
    NoServerCertificate = 104,
    WrongMajorVersion = 105,
    CertificateNotValid = 106,
    VersionNotAccepted = 107,
    RequirementNotMet = 108,
    ReadFailed = 109,
    ClientCertNotSent = 110,
    KeyExchangeNotSent = 111,
    NoClientKey = 112,
    CertVerifyNotSent = 113,
    ChangeCipherSpecNotSent = 114,
    WrongFinished = 116,
    NoCommonVersion = 117,
    NoCommonSuite = 118,
    NoClientHello = 119,
    ServerFlightNotSent = 120,
    ClientCertRejected = 121,
    KeyExchangeRejected = 123,
    CertVerifyRejected = 124,
    Ssl2Hello = 125,
    PinMismatch = 126,
    Tls13Step = 127,
    ExternalKeyFailed = 128,
    NoSecondServerHello = 129,
};

// Overwrites a reason set before. The returned Failure lets a caller record the reason and return
// in one statement.
inline Failure failWith(TlsFailReason reason, SocketParams& params) {
    params.connectFailReason = static_cast<int>(reason);
    return {};
}

/// An earlier reason is the more exact one, and stays.
inline Failure failWithUnlessSet(TlsFailReason reason, SocketParams& params) {
    // With 109 already stored, a later 120 is dropped.
    return params.connectFailReason == 0 ? failWith(reason, params) : Failure();
}

}  // namespace vantrel
