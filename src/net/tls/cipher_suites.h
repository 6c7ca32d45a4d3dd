// The table of cipher suites.
#pragma once

#include <span>
#include <string_view>

#include "crypto/hash/hash_id.h"

namespace vantrel::tls {

enum class KeyExchange { Rsa, DheRsa, EcdheRsa, EcdheEcdsa, Tls13 };
enum class BulkCipher { AesGcm, ChaCha20Poly1305, AesCbc, TripleDesCbc, DesCbc, Rc4 };

struct CipherSuite {
    uint16_t id;
    std::string_view name;
    KeyExchange keyExchange;
    BulkCipher cipher;
    size_t keySize;
    HashId macHash;
    HashId prfHash;  ///< of the TLS 1.2 PRF and of the TLS 1.3 key schedule

    bool isTls13() const { return keyExchange == KeyExchange::Tls13; }
    bool isDhe() const { return keyExchange == KeyExchange::DheRsa; }
    bool isEcdhe() const { return keyExchange == KeyExchange::EcdheRsa || keyExchange == KeyExchange::EcdheEcdsa; }
    bool isGcm() const { return cipher == BulkCipher::AesGcm; }
    bool isAes() const { return isGcm() || cipher == BulkCipher::AesCbc; }
    bool isAead() const { return macHash == HashId::None; }
    bool isCbc() const { return !isAead() && cipher != BulkCipher::Rc4; }
    /// RC4, DES and triple DES.
    bool isWeak() const { return !isAead() && !isAes(); }
    bool needsTls12() const { return macHash != HashId::Sha1 && macHash != HashId::Md5; }

    size_t macKeySize() const;
    /// How much IV the key block holds, up to TLS 1.2.
    size_t fixedIvSize() const;
};

/// In order of preference.
std::span<const CipherSuite> allCipherSuites();
/// Null for an unknown suite.
const CipherSuite* cipherSuiteRow(uint16_t id);

}  // namespace vantrel::tls
