// How a channel starts, and restarts, its handshakes.
#include "core/ascii.h"
#include "core/string_edit.h"
#include "json/last_json_data.h"
#include "net/socket/ip_address.h"
#include "net/tls/client_handshake.h"
#include "net/tls/server_checks.h"
#include "net/tls/server_handshake.h"
#include "net/tls/tls_channel.h"

namespace vantrel {

using namespace tls;

namespace {

/// A literal address is no name (RFC 6066 section 3).
bool isServerName(std::string_view host, const LogBase& log) {
    if (host == "localhost") return log.hasUncommonOption("TlsAllowSniLocalhost");
    return !host.empty() && host != "*" && !parseIpv4(host) && !parseIpv6(trimmed(host, "[]"));
}

/// The bytes of a handshake are no part of the caller's percent done.
class ScopedPercentSuspension {
public:
    explicit ScopedPercentSuspension(ProgressMonitor& progress)
        : progress_(progress), previous_(std::exchange(progress.percentSuspended, true)) {}
    ScopedPercentSuspension(const ScopedPercentSuspension&) = delete;
    ~ScopedPercentSuspension() { progress_.percentSuspended = previous_; }

private:
    ProgressMonitor& progress_;
    bool previous_;
};

void reportFailedHandshake(TlsStart start, Role role, const std::string& logSuffix, const Call& call) {
    call.log.LogError((role == Role::Client ? "Client handshake failed." : "Server handshake failed.") + logSuffix);
    if (start == TlsStart::Upgrade) call.log.LogDataBool("connectionClosed", call.params.connectionClosed);
    if (start == TlsStart::Accept) call.params.progress.progressInfo("TlsHandshake", "Failed");
}

void reportEstablished(TlsStart start, LogBase& log) {
    if (start == TlsStart::OverSsh) log.LogInfo("Secure Channel through SSH Established.");
    if (start == TlsStart::Upgrade && log.verbose()) log.LogInfo("Secure Channel Established.");
    if (start == TlsStart::Implicit && log.verbose()) log.LogInfo("SSL/TLS Channel Established.");
}

uint32_t keyUsageOfServer(const HandshakeResults& results) {
    return results.suite ? serverKeyUsage(*results.suite) : kUsageDigitalSignature;
}

}  // namespace

SChannelVantrel::SChannelVantrel(std::shared_ptr<ByteStream> transport, bool tls13Enabled)
    : transport_(std::move(transport)), connection_(*transport_, Role::Client) {
    connection_.tls13Enabled = tls13Enabled;
}

SChannelVantrel::SChannelVantrel(std::shared_ptr<ByteStream> transport, const TlsServerSetup& server)
    : transport_(std::move(transport)), connection_(*transport_, Role::Server) {
    connection_.ownChain = server.chain;
    connection_.results.acceptableCaNames = server.acceptableCaNames;
}

bool SChannelVantrel::establish(TlsStart start, std::string_view host, _clsTls& settings, const Call& call) {
    LogBase& log = call.log;
    const std::string logSuffix = start == TlsStart::Accept ? "" : " (" + std::to_string(static_cast<int>(start)) + ")";
    const bool isClient = connection_.role == Role::Client;
    call.params.initFlags();
    call.params.tlsCloseNotifyReceived = false;
    if (!isClient && !connection_.ownChain) {
        log.LogError("No server certificate has been specified.");
        return failWith(TlsFailReason::NoServerCertificate, call.params);
    }
    if (log.hasUncommonOption("DisableTls13")) connection_.tls13Enabled = false;
    if (log.hasUncommonOption("EnableTls13")) connection_.tls13Enabled = true;
    adoptSettings(settings, log);
    if (isClient) {
        host = trimmed(host);
        chooseServerName(host, log);
        expectedHost_ = connection_.sniHostname.empty() ? host : connection_.sniHostname;
        connection_.expectedHost = expectedHost_;
    }

    call.params.progress.progressInfo("SslHandshake", "Starting");
    if (!runHandshake(call, &settings)) {
        reportFailedHandshake(start, connection_.role, logSuffix, call);
        return false;
    }
    call.params.progress.progressInfo(start == TlsStart::Accept ? "TlsHandshake" : "SslHandshake", "Finished");
    if (isClient && !checkServer(logSuffix, call)) return false;
    reportEstablished(start, log);
    return true;
}

bool SChannelVantrel::initiateRenegotiate(_clsTls& settings, const Call& call) {
    LogContextExitor context(call.log, "initiateRenegotiate");
    const std::lock_guard receiving(receiveLock_);
    const std::lock_guard sending(connection_.records.sendLock());
    call.params.initFlags();
    if (connection_.results.version == Version::Tls13) return call.log.fail("TLS 1.3 has no renegotiation.");
    // Without RFC 5746 nothing ties the new handshake to this one, whose start a man in the middle may have made.
    if (connection_.role == Role::Server && !connection_.secureRenegotiation)
        return call.log.fail("The client does not support secure renegotiation, so it may not renegotiate.");
    {
        const std::lock_guard changing(resultsLock_);
        adoptSettings(settings, call.log);
    }
    if (connection_.role == Role::Client) chooseServerName("*", call.log);
    return renegotiate(call, &settings);
}

void SChannelVantrel::adoptSettings(_clsTls& settings, LogBase& log) {
    settings.TlsVersion.clear();
    settings.TlsCipherSuite.clear();
    if (isBestPractices(settings.allowedCiphers)) settings.minRsaKeySize = TlsSettings::kDefaultMinRsaKeySize;
    if (connection_.role == Role::Server) {
        trim2(settings.allowedCiphers);
        if (isKeywordList(settings.allowedCiphers)) settings.allowedCiphers = upperAscii(settings.allowedCiphers);
    }
    connection_.settings = settings;
    if (connection_.role == Role::Server) return;

    const SharedCertChain& chain = connection_.ownChain = settings.clientCertChain;
    if (chain) reportCertChainJson(*chain, "tls.params", log);
    if (!log.verbose() && !log.verboseTls()) return;
    LogContextExitor context(log, "cacheClientCerts");
    log.LogInfo(chain ? "Cached TLS client certificates." : "Client cert chain is NULL.");
    if (chain) logCertChain(*chain, log);
}

void SChannelVantrel::chooseServerName(std::string_view host, LogBase& log) {
    std::string& name = connection_.sniHostname;
    name = isServerName(host, log) ? host : connection_.settings.SniHostname;
    if (!name.empty()) lastJsonData(log).updateString("tls.params.sniHostname", name);
}

bool SChannelVantrel::runHandshake(const Call& call, _clsTls* reportTo) {
    const bool isClient = connection_.role == Role::Client;
    LogContextExitor context(call.log, isClient ? "clientHandshake" : "serverHandshake");
    const ScopedPercentSuspension suspension(call.params.progress);
    const auto run = [&](auto&& handshake) {
        const bool completed = handshake.run();
        if (!completed && connection_.isEstablished() && !handshake.wasDeclined()) connection_.records.terminate(call);
        return completed;
    };
    const bool completed = isClient ? run(ClientHandshake(connection_, call)) : run(ServerHandshake(connection_, call));
    // A handshake that ends before a suite is chosen reads back as "NONE" and "NULL".
    if (reportTo) {
        const CipherSuite* suite = connection_.results.suite;
        reportTo->TlsVersion = suite ? tlsVersionName(connection_.results.version) : "NONE";
        reportTo->TlsCipherSuite = suite ? suite->name : "NULL";
    }
    return completed;
}

/// The certificates of a resumed session are checked again, since the settings may have changed.
bool SChannelVantrel::checkServer(std::string_view logSuffix, const Call& call) {
    const TlsSettings& settings = connection_.settings;
    const CertList& certs = connection_.results.session.serverCerts;
    const bool judged = connection_.results.serverCertJudged;
    if (!judged &&
        !checkServerCert(certs, expectedHost_, settings, keyUsageOfServer(connection_.results), call.params, call.log))
        return call.log.fail("Server certificate verification failed." + std::string(logSuffix));
    connection_.results.serverCertVerified = settings.RequireSslCertVerify;
    return checkServerCertRequirement(certs, settings, call.params, call.log) ||
           call.log.fail("Server certificate did not have the user-specified requirement." + std::string(logSuffix));
}

/// Senders are held back until the new certificate has been checked.
bool SChannelVantrel::renegotiate(const Call& call, _clsTls* reportTo) {
    const std::lock_guard sending(connection_.records.sendLock());
    const std::lock_guard changing(resultsLock_);
    bool succeeded = runHandshake(call, reportTo);
    if (succeeded && connection_.role == Role::Client && !checkServer({}, call)) {
        connection_.records.terminate(call);
        succeeded = false;
    }
    hasHeldData_ = !connection_.heldData.empty();
    return succeeded;
}

HandshakeResults SChannelVantrel::results() const {
    const std::lock_guard reading(resultsLock_);
    return connection_.results;
}

Ref<Certificate> SChannelVantrel::ownCertificate() const {
    const std::lock_guard reading(resultsLock_);
    return connection_.ownChain ? connection_.ownChain->front() : nullptr;
}

}  // namespace vantrel
