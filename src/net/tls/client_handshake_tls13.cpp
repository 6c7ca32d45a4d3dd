// The client's handshake of TLS 1.3 (RFC 8446).
#include "crypto/hash/hash.h"
#include "net/tls/client_handshake.h"
#include "net/tls/tls13_key_schedule.h"
#include "net/tls/wire_writer.h"

namespace vantrel::tls {
namespace {

/// RFC 8446 section 4.4.3.
DataBuffer contentSignedByServer(HashId hash, ByteView transcript) {
    // The spaces, the text and a zero byte come before the transcript hash, so the signature
    // cannot pass for one made in another context. With SHA-256 that is 64 + 33 + 1 + 32 = 130
    // bytes.
    constexpr size_t kLeadingSpaces = 64;
    DataBuffer content;
    content.appendCharN(' ', kLeadingSpaces);
    content.append("TLS 1.3, server CertificateVerify");
    content.appendChar(0);
    content.append(_vnHash::hashBytes(transcript, hash));
    return content;
}

bool isAllowedInTls13(SignatureScheme scheme) {
    if (scheme.hash() == HashId::Sha1) return scheme.keyType() == KeyType::Rsa;
    return scheme.hash() != HashId::None && scheme.hash() != HashId::Md5;
}

}  // namespace

// Checks the retry request like a ServerHello, rewrites the transcript, sends a second hello with
// a new key share and reads the real ServerHello into hello_, which run() then checks again.
bool ClientHandshake::answerRetryRequest() {
    LogContextExitor context(log_, "ProcessHelloRetryRequest");
    if (log_.verbose()) log_.LogInfo("This is actually a TLS 1.3 HelloRetryRequest");
    // A copy, because takeServerHello() overwrites hello_ and the second hello has to be compared
    // with the request.
    const TlsServerHello request = hello_;
    if (!acceptVersion() || !acceptSuite()) return false;

    // The first hello stays in the transcript only as its hash.
    WireWriter restarted;
    // RFC 8446 puts a made-up message in place of the first hello: a type byte, a 3-byte length
    // and the hash, 36 bytes in all with SHA-256. The hash is that of the requested suite, so
    // acceptSuite() has to come first.
    restarted.u8(HandshakeType::MessageHash);
    restarted.prefixed24(_vnHash::hashBytes(transcriptBeforeLast(), keys_.suite->prfHash));
    // Adds the retry request itself unchanged. It is read from the old transcript, which is
    // replaced just afterwards.
    restarted.bytes(transcript_.view().subspan(transcriptBeforeLast().size()));
    transcript_ = restarted.take();

    offer_.isSecondHello = true;
    // The new pair replaces the first one, whose private key is gone from then on, so the
    // ServerHello must use the group of this second share.
    offer_.keyShare =
        &keyShare_.emplace(isClientGroup(request.keyShareGroup) ? request.keyShareGroup : NamedGroup::X25519);
    if (!sendClientHello() || !awaitMessageOrChangeCipherSpec()) return false;
    // The server may send a ChangeCipherSpec between its two hellos for the sake of middleboxes.
    // If that is what came, the ServerHello is still to be awaited.
    if (!hasMessage()) {
        readFailure_ = TlsFailReason::NoSecondServerHello;
        if (!awaitMessage()) return false;
    }
    if (!nextIs(HandshakeType::ServerHello)) return log_.fail("Did not receive the 2nd ServerHello.");
    if (!takeServerHello()) return false;
    // A second retry request is refused, so this cannot loop. The suite must stay the same because
    // the transcript was rewritten with its hash.
    if (!hello_.isRetryRequest && hello_.version == Version::Tls13 && hello_.suiteId == request.suiteId) return true;
    log_.LogError("The 2nd ServerHello does not agree with the HelloRetryRequest.");
    return malformed(Alert::IllegalParameter);
}

// Called once TLS 1.3 has been accepted, which acceptVersion() allows just with a key share, so
// keyShare_ has a value here.
bool ClientHandshake::computeTls13SharedSecret() {
    LogContextExitor context(log_, "computeTls13SharedSecret");
    if (hello_.keyShareGroup == NamedGroup::None) return log_.fail("Invalid ServerHello key_share group");
    const std::string group(groupName(hello_.keyShareGroup));
    if (hello_.keyShareGroup != keyShare_->group())
        return log_.fail("Missing our auto-generated " + group + " private key");
    // Within one group the public keys have one length, 32 bytes for X25519 and 65 for P-256, so
    // our own key gives the expected size.
    if (hello_.keyShare.size() != keyShare_->publicKey().size())
        return log_.fail("ServerHello " + group + " public key is missing or not the correct size.");
    auto secret = keyShare_->sharedSecret(hello_.keyShare, log_);
    if (!secret) return log_.fail("Failed to load/parse ServerHello " + group + " public key.");
    sharedSecret_ = std::move(*secret);
    return true;
}

bool ClientHandshake::runTls13() {
    if (!computeTls13SharedSecret())
        return abort(Alert::IllegalParameter, readFailure_, "Failed to compute TLS 1.3 shared secret.");
    // The handshake keys depend on the transcript up to the ServerHello, so they are derived
    // before another message is read.
    const Tls13KeySchedule handshakeKeys(*keys_.suite, sharedSecret_, transcript_);
    records_.installOutgoingParams(handshakeKeys.deriveKeys(Role::Client));
    if (!changeIncomingKeys(handshakeKeys.deriveKeys(Role::Server))) return false;
    // From here on a ChangeCipherSpec means nothing in TLS 1.3, but a server may still send one
    // for middleboxes.
    ignoreChangeCipherSpec_ = true;

    readFailure_ = TlsFailReason::Tls13Step;
    if (!receiveEncryptedExtensions() || !awaitMessage()) return false;
    readFailure_ = TlsFailReason::ReadFailed;
    if (!receiveServerIdentity13() || !tls13ProcessFinished(handshakeKeys) || !judgeServerCertificates()) return false;

    // The application secrets cover the transcript up to the server's Finished, so they must be
    // derived before the client queues anything of its own.
    const Tls13KeySchedule applicationKeys = handshakeKeys.forApplicationData(transcript_);
    if (!changeIncomingKeys(applicationKeys.deriveKeys(Role::Server))) return false;
    queueClientCertificates();
    // Covers the client's Certificate, if one was queued, but not the Finished that carries it, so
    // it belongs between the two.
    clientVerifyData_.assign(handshakeKeys.finishedVerifyData(Role::Client, transcript_));
    queueMessage(HandshakeType::Finished, clientVerifyData_);
    // Installed after the Finished is queued, since that message still goes out under the
    // handshake keys.
    records_.installOutgoingParams(applicationKeys.deriveKeys(Role::Client));
    return sendFlight(TlsFailReason::Tls13Step, "Failed to send our TLS 1.3 Finished message.") && complete();
}

bool ClientHandshake::receiveEncryptedExtensions() {
    const auto body = expect(HandshakeType::EncryptedExtensions);
    if (!body) return false;
    ByteReader in(*body);
    // The extensions are read just to check that their length fits. A body of 00 00 is a valid
    // empty list, while 00 05 followed by two bytes is incomplete.
    in.prefixed16();
    if (in.ok()) return true;
    log_.LogError(body->size() < sizeof(uint16_t) ? "Invalid EncrytpedExtensions handshake message."
                                                  : "Incomplete EncrytpedExtensions handshake message.");
    return malformed();
}

// The client's request is optional, but the certificate and its proof are not: this handshake has
// no mode in which the server goes without them.
bool ClientHandshake::receiveServerIdentity13() {
    if (nextIs(HandshakeType::CertificateRequest) && !(takeCertificateRequest() && awaitMessage())) return false;
    if (!nextIs(HandshakeType::Certificate)) return unexpected("Expected server certificates, but did not receive it.");
    if (!takeServerCertificates()) return false;
    const auto proof = expect(HandshakeType::CertificateVerify);
    return proof && tls13ProcessCertificateVerify(*proof);
}

bool ClientHandshake::tls13ProcessCertificateVerify(ByteView body) {
    LogContextExitor context(log_, "tls13ProcessCertificateVerify");
    const auto refuse = [this](Alert alert, std::string_view error) -> bool {
        return abort(alert, TlsFailReason::Unspecified, error);
    };
    const auto proof = processCertificateVerify(body, Version::Tls13, log_);
    if (!proof) return malformed();
    if (!isAllowedInTls13(proof->scheme)) {
        log_.LogDataLong("unsupportedHashAlg", proof->scheme.hashCode);
        return refuse(Alert::HandshakeFailure, {});
    }
    const CertList& certs = results_.session.serverCerts;
    if (certs.empty())
        return refuse(Alert::CertificateUnknown, "Unable to check CertificateVerify message: no certificate.");
    const _vnPublicKey* key = publicKeyOfFirst(certs, log_);
    if (!key) return refuse(Alert::BadCertificate, "Invalid public key DER.");
    if (!checkRsaKeySize(*key, settings_.minRsaKeySize, log_)) return refuse(Alert::InsufficientSecurity, {});

    // The transcript stops before the CertificateVerify, which cannot sign itself. Its hash is
    // that of the suite, while the signature uses the hash of its scheme, so 0x1302 can pair
    // SHA-384 here with SHA-256 below.
    const DataBuffer content = contentSignedByServer(keys_.suite->prfHash, transcriptBeforeLast());
    const SignatureOptions how{.hash = proof->scheme.hash(), .usePss = proof->scheme.isPss()};
    const SignatureCheck check = key->verifyTls13Signature(proof->signature, content, how, log_);
    // A signature that does not verify is decrypt_error (RFC 8446 section 4.4.3).
    if (check == SignatureCheck::Unusable)
        return refuse(Alert::DecryptError, "Unable to verify the CertificateVerify signature.");
    if (check != SignatureCheck::Valid)
        return refuse(Alert::DecryptError, "The CertificateVerify signature was invalid.");
    trace(log_, "CertificateVerify signature is valid.");
    return true;
}

bool ClientHandshake::tls13ProcessFinished(const Tls13KeySchedule& schedule) {
    LogContextExitor context(log_, "tls13ProcessFinished");
    const auto received = expect(HandshakeType::Finished);
    if (!received) return false;
    // Needs the schedule of the handshake keys, as the server's Finished is made with them, and
    // the transcript without the Finished itself.
    const DigestValue expected = schedule.finishedVerifyData(Role::Server, transcriptBeforeLast());
    if (constantTimeEqual(*received, expected)) return true;
    // The comparison has already failed here; the size just chooses the log text. The expected
    // size is that of the suite's hash, 32 bytes for SHA-256 and 48 for SHA-384.
    if (received->size() == expected.size()) {
        log_.LogError("Finished verify data does not match calculated verify data.");
    } else {
        log_.LogError("The verify data is not the expected size.");
        log_.LogDataLong("verifyDataSz", received->size());
        log_.LogDataLong("hashSz", expected.size());
    }
    return abort(Alert::DecryptError, TlsFailReason::Unspecified);
}

}  // namespace vantrel::tls
