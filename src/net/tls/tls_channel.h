// TLS as a byte stream over another byte stream.
#pragma once

#include "net/tls/tls_connection.h"

namespace vantrel {

/// What makes a socket a TLS server.
struct TlsServerSetup {
    SharedCertChain chain;
    /// With any of these a client must present a certificate.
    std::vector<std::string> acceptableCaNames;
};

/// Which words the log uses for a failure.
enum class TlsStart { Upgrade = 1, OverSsh = 2, Implicit = 3, Accept };

/// One TLS connection: run one of the two first handshakes, and if that succeeds use it as a stream. A failure leaves
/// its reason in the SocketParams; the handshakes also write TlsVersion and TlsCipherSuite of the settings.
class SChannelVantrel final : public ByteStream {
public:
    /// `tls13Enabled` can be overridden by the options "EnableTls13" and "DisableTls13".
    SChannelVantrel(std::shared_ptr<ByteStream> transport, bool tls13Enabled);
    SChannelVantrel(std::shared_ptr<ByteStream> transport, const TlsServerSetup& server);

    /// Includes the checks of the server's certificate that the settings ask for. A server ignores `host`.
    [[nodiscard]] bool establish(TlsStart start, std::string_view host, _clsTls& settings, const tls::Call& call);
    /// A new handshake on the established connection. A peer that declines leaves the connection usable.
    [[nodiscard]] bool initiateRenegotiate(_clsTls& settings, const tls::Call& call);

    bool sendBytes(ByteView bytes, uint32_t timeoutMs, SocketParams& params, LogBase& log) override;
    /// Gives one record. Succeeds with nothing at the peer's close_notify, and after a renegotiation that it started.
    bool receiveBytes(DataBuffer& out, size_t maxBytes, uint32_t timeoutMs, SocketParams& params,
                      LogBase& log) override;
    bool hasBufferedInput() const override;
    bool isConnected(LogBase& log) override;
    void close(const CloseOptions& options, ProgressMonitor& progress, LogBase& log) override;
    VantrelSocket& carrier() override { return transport_->carrier(); }

    /// Exchanges close_notify alerts and leaves the transport open. Gives the plain bytes that were read ahead.
    DataBuffer dropTls(const tls::Call& call);
    const std::shared_ptr<ByteStream>& transport() const { return transport_; }

    /// What the last handshake agreed on and found out, with the session to resume.
    tls::HandshakeResults results() const;
    /// The certificate that this side presents, or null.
    Ref<Certificate> ownCertificate() const;

private:
    void adoptSettings(_clsTls& settings, LogBase& log);
    void chooseServerName(std::string_view host, LogBase& log);
    bool runHandshake(const tls::Call& call, _clsTls* reportTo);
    bool checkServer(std::string_view logSuffix, const tls::Call& call);
    bool renegotiate(const tls::Call& call, _clsTls* reportTo);

    bool takeHeldData(DataBuffer& out);
    void answerCloseNotify(ProgressMonitor& progress, LogBase& log);
    bool receiveApplicationData(DataBuffer& out, const tls::Call& call);
    bool dropSessionTickets(const tls::Call& call);
    bool answerHandshakeMessage(const tls::Call& call);
    bool readCloseNotify(const tls::Call& call);
    void exchangeCloseNotify(const tls::Call& call);

    const std::shared_ptr<ByteStream> transport_;
    tls::Connection connection_;
    /// The name that the server's certificate must carry.
    std::string expectedHost_;
    std::atomic<bool> hasHeldData_ = false;
    bool closeNotifySent_ = false;  ///< guarded by the send lock

    /// A handshake takes these two with the record layer's send lock between them, in this order.
    std::mutex receiveLock_;
    mutable std::mutex resultsLock_;
};

}  // namespace vantrel
