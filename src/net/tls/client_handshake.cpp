// What the client's handshakes have in common: the hellos and the certificates.
#include "net/tls/client_handshake.h"

#include <algorithm>

#include "json/last_json_data.h"
#include "net/tls/server_checks.h"

namespace vantrel::tls {
namespace {

using namespace std::string_view_literals;

/// How a server of TLS 1.3 ends its random when it chooses TLS 1.2, or a lower version (RFC 8446 section 4.1.3).
constexpr std::string_view kDowngradeSentinels[] = {"DOWNGRD\1"sv, "DOWNGRD\0"sv};

// The sv suffix keeps the zero byte at the end of the second sentinel. Without it the view would
// stop at seven characters, and ends_with() would compare the wrong bytes of the random.
bool hasDowngradeSentinel(const HelloRandom& random) {
    return std::ranges::any_of(kDowngradeSentinels,
                               [&](std::string_view end) { return asText(random).ends_with(end); });
}

}  // namespace

// range_ is a reference member, so the range that tlsVersionRange() returns has to outlive this
// handshake.
ClientHandshake::ClientHandshake(Connection& connection, const Call& call)
    : Handshake(connection, call), range_(tlsVersionRange(connection.settings.protocol)) {}

// Sends the hello, settles version and suite from the answer, then hands over to the flow of that
// version. After a retry request, answerRetryRequest() has replaced hello_ with the second
// ServerHello, so the two accept steps judge the hello that counts.
bool ClientHandshake::run() {
    LogContextExitor context(log_, "clientHandshake2");
    // readFailure_ is the reason given when reading fails, so each stage sets it before it waits
    // for the server.
    readFailure_ = TlsFailReason::NoServerHello;
    initClientHello();
    if (!sendClientHello() || !receiveServerHello()) return false;
    if (hello_.isRetryRequest && !answerRetryRequest()) return false;
    if (!acceptVersion() || !acceptSuite()) return false;

    // This must come after acceptVersion(), which compares a renegotiated version with the one
    // that results_ held until now.
    results_ = {.version = hello_.version, .suite = keys_.suite};
    lastJsonData(log_).updateString("tls.negotiatedTlsVersion", tlsVersionName(hello_.version));
    return hello_.version == Version::Tls13 ? runTls13() : runLegacy();
}

// Fills the offer once. A second hello after a retry request reuses it with the same random and
// changes just the key share and the isSecondHello mark.
void ClientHandshake::initClientHello() {
    trace(log_, "tlsProtocol", range_.description);
    lastJsonData(log_).updateString("tls.params.allowConnectionOnlyIfServerChooses", range_.description);
    // TLS 1.3 keeps this field of the hello at TLS 1.2 and is offered through an extension. A
    // range up to TLS 1.3 thus gives Tls12 here, and one up to TLS 1.1 gives that version.
    offer_.version = std::min(range_.highest, Version::Tls12);
    offer_.random = createRandom();
    offer_.sniHostname = connection_.sniHostname;
    offer_.alpnProtocol = settings_.AlpnProtocol;
    offer_.renegotiationData = connection_.clientVerifyData;

    // A client certificate can only be proved up to TLS 1.2.
    if (range_.highest == Version::Tls13 && connection_.tls13Enabled && !renegotiating_ && !connection_.ownChain) {
        const bool useP256 = log_.hasUncommonOption("Tls13KeyShareSecp256r1");
        // keyShare_ owns the key pair and the offer just points to it. That keyShare_ has a value
        // is also the sign that TLS 1.3 is on offer, which acceptVersion() relies on.
        offer_.keyShare = &keyShare_.emplace(useP256 ? NamedGroup::Secp256r1 : NamedGroup::X25519);
    }
    // True when this attempt offers less than the one it falls back from. With fallbackFrom at
    // Tls13, an offer up to TLS 1.2 is marked, but one with a key share is not, since Tls13 is not
    // above Tls13.
    offer_.isFallback = !renegotiating_ && settings_.fallbackFrom > (keyShare_ ? Version::Tls13 : offer_.version);

    // finishClientHandshakeForReuse() dereferences sessionToResume without asking again, so a
    // session ID may enter the offer just when there is a session, and that session must live
    // until the handshake ends.
    const TlsSessionInfo* session = call_.params.sessionToResume;
    if (!session || !session->isValidForReuse() || renegotiating_ || log_.hasUncommonOption("TlsNoReuseSession"))
        return;
    offer_.sessionId = session->sessionId;
    trace(log_, "Attempting to re-use SSL/TLS session.");
    if (log_.verboseTls()) log_.LogDataHex("sessionId", offer_.sessionId);
}

bool ClientHandshake::sendClientHello() {
    LogContextExitor context(log_, "sendClientHello", log_.verboseTls());
    trace(log_, "clientVersion", "3." + std::to_string(minorOf(offer_.version)));
    trace(log_, "AllowedCiphers", settings_.allowedCiphers);
    // The list is kept in the offer because acceptSuite() checks the server's choice against it.
    // It is built anew for a second hello, so the check follows the latest offer.
    offer_.suites =
        suitesToOffer(settings_.allowedCiphers, offer_.version, offer_.isSecondHello, connection_.suiteSwitches, log_);
    offer_.allowEcdhe = connection_.suiteSwitches.allowEcdhe;
    queueMessage(HandshakeType::ClientHello, buildClientHello(offer_, log_));
    return sendFlight(TlsFailReason::ClientHelloNotSent,
                      offer_.isSecondHello ? "Failed to send 2nd TLS 1.3 ClientHello" : "Failed to send ClientHello");
}

bool ClientHandshake::receiveServerHello() {
    if (!awaitMessage()) return false;
    // A HelloRequest may have been under way when our hello was sent. One is skipped if the
    // ServerHello follows it; anything else after it ends the handshake with a no_renegotiation
    // warning.
    if (nextIs(HandshakeType::HelloRequest)) {
        take();
        if (!awaitMessage()) return false;
        if (!nextIs(HandshakeType::ServerHello)) {
            log_.LogError("Has waiting HELLO_REQUEST. The server is also trying to renegotiate;");
            records_.sendWarning(Alert::NoRenegotiation, call_);
            return false;
        }
    }
    if (!nextIs(HandshakeType::ServerHello)) return log_.fail("Did not receive the ServerHello.");
    return takeServerHello();
}

// Serves the first ServerHello, a retry request and the hello after it. When it returns true,
// keys_.suite points to a row, which the later steps dereference without a check.
bool ClientHandshake::takeServerHello() {
    auto hello = processServerHello(take(), offer_, log_);
    if (!hello) return malformed(Alert::IllegalParameter);
    hello_ = std::move(*hello);
    if (!checkRenegotiationInfo()) return malformed(Alert::HandshakeFailure);

    keys_.suite = cipherSuiteRow(hello_.suiteId);
    if (!keys_.suite) {
        log_.LogError("Did not find cipher suite!");
        log_.LogHex("cipherSuiteId", hello_.suiteId);
        return fail(readFailure_);
    }
    if (!settings_.quietHello) {
        trace(log_, "negotiatedTlsVersion", tlsVersionName(hello_.version));
        trace(log_, "negotiatedCipherSuite", keys_.suite->name);
        trace(log_, "minAcceptableRsaKeySize", settings_.minRsaKeySize);
    }
    // SSL 3.0 to TLS 1.3 share the major number 3 and differ in the minor one, so TLS 1.2 is 3.3
    // and passes.
    if (majorOf(hello_.version) == majorOf(Version::Ssl30)) return true;
    return abort(Alert::UnexpectedMessage, TlsFailReason::WrongMajorVersion,
                 offer_.isSecondHello ? "Unexpected major version number received from server (2)."
                                      : "Unexpected major version number received from server.");
}

bool ClientHandshake::checkRenegotiationInfo() {
    // Without it the new master secret could again be one that a man in the middle shares with both sides (RFC 7627).
    if (renegotiating_ && connection_.extendedMasterSecret && !hello_.extendedMasterSecret)
        return log_.fail("The server used the extended master secret before, but its new hello leaves it out.");
    secureRenegotiation_ = hello_.renegotiationExtension.has_value();
    if (!secureRenegotiation_) return mayOmitRenegotiationInfo();
    const auto received = parseRenegotiationInfo(*hello_.renegotiationExtension, log_);
    if (!received) return false;
    // The server must return the client's verify data followed by its own from the previous
    // handshake (RFC 5746). Before there has been one, both are empty, and so must the extension's
    // content be.
    DataBuffer expected = connection_.clientVerifyData;
    expected.append(connection_.serverVerifyData);
    return constantTimeEqual(*received, expected) ||
           log_.fail("The server's renegotiation verify data does not match.");
}

// Run on a retry request as well as on the final hello. The record layer gets the version at the
// end, after every check has passed.
bool ClientHandshake::acceptVersion() {
    const Version version = hello_.version;
    const auto refuse = [this](std::string_view error) -> bool {
        return abort(Alert::HandshakeFailure, TlsFailReason::VersionNotAccepted, error);
    };
    if (range_.isExact() && version != range_.lowest)
        return refuse("Server did not choose the exact version of SSL/TLS that is required.");
    if (version < range_.lowest) return refuse("Server did not choose a high enough version of SSL/TLS.");
    // Without a key share the limit is the version in the hello. If the range goes up to TLS 1.3
    // but a client certificate kept the key share out, a server that picks TLS 1.3 is refused.
    if (version > (keyShare_ ? Version::Tls13 : offer_.version))
        return refuse("Server chose a higher version of SSL/TLS than what we want");
    // Not a failure to read the hello, since that would bring the retry without TLS 1.3 that the attacker wants. The
    // retry itself is held to the same rule, since it is what an attacker who cut the first hello short gets.
    const bool speaksTls13 = keyShare_ || settings_.fallbackFrom == Version::Tls13;
    if (speaksTls13 && version < Version::Tls13 && hasDowngradeSentinel(hello_.random)) {
        return abort(Alert::IllegalParameter, TlsFailReason::VersionNotAccepted,
                     "The server supports TLS 1.3, but something on the way made it choose a lower version.");
    }
    if (renegotiating_ && version != results_.version)
        return refuse("The server changed the version in a renegotiation.");
    records_.setVersion(version);
    return true;
}

bool ClientHandshake::acceptSuite() {
    const bool offered = std::ranges::count(offer_.suites, hello_.suiteId) != 0;
    // The suite must also belong to the version: 0x1301 with TLS 1.2 is refused, and so is 0xC02F
    // with TLS 1.3, even if both were offered.
    if (!offered || keys_.suite->isTls13() != (hello_.version == Version::Tls13)) {
        log_.LogError("The server chose a cipher suite that was not offered for this version.");
        log_.LogData("cipherSuite", keys_.suite->name);
        return abort(Alert::IllegalParameter, TlsFailReason::UnexpectedMessage);
    }
    // Only "no compression" is offered, and nothing would undo another method.
    if (hello_.compression == 0) return true;
    log_.LogError("The server chose a compression method that was not offered.");
    log_.LogDataLong("compressionMethod", hello_.compression);
    return abort(Alert::IllegalParameter, TlsFailReason::UnexpectedMessage);
}

// Used by both flows. The certificates are stored first because the pin check reads them from the
// results, as does the later check of the server's signature.
bool ClientHandshake::takeServerCertificates() {
    LogContextExitor context(log_, hello_.version == Version::Tls13 ? "tls13_server_cert" : "handleServerCert");
    auto certs = processTlsCertificates(take(), hello_.version, log_);
    if (!certs) return malformed();
    results_.session.serverCerts = std::move(*certs);
    return checkTlsPinSet();
}

bool ClientHandshake::checkTlsPinSet() {
    if (settings_.TlsPinSet.empty()) {
        trace(log_, "The TlsPinSet is empty.");
        return true;
    }
    trace(log_, "tlsPinSet", settings_.TlsPinSet);
    const CertList& certs = results_.session.serverCerts;
    // With pins set, an empty list is a refusal. The check also has to stand before front(), which
    // needs at least one element.
    if (certs.empty())
        return abort(Alert::HandshakeFailure, TlsFailReason::UnexpectedMessage, "No server certificate.");
    // The pins are compared with the first certificate alone, so a pin for an issuer further up
    // the chain does not match.
    if (certs.front()->matchesPinSet(settings_.TlsPinSet, log_)) return true;
    return abort(Alert::HandshakeFailure, TlsFailReason::PinMismatch,
                 "Server certificate does not match any SPKI fingerprints in the TlsPinSet");
}

/// With RequireSslCertVerify the client judges the server before it sends its Finished, and tells a refused server why.
bool ClientHandshake::judgeServerCertificates() {
    // Without RequireSslCertVerify this stays false while the method still returns true, so a true
    // result alone does not mean that the chain was checked.
    results_.serverCertJudged = false;
    if (!settings_.RequireSslCertVerify) return true;
    ChainFault fault = ChainFault::None;
    if (checkServerCert(results_.session.serverCerts, connection_.expectedHost, settings_, serverKeyUsage(*keys_.suite),
                        call_.params, log_, &fault)) {
        results_.serverCertJudged = true;
        return true;
    }
    // The fault is set to None before the check, so a refusal for which no ChainFault is reported
    // ends in bad_certificate, the same as Refused.
    const Alert alert = fault == ChainFault::UnknownIssuer ? Alert::UnknownCa
                        : fault == ChainFault::Expired     ? Alert::CertificateExpired
                                                           : Alert::BadCertificate;
    return abort(alert, TlsFailReason::CertificateNotValid, "Server certificate verification failed.");
}

bool ClientHandshake::takeCertificateRequest() {
    LogContextExitor context(log_, "handleCertificateRequest");
    if (log_.verbose()) log_.LogInfo("Received CertificateRequest handshake message.");
    // The request is kept because its presence decides later whether a client Certificate message
    // is sent, and its content which hash signs the CertificateVerify.
    certificateRequest_ = processCertificateRequest(take(), hello_.version, log_);
    if (!certificateRequest_) return malformed();
    results_.acceptableCaNames = certificateRequest_->acceptableCaNames;
    return true;
}

void ClientHandshake::queueClientCertificates() {
    if (!certificateRequest_) {
        if (log_.verbose()) log_.LogInfo("No client certificate required by the server.");
        return;
    }
    // A request has to be answered even without a certificate, so a missing chain becomes an empty
    // message.
    const CertList chain = connection_.ownChain ? *connection_.ownChain : CertList();
    log_.LogDataLong("numClientCerts", chain.size());
    log_.LogInfo(!chain.empty() ? "Sending client-side certificate(s)..."
                                : "Sending 0-length certificate (this is normal).");
    // TLS 1.3 sends the empty form in any case: initClientHello() makes no key share when there is
    // an own chain, so a client with a certificate does not get to this version.
    queueMessage(HandshakeType::Certificate, hello_.version == Version::Tls13
                                                 ? buildEmptyCertificatesMessage13(*certificateRequest_)
                                                 : buildCertificatesMessage(chain, log_));
}

}  // namespace vantrel::tls
