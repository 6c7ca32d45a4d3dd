// The signatures of a handshake, and the hashes and paddings that their two algorithm bytes stand for.
#pragma once

#include <vector>

#include "core/byte_reader.h"
#include "crypto/keys/public_key.h"
#include "net/tls/tls_codes.h"

namespace vantrel::tls {

class WireWriter;

/// The SignatureAndHashAlgorithm of TLS 1.2, which is also the SignatureScheme of TLS 1.3.
struct SignatureScheme {
    uint8_t hashCode = 0;
    uint8_t signatureCode = 0;

    /// PKCS#1 v1.5 for an RSA key.
    static SignatureScheme of(HashId hash, KeyType key);

    bool isPss() const;
    /// HashId::None for a code that is not supported.
    HashId hash() const;
    KeyType keyType() const;
};

/// A signature as it ends a ServerKeyExchange or makes up a CertificateVerify. The scheme is there from TLS 1.2 on.
struct DigitallySigned {
    SignatureScheme scheme;
    DataBuffer signature;

    static DigitallySigned read(ByteReader& in, Version version);
    void write(WireWriter& out, Version version) const;
    /// Before TLS 1.2 always HashId::SslShaMd5.
    HashId hash(Version version) const { return version >= Version::Tls12 ? scheme.hash() : HashId::SslShaMd5; }
};

/// The hash with which a server's RSA key signs its ServerKeyExchange. In TLS 1.2 the first of SHA-256, SHA-384,
/// SHA-512 and SHA-1 that the client lists for RSA with PKCS#1 v1.5, and SHA-1 for a client without the list (RFC 5246
/// section 7.4.1.4.1); nothing when it lists none of them. Before TLS 1.2 MD5 with SHA-1.
std::optional<HashId> chooseServerKeyExchangeHash(const std::optional<std::vector<SignatureScheme>>& offered,
                                                  Version version);

/// Fails for an RSA key with a shorter modulus; other kinds of key pass.
[[nodiscard]] bool checkRsaKeySize(const _vnPublicKey& key, int minimumBits, LogBase& log);

// Up to TLS 1.2. Of an MD5 and SHA-1 pair, DSA and ECDSA keys take only the SHA-1 half.
std::optional<DigitallySigned> signDigest(const _vnPublicKey& key, HashId hash, ByteView digest, LogBase& log);
SignatureCheck verifyDigest(const _vnPublicKey& key, const DigitallySigned& signature, Version version, ByteView digest,
                            LogBase& log);

}  // namespace vantrel::tls
