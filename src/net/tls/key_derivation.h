// The master secret, keys and Finished values of SSL 3.0 to TLS 1.2.
#pragma once

#include <array>

#include "core/secret_buffer.h"
#include "net/tls/record_protection.h"

namespace vantrel::tls {

using HelloRandom = std::array<uint8_t, kRandomSize>;

/// Also takes HashId::SslShaMd5, which is MD5 followed by SHA-1.
DigestValue handshakeHash(HashId hash, std::initializer_list<ByteView> pieces);

/// The record MAC of RFC 6101 section 5.2.3.1.
DigestValue ssl3Mac(HashId hash, ByteView key, std::initializer_list<ByteView> pieces);

/// Filled in as the handshake goes on.
struct LegacyKeySchedule {
    Version version = Version::None;
    const CipherSuite* suite = nullptr;
    HelloRandom clientRandom{};
    HelloRandom serverRandom{};
    DataBuffer masterSecret = secretBuffer();

    void computeMasterSecret(ByteView premaster);
    /// RFC 7627. The transcript ends with the ClientKeyExchange.
    void computeExtendedMasterSecret(ByteView premaster, ByteView transcript);

    /// The protection of the records that `writer` sends.
    std::unique_ptr<TlsSecurityParams> deriveKeys(Role writer) const;
    DataBuffer finishedVerifyData(Role sender, ByteView transcript) const;
    /// The digest that a client signs; `hash` counts only in TLS 1.2.
    DigestValue calcCertVerify(HashId hash, ByteView transcript) const;

private:
    /// The PRF of the version; in SSL 3.0 its forerunner, which has no label.
    DataBuffer expand(ByteView secret, std::string_view label, std::initializer_list<ByteView> seed, size_t size) const;
    DigestValue transcriptHash(ByteView transcript) const;
    DigestValue ssl3HandshakeMac(std::string_view sender, ByteView transcript) const;
};

}  // namespace vantrel::tls
