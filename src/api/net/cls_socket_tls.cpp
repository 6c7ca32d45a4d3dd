// Starting, renegotiating and ending TLS on a Socket, and the certificates of its handshake.
#include "api/net/cls_socket.h"
#include "api/pki/cls_cert.h"
#include "core/string_edit.h"
#include "net/tls/fail_reason.h"
#include "net/tls/tls_channel.h"

namespace vantrel {
namespace {

using Header = MethodFrame::Header;

void logServerKey(const Certificate& certificate, LogBase& log) {
    const _vnPublicKey* publicKey = certificate.getCertPublicKey(log);
    const auto privateKey = certificate.privateKey();
    log.LogDataLong("certKeyType", static_cast<int>(publicKey ? publicKey->getKeyType() : KeyType::Rsa));
    log.LogDataLong("bHasPrivKeyInMemory", int{privateKey && privateKey->isPrivateKey()});
}

}  // namespace

bool ClsSocket::connectOrResume(const std::string& host, int port, bool tls, SocketParams& params, LogBase& log) {
    const auto attempt = [&] {
        return connection_->socket2Connect(host, port, tls, *this, maxReadIdleMs_, params, log);
    };
    // A resumed session would still speak for the certificate with which it began.
    if (std::exchange(sessionClientChain_, clientCertChain) != clientCertChain) tlsSession_.clearSessionInfo();
    const bool canResume = tlsSession_.isValidForReuse() && equalsIgnoreCase(host, lastConnectedHost_);
    params.sessionToResume = canResume ? &tlsSession_ : nullptr;
    bool connected = attempt();
    if (!connected && TlsFailReason{params.connectFailReason} == TlsFailReason::NoSecondServerHello)
        connected = fallBackToVersion(SslProtocol::Tls12, attempt);
    params.sessionToResume = nullptr;
    if (!connected) {
        // The session's certificate may be what was refused, and only a full handshake can bring its successor.
        if (tls && canResume) tlsSession_.clearSessionInfo();
        return false;
    }
    // A session must never be kept under the name of another host.
    if (!connection_->getSslSessionInfo(tlsSession_) && !canResume) tlsSession_.clearSessionInfo();
    return true;
}

bool ClsSocket::InitSslServer(ClsCert& cert) {
    MethodFrame call(*this, "InitSslServer", Header::VersionOnly);
    LogBase& log = call.log();
    if (!cert.certificate()) return finishMethod(call, log.fail("No certificate."));
    logServerKey(*cert.certificate(), log);
    mergeSysCerts(cert, log);

    if (connection_ && connection_->isSock2Connected(log)) {
        log.LogInfo("Socket is already connected.");
    } else {
        if (!connection_ || !carrier()->isListening()) {
            log.LogInfo("Creating internal socket...");
            if (!checkRecreate(log)) return finishMethod(call, false);
        }
        log.LogInfo("Socket not yet connected.");
        Ssl = true;
    }

    tlsServer_ = nullptr;
    const SharedCertChain chain = buildSslClientCertChain(cert.certificate(), systemCerts(), log);
    if (!chain) return finishMethod(call, log.fail("Unable to build server certificate chain."));
    log.LogDataLong("serverCertChainLen", chain->size());
    if (!acceptableCaNames_.empty()) log.LogDataLong("numAcceptableCAs", acceptableCaNames_.size());
    for (const std::string& name : acceptableCaNames_) log.LogData("acceptableCA_DN", name);
    tlsServer_ = std::make_shared<const TlsServerSetup>(TlsServerSetup{chain, acceptableCaNames_});
    connection_->initSslServer(tlsServer_);
    return finishMethod(call, true);
}

bool ClsSocket::AddSslAcceptableClientCaDn(std::string_view distinguishedName) {
    MethodFrame call(*this, "AddSslAcceptableClientCaDn", Header::VersionOnly);
    const std::string_view name = trimmed(distinguishedName);
    call.log().LogData("dn", name);
    if (name.empty()) return call.fail("Empty string passed in argument.");
    acceptableCaNames_.emplace_back(name);
    return call.finish(true);
}

int ClsSocket::get_NumSslAcceptableClientCAs() const {
    return connection_ ? static_cast<int>(connection_->acceptableClientCaDns().size()) : 0;
}

bool ClsSocket::GetSslAcceptableClientCaDn(int index, std::string& out) {
    MethodFrame call(*this, "GetSslAcceptableClientCaDn", Header::VersionOnly);
    if (!connection_) return call.fail("Not connected.");
    const std::vector<std::string> names = connection_->acceptableClientCaDns();
    const bool exists = static_cast<size_t>(index) < names.size();
    if (exists) out = names[index];
    return call.finish(exists);
}

CertList ClsSocket::receivedClientCerts(LogBase& log) const {
    if (!connection_) log.LogError("No socket.");
    const auto channel = connection_ ? connection_->tlsChannel() : nullptr;
    return channel ? channel->results().clientCerts : CertList();
}

Ref<ClsCert> ClsSocket::finishWithCert(MethodFrame& call, const Ref<Certificate>& certificate) {
    finishMethod(call, static_cast<bool>(certificate));
    return ClsCert::createFromCert(certificate, call.log(), &systemCerts());
}

int ClsSocket::get_NumReceivedClientCerts() {
    MethodFrame call(*this, "NumReceivedClientCerts", Header::VersionOnly);
    return static_cast<int>(receivedClientCerts(call.log()).size());
}

Ref<ClsCert> ClsSocket::GetReceivedClientCert(int index) {
    MethodFrame call(*this, "GetReceivedClientCert", Header::VersionOnly);
    const CertList certs = receivedClientCerts(call.log());
    const bool exists = static_cast<size_t>(index) < certs.size();
    return finishWithCert(call, exists ? Certificate::createFromX509(*certs[index]) : nullptr);
}

Ref<ClsCert> ClsSocket::GetSslServerCert() {
    MethodFrame call(*this, "GetSslServerCert", Header::VersionOnly);
    if (!connection_) return finishWithCert(call, call.log().fail("No socket, must call InitSslServer first."));
    return finishWithCert(call, connection_->getRemoteServerCerts(&systemCerts(), call.log()));
}

Ref<ClsCert> ClsSocket::GetMyCert() {
    MethodFrame call(*this, "GetMyCert", Header::VersionOnly);
    if (!connection_) return finishWithCert(call, call.log().fail("No socket."));
    const auto channel = connection_->tlsChannel();
    return finishWithCert(call, channel ? channel->ownCertificate() : nullptr);
}

bool ClsSocket::ConvertToSsl() {
    Call call(*this, "ConvertToSsl");
    return transfer(call, reading_, ReceiveFailReason, "Another thread is already reading this socket.",
                    [&](Call&) -> bool {
                        if (!checkConnection(ReceiveFailReason, call.log())) return false;
                        if (!connection_->isSock2Connected(call.log())) {
                            ReceiveFailReason = kNoConnection;
                            return call.log().fail("No connection is established (2)");
                        }
                        // SniHostname comes first here: the plain connection may lead to a relay.
                        const std::string host = SniHostname.empty() ? connection_->destination().host : std::string();
                        if (connection_->convertToTls(host, *this, MaxSendIdleMs, call.params, call.log())) return true;
                        ReceiveFailReason = failReasonOf(call.params);
                        return false;
                    });
}

bool ClsSocket::ConvertFromSsl() {
    Call call(*this, "ConvertFromSsl");
    return transfer(call, reading_, ReceiveFailReason, "Another thread is already reading this socket.",
                    [&](Call&) -> bool {
                        if (!connection_) return call.log().fail("No connection is established");
                        return connection_->convertFromTls(maxReadIdleMs_, call.params, call.log());
                    });
}

bool ClsSocket::TlsRenegotiate() {
    Call call(*this, "TlsRenegotiate");
    return transfer(
        call, writing_, SendFailReason, "Another thread is already writing this socket.", [&](Call&) -> bool {
            if (!checkConnection(SendFailReason, call.log())) return false;
            if (reading_) {
                ReceiveFailReason = kOtherCallRunning;
                return call.log().fail("Another thread is already reading this socket.");
            }
            const ResetToFalse guard(reading_);
            record("Renegotiate", asBytes("-"));
            return finishWrite(connection_->tlsRenegotiate(*this, MaxSendIdleMs, call.params, call.log()), call);
        });
}

}  // namespace vantrel
