/*
 * Runs the server's half of one handshake as a fixed chain of steps in run(): read the
 * ClientHello, settle version and suite, send the flight up to ServerHelloDone, take the client's
 * certificate, key exchange and proof, then exchange ChangeCipherSpec and Finished. The steps pass
 * results on through hello_, keys_ and results_, so their order matters. Incoming messages are
 * awaited, tested with nextIs and consumed with take, while their transcript feeds the key
 * derivation and the check of the client's signature. The first step that returns false ends the
 * handshake.
 */
#include "net/tls/server_handshake.h"

#include <algorithm>

#include "net/tls/chain_validation.h"

namespace vantrel::tls {
namespace {

/// The curves of RFC 8422: secp256r1, secp384r1, secp521r1, x25519 and x448.
constexpr uint16_t kModernCurves[] = {23, 24, 25, 29, 30};

/// RFC 8422 section 5.1.2: a client that lists one of these curves must take uncompressed points.
bool refusesUncompressedPoints(const TlsClientHello& hello) {
    const auto isModern = [](NamedGroup group) {
        return std::ranges::count(kModernCurves, static_cast<uint16_t>(group)) != 0;
    };
    // A client that lists none of these curves passes even without uncompressed points;
    // chooseSuite then reports it as unable to do ECDHE.
    return !hello.acceptsUncompressedPoints && std::ranges::any_of(hello.groups, isModern);
}

// The empty key stands in for a missing one, so that privateKey_ is not null and the constructor
// and later checks can dereference it.
std::shared_ptr<const _vnPublicKey> privateKeyOf(const Certificate& cert) {
    const auto key = cert.privateKey();
    return key ? key : std::make_shared<_vnPublicKey>();
}

}  // namespace

// Reads ownChain->front(), so the chain must be set and hold a certificate. Members are
// initialised in the order of their declaration: privateKey_ and hello_ must stay ahead of
// agreement_ in the class, which is given both.
ServerHandshake::ServerHandshake(Connection& connection, const Call& call)
    : Handshake(connection, call),
      privateKey_(privateKeyOf(*connection.ownChain->front())),
      agreement_(hello_, keys_, *privateKey_) {}

bool ServerHandshake::run() {
    LogContextExitor context(log_, "serverHandshake2");
    readFailure_ = TlsFailReason::NoClientHello;
    if (renegotiating_ && !hasMessage()) {
        trace(log_, "Sending HelloRequest...");
        queueMessage(HandshakeType::HelloRequest, {});
        if (!sendFlight(TlsFailReason::Unspecified, "Failed to send HelloRequest.")) return false;
    }
    if (!svrReadClientHello()) return fail(readFailure_, "Failed to receive ClientHello.");
    // The version comes first: checkFallback compares with the highest_ set here, and chooseSuite
    // needs the version to pick a signature hash and a suite.
    if (!svrChooseProtocolVersion())
        return abort(Alert::ProtocolVersion, TlsFailReason::NoCommonVersion,
                     "Unable to agree on a TLS protocol version.");
    if (!checkFallback()) return false;
    // The list of compression methods must hold the null method (RFC 5246 section 7.4.1.2).
    if (!hello_.offersNoCompression)
        return abort(Alert::IllegalParameter, TlsFailReason::NoCommonSuite,
                     "Unable to select suitable compression method.");
    if (!chooseSuite()) return abort(Alert::HandshakeFailure, TlsFailReason::NoCommonSuite);

    readFailure_ = TlsFailReason::ReadFailed;
    if (!sendServerFlight() || !receiveClientCertificate() || !svrProcessClientKeyExchange()) return false;
    if (!receiveCertificateVerifyAndChangeCipherSpec()) return false;
    if (!receiveFinished("Verify data in client FINISHED message is invalid.")) return false;
    // The server finishes last in a full handshake, so its own Finished goes out after the
    // client's has been checked.
    queueChangeCipherSpecAndFinished();
    return sendFlight(TlsFailReason::ChangeCipherSpecNotSent, "Failed to send ChangeCipherSpec") && complete();
}

bool ServerHandshake::svrReadClientHello() {
    LogContextExitor context(log_, "svrReadClientHello");
    trace(log_, "bInitialHandshake", !renegotiating_);
    // Success means that a message or a ChangeCipherSpec has arrived; hasMessage() tells which.
    // Waiting for both lets a misplaced ChangeCipherSpec get its own error.
    if (!awaitMessageOrChangeCipherSpec()) return false;
    if (!nextIs(HandshakeType::ClientHello)) {
        log_.LogError(hasMessage() ? "Expected ClientHello but did not receive it."
                                   : "Received ChangeCipherSpec while trying to read ClientHello.");
        return malformed(Alert::UnexpectedMessage);
    }
    auto hello = processClientHello(take(), log_);
    if (!hello) return malformed(Alert::DecodeError);
    hello_ = std::move(*hello);
    if (refusesUncompressedPoints(hello_)) {
        log_.LogError("The client lists elliptic curves but not the uncompressed point format.");
        return malformed(Alert::IllegalParameter);
    }
    if (!checkRenegotiationData()) return malformed(Alert::HandshakeFailure);
    trace(log_, "Received ClientHello!");
    return true;
}

/// RFC 5746 sections 3.6 and 3.7. A client that does not tie the new handshake to the old one may not renegotiate at
/// all, since a man in the middle could have made the old one (section 4.4).
bool ServerHandshake::checkRenegotiationData() {
    secureRenegotiation_ = hello_.supportsSecureRenegotiation();
    if (!renegotiating_) {
        // A first handshake has no earlier one to prove, so the extension may be missing or empty
        // but must carry no data.
        return !hello_.renegotiationData || hello_.renegotiationData->empty() ||
               log_.fail("The renegotiation_info of a first ClientHello is not empty.");
    }
    if (!connection_.secureRenegotiation)
        return log_.fail("The client did not support secure renegotiation in the first handshake.");
    // Without it the new master secret could again be one that a man in the middle shares (RFC 7627 section 5.3).
    if (connection_.extendedMasterSecret && !hello_.extendedMasterSecret)
        return log_.fail("The client used the extended master secret before, but its new hello leaves it out.");
    if (hello_.hasRenegotiationScsv) return log_.fail("A renegotiating ClientHello has the renegotiation SCSV.");
    if (!hello_.renegotiationData) {
        log_.LogError("Client does not support the secure renegotiation_info extension.");
        return log_.fail("Refusing to renegotiate with a client that does not prove the earlier handshake.");
    }
    // The client proves the earlier handshake with the verify data of its own last Finished. The
    // server answers with both halves in sendServerFlight.
    if (constantTimeEqual(*hello_.renegotiationData, connection_.clientVerifyData)) {
        log_.LogInfo("Client renegotiation verify data is correct.");
    } else {
        log_.LogError("Client renegotiation verify data does not match.");
        log_.LogDataLong("receivedVerifyDataSize", hello_.renegotiationData->size());
        log_.LogDataHex("receivedVerifyData", *hello_.renegotiationData);
        log_.LogDataHex("savedClientVerifyData", connection_.clientVerifyData);
        log_.LogDataHex("savedServerVerifyData", connection_.serverVerifyData);
        return false;
    }
    return true;
}

/// The upper end of an "or lower" setting is not applied.
bool ServerHandshake::svrChooseProtocolVersion() {
    LogContextExitor context(log_, "svrChooseProtocolVersion");
    // A later major version is a client that also speaks ours (RFC 5246 appendix E.1).
    if (majorOf(hello_.version) < majorOf(Version::Ssl30)) return log_.fail("Unexpected SSL/TLS major version number.");
    const TlsVersionRange& range = tlsVersionRange(settings_.protocol);
    // TLS 1.2 is the ceiling of this class, so a setting that starts above it is brought down to
    // it.
    const Version least = std::min(range.lowest, Version::Tls12);
    if (hello_.version < least) {
        log_.LogError("Server requires higher TLS version than what client can accept.");
        log_.LogDataLong(range.isExact() ? "reqMinorVersion" : "minMinorVersion", minorOf(least));
        log_.LogDataLong("clientMaxMinorVersion", minorOf(hello_.version));
        return false;
    }
    // With a setting of TLS 1.0 or higher, a client that offers TLS 1.1 gets min(1.1, 1.2) = 1.1.
    // With exactly TLS 1.1, a client that offers TLS 1.2 gets min(1.2, 1.1) = 1.1. The result
    // cannot fall below `least`, since the hello has passed that test.
    highest_ = range.isExact() ? least : Version::Tls12;
    keys_.version = std::min(hello_.version, highest_);
    trace(log_, "Choosing " + std::string(tlsVersionName(keys_.version)));
    records_.setVersion(keys_.version);
    return true;
}

/// A client that retries with a lower version after a failure says so; when we could have given it more, something on
/// the way made the first attempt fail (RFC 7507).
bool ServerHandshake::checkFallback() {
    // With highest_ at TLS 1.2, a hello for TLS 1.1 with the SCSV is refused, while one for TLS
    // 1.2 goes on. svrChooseProtocolVersion must have set highest_ before this.
    if (!hello_.hasFallbackScsv || hello_.version >= highest_) return true;
    log_.LogDataLong("clientMinorVersion", minorOf(hello_.version));
    return abort(Alert::InappropriateFallback, TlsFailReason::NoCommonVersion,
                 "The client fell back to a lower version than this server supports.");
}

bool ServerHandshake::chooseSuite() {
    LogContextExitor context(log_, "buildServerHello");
    const _vnPublicKey* key = publicKeyOfFirst(*connection_.ownChain, log_);
    const KeyType keyType = key ? key->getKeyType() : KeyType::Rsa;
    switch (keyType) {
        case KeyType::Rsa: trace(log_, "Using an RSA-based server certificate..."); break;
        case KeyType::Ecc: trace(log_, "Using an ECDSA-based server certificate..."); break;
        case KeyType::Dsa: trace(log_, "Using an DSA-based server certificate..."); break;
        default: trace(log_, "Unknown type of server certificate.");
    }
    // The hash is sought before the suite because its absence is no failure yet: it goes to
    // pickCipherSuite as a missing capability, and RSA key exchange needs no signature from the
    // server.
    signatureHash_ = chooseServerKeyExchangeHash(hello_.signatureSchemes, keys_.version);
    if (!signatureHash_) log_.LogInfo("The client accepts no signature that this server makes.");
    const ClientCapabilities client{.ecdhe = agreement_.sharesGroup() && hello_.acceptsUncompressedPoints,
                                    .signedKeyExchange = signatureHash_.has_value()};
    keys_.suite = pickCipherSuite(settings_.allowedCiphers, hello_.suites, keys_.version, keyType, client, log_);
    if (!keys_.suite) return false;
    // Both randoms must be in place before sendServerFlight: the server's goes out in the
    // ServerHello, and the signature of the ServerKeyExchange covers both.
    keys_.clientRandom = hello_.random;
    keys_.serverRandom = createRandom();
    // SSL 3.0 has no such derivation (RFC 7627 section 5.2).
    extendedMasterSecret_ = hello_.extendedMasterSecret && keys_.version != Version::Ssl30;
    results_.version = keys_.version;
    results_.suite = keys_.suite;
    // Later steps take a non-empty list as a certificate sent in this handshake and demand a proof
    // for it, so leftovers from an earlier one must go.
    results_.clientCerts.clear();
    return true;
}

bool ServerHandshake::sendServerFlight() {
    LogContextExitor context(log_, "compileToServerHelloDone");
    std::optional<DataBuffer> keyExchange;
    // With RSA key exchange the client encrypts to the key in the certificate, so there is no
    // ServerKeyExchange. Otherwise it is built before any message is queued, so a failure aborts
    // without a half-built flight. The dereference needs signatureHash_ to be set; chooseSuite
    // tells pickCipherSuite when it is not.
    if (keys_.suite->keyExchange != KeyExchange::Rsa) {
        keyExchange = agreement_.buildServerKeyExchange(*signatureHash_, settings_.minRsaKeySize, log_);
        if (!keyExchange) return abort(Alert::InternalError, TlsFailReason::Internal);
    }
    // The client's verify data comes first, then the server's, as RFC 5746 lays down. The view
    // taken below points into this buffer, which must live until the ServerHello is compiled.
    DataBuffer verifyData = connection_.clientVerifyData;
    verifyData.append(connection_.serverVerifyData);
    const auto renegotiationData =
        hello_.supportsSecureRenegotiation() ? std::optional(verifyData.view()) : std::nullopt;

    queueMessage(HandshakeType::ServerHello,
                 compileServerHello(keys_, {renegotiationData, hello_.offersPointFormats, extendedMasterSecret_}));
    queueMessage(HandshakeType::Certificate, buildCertificatesMessage(*connection_.ownChain, log_));
    if (keyExchange) queueMessage(HandshakeType::ServerKeyExchange, *keyExchange);
    trace(log_, "NumAcceptableCaDNs", results_.acceptableCaNames.size());
    // receiveClientCertificate tests the same list, so a certificate is demanded exactly when one
    // was requested here.
    if (results_.acceptableCaNames.empty()) {
        trace(log_, "Not sending a CertificateRequest because app did not provide acceptable DN's");
        trace(log_, "*** Make sure to call AddSslAcceptableClientCaDn prior to calling InitSslServer.");
    } else {
        queueMessage(HandshakeType::CertificateRequest,
                     buildCertificateRequest(results_.acceptableCaNames, keys_.version, log_));
    }
    queueMessage(HandshakeType::ServerHelloDone, {});
    if (!sendFlight(TlsFailReason::ServerFlightNotSent, {})) return false;
    trace(log_, "Sent handshake messages up to and including ServerHelloDone.");
    return true;
}

bool ServerHandshake::receiveClientCertificate() {
    if (!awaitMessage()) return false;
    if (nextIs(HandshakeType::Certificate)) return svrProcessCertificate();
    if (nextIs(HandshakeType::CertificateUrl)) {
        trace(log_, "Logging received client certificate URL....");
        // The message is consumed so that the ClientKeyExchange is next, but the URL does not
        // count as a certificate: with acceptable CA names set, the handshake still fails below.
        take();
    }
    return results_.acceptableCaNames.empty() ||
           fail(TlsFailReason::ClientCertRejected,
                "The server requires a valid client cert, but the client provided none.");
}

bool ServerHandshake::svrProcessCertificate() {
    LogContextExitor context(log_, "svrProcessCertificate");
    auto certs = processTlsCertificates(take(), keys_.version, log_);
    if (!certs) return malformed();
    // Stored before validation; a non-empty list makes receiveCertificateVerifyAndChangeCipherSpec
    // insist on a CertificateVerify, whether or not authorities are configured.
    results_.clientCerts = std::move(*certs);
    if (log_.verboseTls()) {
        log_.LogInfo("Logging received client certificates....");
        logCertificates(results_.clientCerts, log_);
    }
    if (results_.acceptableCaNames.empty()) {
        log_.LogInfo(
            "The acceptable client cert DN authorities is empty.  Client certs from any authority will be accepted.");
        return true;
    }
    return validateClientCerts(results_.clientCerts, results_.acceptableCaNames, settings_.systemCerts(), log_) ||
           abort(Alert::UnsupportedCertificate, TlsFailReason::ClientCertRejected, "Client certificate not verified.");
}

bool ServerHandshake::svrProcessClientKeyExchange() {
    const auto body = expect(HandshakeType::ClientKeyExchange, "Expected to receive the ClientKeyExchange message.");
    if (!body) return false;
    LogContextExitor context(log_, "svrProcessClientKeyExchange");
    const auto exchangeKeys = agreement_.processClientKeyExchange(*body, log_);
    if (!exchangeKeys) return malformed();
    // The client's public value and the RSA key size are checked before premasterSecret computes
    // anything with them.
    if (!agreement_.checkClientPublicValue(*exchangeKeys, log_))
        return abort(Alert::IllegalParameter, TlsFailReason::KeyExchangeRejected);
    if (!checkRsaKeySize(*privateKey_, settings_.minRsaKeySize, log_))
        return abort(Alert::InsufficientSecurity, TlsFailReason::KeyExchangeRejected);
    const auto premaster = agreement_.premasterSecret(*exchangeKeys, log_);
    if (!premaster) {
        if (keys_.suite->isEcdhe()) log_.LogError("Failed to load clients's ECDH public key.");
        return abort(keys_.suite->isEcdhe() ? Alert::IllegalParameter : Alert::InternalError,
                     TlsFailReason::KeyExchangeRejected);
    }
    // The transcript now ends with the ClientKeyExchange.
    if (extendedMasterSecret_) {
        // This secret is bound to the hash of the handshake messages so far, so it must be
        // computed before another message is taken in. The ordinary one is derived from the
        // premaster secret and the two randoms.
        keys_.computeExtendedMasterSecret(*premaster, transcript_);
    } else {
        keys_.computeMasterSecret(*premaster);
    }
    return true;
}

bool ServerHandshake::receiveCertificateVerifyAndChangeCipherSpec() {
    if (!awaitMessageOrChangeCipherSpec()) return false;
    if (nextIs(HandshakeType::CertificateVerify)) {
        if (!svrProcessCertificateVerify() || !awaitMessageOrChangeCipherSpec()) return false;
    } else if (!results_.clientCerts.empty()) {
        // Anyone can send a certificate; only the signature shows whose it is.
        return unexpected("Expected CertifificateVerify, but did not receive it..");
    }
    // The wait succeeded, so no message means that a ChangeCipherSpec is what arrived.
    if (hasMessage()) return unexpected("Did not receive the expected ChangeCipherSpec");
    trace(log_, "ChangeCipherSpec has been received.");
    return true;
}

bool ServerHandshake::svrProcessCertificateVerify() {
    LogContextExitor context(log_, "svrProcessCertificateVerify");
    const auto refuse = [this](Alert alert, std::string_view error) -> bool {
        return abort(alert, TlsFailReason::CertVerifyRejected, error);
    };
    const auto proof = processCertificateVerify(take(), keys_.version, log_);
    if (!proof) return malformed();
    const HashId hash = proof->hash(keys_.version);
    if (hash == HashId::None || proof->scheme.isPss()) {
        log_.LogDataLong("unsupportedHashAlg", proof->scheme.hashCode);
        return refuse(Alert::UnexpectedMessage, {});
    }
    // A weaker digest than the ones asked for would let a man in the middle forge the client's proof (RFC 5246
    // section 7.4.8).
    if (keys_.version >= Version::Tls12 && !isRequestedByServer(proof->scheme)) {
        log_.LogDataLong("hashAlg", proof->scheme.hashCode);
        log_.LogDataLong("signatureAlg", proof->scheme.signatureCode);
        return refuse(Alert::IllegalParameter, "The client signed with a scheme that the server did not ask for.");
    }
    // Needed before the key is read: receiveCertificateVerifyAndChangeCipherSpec calls this method
    // on any CertificateVerify, with or without a certificate before it.
    if (results_.clientCerts.empty()) {
        return refuse(Alert::UnexpectedMessage,
                      "Unable to check CertificateVerify message: did not receive client certificate.");
    }
    const _vnPublicKey* key = publicKeyOfFirst(results_.clientCerts, log_);
    if (!key) return refuse(Alert::CertificateUnknown, "Failed to get public key from client certificate.");
    if (!key->isRsa()) return refuse(Alert::CertificateUnknown, "Non-RSA keys not supported.");
    if (!checkRsaKeySize(*key, settings_.minRsaKeySize, log_)) return refuse(Alert::InsufficientSecurity, {});
    trace(log_, "sigLen", proof->signature.size());

    // The signature covers the messages before the CertificateVerify. That message is already in
    // the transcript, having been taken above, so the transcript without its last message is
    // hashed.
    const DigestValue digest = keys_.calcCertVerify(hash, transcriptBeforeLast());
    const SignatureCheck check = verifyDigest(*key, *proof, keys_.version, digest, log_);
    // A signature that does not verify is decrypt_error (RFC 5246 section 7.2.2).
    if (check == SignatureCheck::Unusable) {
        if (keys_.version < Version::Tls12)
            return refuse(Alert::DecryptError, "Failed to decode CertificateVerify signature.");
        log_.LogError("Failed to unsign CertificateVerify signature.");
        return refuse(
            Alert::DecryptError,
            "It is likely the wrong certificate, and thus the wrong public key was used to unsign/verify this "
            "signature.");
    }
    // Compares with Valid rather than with a list of failures, so that a result added later is
    // refused too.
    if (check != SignatureCheck::Valid) return refuse(Alert::DecryptError, "CertificateVerify signature is invalid.");
    trace(log_, "CertificateVerify signature is valid.");
    return true;
}

}  // namespace vantrel::tls
