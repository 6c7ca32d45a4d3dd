/*
 * Keeps the cipher suites in one constant table and derives from a row what the handshake and the
 * record layer need to size their keys. A suite number from a hello goes through cipherSuiteRow()
 * to its row, and allCipherSuites() gives the whole table in its order of preference. The rows are
 * constants with static storage, so the pointers and spans handed out stay valid for the whole run
 * and need no lock.
 */
#include "net/tls/cipher_suites.h"

#include "crypto/hash/hash.h"

namespace vantrel::tls {
namespace {

using enum KeyExchange;
using enum BulkCipher;
using enum HashId;

// Moving a row changes the preference. None as the MAC hash is what marks an AEAD suite: for
// 0xC02F it makes isAead() and needsTls12() true and macKeySize() 0, while 0x002F with Sha1 counts
// as CBC.
constexpr CipherSuite kSuites[] = {
    {0x1301, "TLS_AES_128_GCM_SHA256", Tls13, AesGcm, 16, None, Sha256},
    {0x1303, "TLS_CHACHA20_POLY1305_SHA256", Tls13, ChaCha20Poly1305, 32, None, Sha256},
    {0x1302, "TLS_AES_256_GCM_SHA384", Tls13, AesGcm, 32, None, Sha384},
    {0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", EcdheEcdsa, AesGcm, 16, None, Sha256},
    {0xCCA8, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256", EcdheRsa, ChaCha20Poly1305, 32, None, Sha256},
    {0xCCA9, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", EcdheEcdsa, ChaCha20Poly1305, 32, None, Sha256},
    {0xCCAA, "TLS_DHE_RSA_WITH_CHACHA20_POLY1305_SHA256", DheRsa, ChaCha20Poly1305, 32, None, Sha256},
    {0xC013, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA", EcdheRsa, AesCbc, 16, Sha1, Sha256},
    {0x0033, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA", DheRsa, AesCbc, 16, Sha1, Sha256},
    {0x002F, "TLS_RSA_WITH_AES_128_CBC_SHA", Rsa, AesCbc, 16, Sha1, Sha256},
    {0xC014, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA", EcdheRsa, AesCbc, 32, Sha1, Sha256},
    {0x0039, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA", DheRsa, AesCbc, 32, Sha1, Sha256},
    {0x0035, "TLS_RSA_WITH_AES_256_CBC_SHA", Rsa, AesCbc, 32, Sha1, Sha256},
    {0xC027, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256", EcdheRsa, AesCbc, 16, Sha256, Sha256},
    {0x0067, "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256", DheRsa, AesCbc, 16, Sha256, Sha256},
    {0x003C, "TLS_RSA_WITH_AES_128_CBC_SHA256", Rsa, AesCbc, 16, Sha256, Sha256},
    {0x006B, "TLS_DHE_RSA_WITH_AES_256_CBC_SHA256", DheRsa, AesCbc, 32, Sha256, Sha256},
    {0x003D, "TLS_RSA_WITH_AES_256_CBC_SHA256", Rsa, AesCbc, 32, Sha256, Sha256},
    {0xC028, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", EcdheRsa, AesCbc, 32, Sha384, Sha384},
    {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", EcdheRsa, AesGcm, 16, None, Sha256},
    {0x009E, "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256", DheRsa, AesGcm, 16, None, Sha256},
    {0x009C, "TLS_RSA_WITH_AES_128_GCM_SHA256", Rsa, AesGcm, 16, None, Sha256},
    {0xC030, "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", EcdheRsa, AesGcm, 32, None, Sha384},
    {0x009F, "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384", DheRsa, AesGcm, 32, None, Sha384},
    {0x009D, "TLS_RSA_WITH_AES_256_GCM_SHA384", Rsa, AesGcm, 32, None, Sha384},
    {0xC009, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA", EcdheEcdsa, AesCbc, 16, Sha1, Sha256},
    {0xC023, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256", EcdheEcdsa, AesCbc, 16, Sha256, Sha256},
    {0xC00A, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA", EcdheEcdsa, AesCbc, 32, Sha1, Sha256},
    {0xC024, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384", EcdheEcdsa, AesCbc, 32, Sha384, Sha384},
    {0xC02C, "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", EcdheEcdsa, AesGcm, 32, None, Sha384},
    {0xC012, "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA", EcdheRsa, TripleDesCbc, 24, Sha1, Sha256},
    {0x0016, "TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA", DheRsa, TripleDesCbc, 24, Sha1, Sha256},
    {0x000A, "TLS_RSA_WITH_3DES_EDE_CBC_SHA", Rsa, TripleDesCbc, 24, Sha1, Sha256},
    {0xC011, "TLS_ECDHE_RSA_WITH_RC4_128_SHA", EcdheRsa, Rc4, 16, Sha1, Sha256},
    {0x0005, "TLS_RSA_WITH_RC4_128_SHA", Rsa, Rc4, 16, Sha1, Sha256},
    {0x0004, "TLS_RSA_WITH_RC4_128_MD5", Rsa, Rc4, 16, Md5, Sha256},
    {0x0015, "TLS_DHE_RSA_WITH_DES_CBC_SHA", DheRsa, DesCbc, 8, Sha1, Sha256},
    {0x0009, "TLS_RSA_WITH_DES_CBC_SHA", Rsa, DesCbc, 8, Sha1, Sha256},
};

}  // namespace

// An AEAD cipher authenticates by itself and takes no MAC key from the key block. For 0x002F in
// TLS 1.0 each side takes 20 bytes of MAC key, 16 of key and 16 of IV, so the block is 104 bytes.
size_t CipherSuite::macKeySize() const {
    return isAead() ? 0 : _vnHash::hashLen(macHash);
}

size_t CipherSuite::fixedIvSize() const {
    switch (cipher) {
        // This is the fixed part of the 12-byte nonce; the other 8 bytes travel in each record. A
        // TLS 1.3 suite such as 0x1301 also gets 4 here, although TLS 1.3 derives a 12-byte IV, so
        // the result must not be used there.
        case AesGcm: return 4;
        case ChaCha20Poly1305: return 12;
        // A CBC cipher takes an IV of one block: 16 bytes for AES, 8 for DES and triple DES.
        case AesCbc: return 16;
        case TripleDesCbc:
        case DesCbc: return 8;
        // A stream cipher has no IV, so it leaves the switch for the 0 below.
        case Rc4: break;
    }
    return 0;
}

std::span<const CipherSuite> allCipherSuites() {
    return kSuites;
}

const CipherSuite* cipherSuiteRow(uint16_t id) {
    for (const CipherSuite& suite : kSuites) {
        if (suite.id == id) return &suite;
    }
    return nullptr;
}

}  // namespace vantrel::tls
