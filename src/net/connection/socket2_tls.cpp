// The TLS layer of a Socket2.
#include "core/log_base.h"
#include "net/connection/socket2.h"
#include "net/tls/fail_reason.h"
#include "net/tls/tls_channel.h"

namespace vantrel {

void Socket2::discardClearReadAhead(std::string_view command, LogBase& log) {
    if (readAhead_.getViewSize() == 0) return;
    log.LogInfo("Discarding bytes that the server sent in the clear after its " + std::string(command) + " reply.");
    log.LogDataLong("numBytesDiscarded", readAhead_.getViewSize());
    readAhead_.clear();
}

bool Socket2::convertToTls(std::string_view host, _clsTcp& settings, uint32_t timeoutMs, SocketParams& params,
                           LogBase& log) {
    LogContextExitor context(log, "convertToTls", log.verbose());
    return startTls(TlsStart::Upgrade, host, settings, timeoutMs, params, log);
}

bool Socket2::startTls(TlsStart start, std::string_view host, _clsTcp& settings, uint32_t timeoutMs,
                       SocketParams& params, LogBase& log) {
    const std::scoped_lock lock(sendMutex_, receiveMutex_);
    params.initFlags();
    const auto refuse = [&](std::string_view error) {
        log.LogError(error);
        return params.failConnect(connect_fail::kInternalError);
    };
    // Such bytes would later be served as if TLS had protected them.
    if (readAhead_.getViewSize() > 0)
        return refuse("Cannot start TLS: bytes that arrived in the clear have not been read.");
    if (isTls()) return refuse("Cannot start TLS: the connection already has it.");
    auto* tlsSettings = dynamic_cast<_clsTls*>(&settings);
    if (!tlsSettings) return refuse("Cannot start TLS: this object has no TLS settings.");

    const auto channel = socket_->isServerSide()
                             ? std::make_shared<SChannelVantrel>(stream(), tlsServer_ ? *tlsServer_ : TlsServerSetup())
                             : std::make_shared<SChannelVantrel>(stream(), tls13Enabled_);
    if (channel->establish(start, host, *tlsSettings, {timeoutMs, params, log})) {
        setStream(channel);
        return true;
    }
    // A caller that overlooks the failure must not go on in the clear. A server without a certificate has sent nothing.
    if (tlsServer_ || !socket_->isServerSide()) socket_->closeSocketNow();
    return false;
}

bool Socket2::connectImplicitSsl(std::string_view host, int port, _clsTcp& settings, SocketParams& params,
                                 LogBase& log) {
    const auto attempt = [&] {
        LogContextExitor context(log, "connectImplicitSsl");
        return socket_->connectSocket(host, port, settings, params, log) &&
               startTls(TlsStart::Implicit, host, settings, idleTimeoutMs, params, log);
    };
    if (attempt()) return true;

    // Some servers and middleboxes choke on a hello that offers TLS 1.3.
    const TlsFailReason reason{params.connectFailReason};
    if (params.aborted || (reason != TlsFailReason::NoServerHello && reason != TlsFailReason::Tls13Step)) return false;
    auto& tlsSettings = dynamic_cast<_clsTls&>(settings);
    const TlsVersionRange& range = tlsVersionRange(tlsSettings.protocol);
    const bool wasEnabled = tls13Enabled_ && !log.hasUncommonOption("DisableTls13");
    if (!wasEnabled || range.highest != tls::Version::Tls13 || range.isExact()) return false;
    tls13Enabled_ = false;
    log.LogError("Failed to read the TLS server hello.  Retry without TLS 1.3");
    return tlsSettings.fallBackFrom(tls::Version::Tls13, attempt);
}

bool Socket2::convertFromTls(uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "convertFromTls");
    const std::scoped_lock lock(sendMutex_, receiveMutex_);
    const auto channel = tlsChannel();
    if (!channel) return log.fail("Not a TLS connection.");
    readAhead_.append(channel->dropTls({timeoutMs, params, log}));
    setStream(channel->transport());
    return !socket_->isInvalidSocket() || log.fail("Socket is invalid after converting from TLS.");
}

bool Socket2::tlsRenegotiate(_clsTls& settings, uint32_t timeoutMs, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "socket2_tlsRenegotiate");
    const std::scoped_lock lock(sendMutex_, receiveMutex_);
    const auto channel = tlsChannel();
    if (!channel) return log.fail("This is not a TLS connection.");
    if (!channel->initiateRenegotiate(settings, {timeoutMs, params, log})) return false;
    return !params.abortCheck(log) || log.fail("Socket SendBytes2 aborted by application.");
}

std::shared_ptr<SChannelVantrel> Socket2::tlsChannel() const {
    return std::dynamic_pointer_cast<SChannelVantrel>(stream());
}

bool Socket2::getSslSessionInfo(TlsSessionInfo& session) const {
    const auto channel = tlsChannel();
    if (channel) session = channel->results().session;
    return channel != nullptr;
}

Ref<Certificate> Socket2::getRemoteServerCerts(SystemCerts* repository, LogBase& log) const {
    const auto channel = tlsChannel();
    if (!channel) {
        if (log.verbose()) log.LogError("Connection is not SSL/TLS.");
        return nullptr;
    }
    LogContextExitor context(log, "getRemoteServerCerts");
    const CertList certs = channel->results().session.serverCerts;
    if (repository) repository->addCertificates(certs, log);
    return certs.empty() ? nullptr : Certificate::createFromX509(*certs.front());
}

bool Socket2::isServerCertVerified() const {
    const auto channel = tlsChannel();
    return channel && channel->results().serverCertVerified;
}

std::vector<std::string> Socket2::acceptableClientCaDns() const {
    if (const auto channel = tlsChannel()) return channel->results().acceptableCaNames;
    return tlsServer_ ? tlsServer_->acceptableCaNames : std::vector<std::string>();
}

}  // namespace vantrel
