// The ServerKeyExchange and ClientKeyExchange of SSL 3.0 to TLS 1.2, from which both sides get the pre-master secret.
#pragma once

#include "crypto/pubkey/dh/dh.h"
#include "net/tls/hello_messages.h"
#include "net/tls/key_share.h"
#include "net/tls/signatures.h"

namespace vantrel::tls {

struct TlsServerKeyExchange {
    DataBuffer signedParameters;
    NamedGroup group = NamedGroup::None;  ///< None for finite-field Diffie-Hellman
    mp_int p;
    mp_int g;
    DataBuffer publicValue;
    DigitallySigned signature;
};

std::optional<TlsServerKeyExchange> processServerKeyExchange(ByteView body, const LegacyKeySchedule& session,
                                                             LogBase& log);
[[nodiscard]] bool verifyServerKeyExchange(const TlsServerKeyExchange& exchange, const LegacyKeySchedule& session,
                                           const _vnPublicKey& serverKey, int minRsaKeySize, LogBase& log);

struct TlsClientKeyExchange {
    DataBuffer body;
    DataBuffer premaster;
};

std::optional<TlsClientKeyExchange> buildClientKeyExchangeRsa(const _vnPublicKey& serverKey, Version offered,
                                                              Version negotiated, int minRsaKeySize, LogBase& log);
std::optional<TlsClientKeyExchange> buildClientKeyExchangeEphemeral(const TlsServerKeyExchange& exchange, LogBase& log);

/// The server's side of one key exchange. The arguments must outlive it.
class ServerKeyAgreement {
public:
    ServerKeyAgreement(const TlsClientHello& hello, const LegacyKeySchedule& session, const _vnPublicKey& privateKey)
        : hello_(hello), session_(session), privateKey_(privateKey) {}

    /// Whether the client listed one of the curves on which the server makes keys.
    bool sharesGroup() const;
    /// For a DHE or ECDHE suite: makes the ephemeral key and signs it with the hash.
    std::optional<DataBuffer> buildServerKeyExchange(HashId hash, int minRsaKeySize, LogBase& log);
    /// The client's public value or encrypted secret, as a view into the message.
    std::optional<ByteView> processClientKeyExchange(ByteView body, LogBase& log) const;
    /// Whether the client's Diffie-Hellman value lies within 1 < Yc < p - 1, or its point is an uncompressed point of
    /// the curve (RFC 7919 section 3, RFC 8422 section 5.7). An RSA block always passes.
    [[nodiscard]] bool checkClientPublicValue(ByteView exchangeKeys, LogBase& log) const;
    std::optional<DataBuffer> premasterSecret(ByteView exchangeKeys, LogBase& log) const;

private:
    bool addServerEcDheEx(WireWriter& out, LogBase& log);
    bool addServerDheEx(WireWriter& out, LogBase& log);
    DataBuffer decryptPremaster(ByteView encrypted, LogBase& log) const;

    const TlsClientHello& hello_;
    const LegacyKeySchedule& session_;
    const _vnPublicKey& privateKey_;
    std::optional<KeyShare> ecdh_;
    VantrelDh dh_;
};

}  // namespace vantrel::tls
