// The client's handshake after the ServerHello, for SSL 3.0 to TLS 1.2.
#include "net/tls/client_handshake.h"
#include "net/tls/wire_writer.h"

namespace vantrel::tls {

// Either resumes the offered session or goes through the full exchange, in which the server's
// certificates are judged before sendClientFlight() sends any key material.
bool ClientHandshake::runLegacy() {
    readFailure_ = TlsFailReason::ReadFailed;
    keys_.version = hello_.version;
    keys_.clientRandom = offer_.random;
    keys_.serverRandom = hello_.random;
    // Kept on the connection, so that a renegotiation is held to it.
    extendedMasterSecret_ = hello_.extendedMasterSecret && keys_.version != Version::Ssl30;

    // An echoed session ID means that the server resumes. The test for an empty ID matters: a
    // server that assigns none to a new session would otherwise match an offer without one.
    if (!offer_.sessionId.empty() && hello_.sessionId == offer_.sessionId) {
        trace(log_, "Server will allow for re-using the session.");
        if (!awaitMessageOrChangeCipherSpec()) return false;
        // No waiting message means that a ChangeCipherSpec came, as it does in a resumption. A
        // Certificate instead means a full handshake despite the echoed ID, and it stays untaken
        // for receiveServerFlight().
        if (!hasMessage()) return finishClientHandshakeForReuse();
        if (!nextIs(HandshakeType::Certificate))
            return unexpected("Expected server certificates, but did not receive it.");
        log_.LogInfo("Server sent certificates.  Apparently it is not going to re-use the session.");
    }
    if (!receiveServerFlight() || !judgeServerCertificates() || !sendClientFlight() ||
        !receiveChangeCipherSpecAndFinished())
        return false;
    // Stored after the server's Finished has been checked, so a handshake that fails earlier
    // leaves no new master secret in the results.
    results_.session.sessionId = hello_.sessionId;
    results_.session.masterSecret = keys_.masterSecret;
    results_.session.extendedMasterSecret = extendedMasterSecret_;
    return complete();
}

// In a resumption the server sends its Finished first and the client answers, the reverse of the
// full handshake. No certificates are sent, so those of the stored session are used.
bool ClientHandshake::finishClientHandshakeForReuse() {
    LogContextExitor context(log_, "finishClientHandshakeForReuse");
    // Else a man in the middle could resume with each side a session that both made with him (RFC 7627 section 5.3).
    if (extendedMasterSecret_ != call_.params.sessionToResume->extendedMasterSecret) {
        return abort(Alert::HandshakeFailure, readFailure_,
                     extendedMasterSecret_
                         ? "The server resumes a session without the extended master secret as if it had it."
                         : "The server resumes a session with the extended master secret without it.");
    }
    results_.session = *call_.params.sessionToResume;
    results_.sessionResumed = true;
    // The master secret has to be in place before receiveFinished(), since the keys and the verify
    // data come from it.
    keys_.masterSecret = results_.session.masterSecret;
    // The settings may have changed since the session was made, so its certificates are held to
    // the current pins here, and below to the current verification settings.
    if (!checkTlsPinSet() || !receiveFinished("Verify data in Server FINISHED message is invalid (1).")) return false;
    trace(log_, "Server's FINISHED verify data is OK.");
    if (!judgeServerCertificates()) return false;
    queueChangeCipherSpecAndFinished();
    return sendFlight(TlsFailReason::ChangeCipherSpecNotSent, "Failed to send ChangeCipherSpec") && complete();
}

// Takes the server's messages in their fixed order, each optional one just if it is next. Each
// step awaits the following message, because nextIs() looks at the one that is waiting.
bool ClientHandshake::receiveServerFlight() {
    if (!awaitMessage()) return false;
    if (nextIs(HandshakeType::Certificate) && !(takeServerCertificates() && awaitMessage())) return false;

    if (nextIs(HandshakeType::CertificateStatus)) {
        if (!processCertificateStatus(take(), log_)) return malformed();
        trace(log_, "Received certificate status.");
        if (!awaitMessage()) return false;
    }

    if (nextIs(HandshakeType::ServerKeyExchange)) {
        serverKeyExchange_ = processServerKeyExchange(take(), keys_, log_);
        if (!serverKeyExchange_) return malformed();
        if (!awaitMessage()) return false;
    } else if (keys_.suite->keyExchange != KeyExchange::Rsa) {
        // The other key exchanges need the server's ephemeral parameters, which come in this
        // message; with plain RSA the key in the certificate is enough.
        return unexpected("Expected ServerKeyExchange message, but did not receive it.");
    }

    if (nextIs(HandshakeType::CertificateRequest) && !takeCertificateRequest()) return false;
    return expect(HandshakeType::ServerHelloDone, "Expected ServerHelloDone, but did not receive it.").has_value();
}

bool ClientHandshake::sendClientFlight() {
    // Built before anything is queued, so that a server key that is missing or refused leaves no
    // half-made flight.
    const auto exchange = buildClientKeyExchange();
    if (!exchange) return abort(Alert::InternalError, TlsFailReason::Internal, "Failed to build ClientKeyExchange");
    queueClientCertificates();
    trace(log_, "Sending ClientKeyExchange...");
    // Must be queued before the master secret is computed: the extended one covers the transcript
    // up to and including this message.
    queueMessage(HandshakeType::ClientKeyExchange, exchange->body);
    if (hello_.extendedMasterSecret) {
        keys_.computeExtendedMasterSecret(exchange->premaster, transcript_);
    } else {
        keys_.computeMasterSecret(exchange->premaster);
    }
    // The proof comes after the master secret, which SSL 3.0 mixes into the signed hash. A client
    // that answered with an empty certificate has nothing to prove.
    if (certificateRequest_ && connection_.ownChain && !queueCertificateVerify()) return false;
    queueChangeCipherSpecAndFinished();

    // The flight is written at once, so a failure is put down to its first message.
    if (!certificateRequest_) return sendFlight(TlsFailReason::KeyExchangeNotSent, "Failed to send ClientKeyExchange");
    return sendFlight(TlsFailReason::ClientCertNotSent, connection_.ownChain ? "Failed to send client certificate."
                                                                             : "Failed to send 0-length certificate.");
}

std::optional<TlsClientKeyExchange> ClientHandshake::buildClientKeyExchange() {
    LogContextExitor context(log_, "buildClientKeyExchange");
    const _vnPublicKey* serverKey = publicKeyOfFirst(results_.session.serverCerts, log_);
    if (!serverKey) return log_.fail("Failed to get the server cert's public key.");
    // Both versions are passed because the RSA premaster secret starts with the version that was
    // offered, not the one chosen (RFC 5246). An offer of TLS 1.2 answered with TLS 1.0 still
    // gives 03 03.
    if (!serverKeyExchange_)
        return buildClientKeyExchangeRsa(*serverKey, offer_.version, keys_.version, settings_.minRsaKeySize, log_);
    // The signature ties the ephemeral parameters to the certificate's key and to the randoms of
    // this handshake, so it is checked before the parameters are used.
    if (!verifyServerKeyExchange(*serverKeyExchange_, keys_, *serverKey, settings_.minRsaKeySize, log_))
        return std::nullopt;
    if (log_.verbose()) log_.LogInfo("Verified server key exchange.");
    return buildClientKeyExchangeEphemeral(*serverKeyExchange_, log_);
}

// Needs a CertificateRequest and an own chain with at least one certificate, the first being the
// one whose key signs.
bool ClientHandshake::queueCertificateVerify() {
    LogContextExitor context(log_, "certificateVerify");
    trace(log_, "Sending CertificateVerify...");
    const auto key = connection_.ownChain->front()->privateKey();
    if (!key) {
        return abort(Alert::InternalError, TlsFailReason::NoClientKey,
                     "Failed to get certificate's private key for sending the CertificateVerify");
    }
    const auto refuse = [this](TlsFailReason reason) -> bool {
        return fail(reason, "Failed to send client certificate verify message.");
    };
    const auto hash = chooseCertVerifyHash(*certificateRequest_, *key, keys_.version, log_);
    if (!hash || !checkRsaKeySize(*key, settings_.minRsaKeySize, log_)) return refuse(TlsFailReason::CertVerifyNotSent);
    // The signature covers the messages up to the ClientKeyExchange, so it is made before this
    // message itself joins the transcript.
    const auto signature = signDigest(*key, *hash, keys_.calcCertVerify(*hash, transcript_), log_);
    // The reason separates a key that is held here from an external one, for which isPrivateKey()
    // is false.
    if (!signature)
        return refuse(key->isPrivateKey() ? TlsFailReason::CertVerifyNotSent : TlsFailReason::ExternalKeyFailed);
    if (log_.verbose()) log_.LogDataLong("signatureSize", signature->signature.size());
    WireWriter out;
    signature->write(out, keys_.version);
    queueMessage(HandshakeType::CertificateVerify, out.take());
    return true;
}

bool ClientHandshake::receiveChangeCipherSpecAndFinished() {
    if (!awaitMessageOrChangeCipherSpec()) return false;
    // A server that issues a ticket sends it just before its ChangeCipherSpec, so one is taken
    // here and the wait starts again.
    if (nextIs(HandshakeType::NewSessionTicket)) {
        if (!processNewSessionTicket(take(), log_)) return malformed();
        if (!awaitMessageOrChangeCipherSpec()) return false;
    }
    // A message that still waits here came in place of the ChangeCipherSpec, and a Finished must
    // not be accepted before the keys change.
    if (hasMessage()) return unexpected("Did not receive the expected ChangeCipherSpec (3)");
    return receiveFinished("Verify data in Server FINISHED message is invalid (2).");
}

}  // namespace vantrel::tls
