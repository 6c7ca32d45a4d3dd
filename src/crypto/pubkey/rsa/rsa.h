// RSA: the primitive, keys and encryption. Signatures are in rsa_signature.h.
#pragma once

#include "crypto/pubkey/rsa/pkcs1.h"
#include "crypto/pubkey/rsa/rsa_key.h"

namespace vantrel {

/// Which exponent of a key an operation uses.
enum class KeyHalf { Public, Private };

/// How a block is encrypted.
struct RsaEncryption {
    bool useOaep = false;  ///< PKCS#1 v1.5 otherwise
    Pkcs1::OaepSettings oaep;
    bool bigEndian = true;  ///< otherwise every group of four bytes of the ciphertext is reversed
    bool raw = false;       ///< decryption leaves the padding on, and so gives the whole block
};

namespace Rsa2 {

inline constexpr int kDefaultExponent = 65537;

/// The input raised to one of the exponents, always as long as the modulus. An input above the modulus fails
/// without a message. The private half works in constant time.
std::optional<DataBuffer> rsa_exptmod(ByteView input, KeyHalf half, const rsa_key& key, LogBase& log);
/// A key may come from a stranger: with longer numbers than this allows, one operation could take minutes.
bool isTooLarge(const rsa_key& key);

/// A random prime of 2 to 512 bytes whose two top bits are set.
std::optional<mp_int> rand_prime(int bytes, LogBase& log);

/// A new key of 64 to 1024 bytes.
std::optional<rsa_key> make_key(int modulusBytes, int exponent, LogBase& log);
rsa_key keyFromPrimes(const mp_int& p, const mp_int& q, const mp_int& e);
/// For the key files of SSH, which leave out dP and dQ.
rsa_key keyFromPrimesAndD(const mp_int& p, const mp_int& q, const mp_int& e, const mp_int& d, const mp_int& qInv);
/// Whether the numbers of a private key belong together. A public key passes.
[[nodiscard]] bool verifyRsaKey(const rsa_key& key, LogBase& log);

/// Each appends the result for one block to `out`. When OAEP fails with the hashes given, decryption tries all pairs
/// of SHA-256, SHA-1, SHA-512 and SHA-384.
[[nodiscard]] bool rsaEncrypt(ByteView input, const RsaEncryption& how, const rsa_key& key, KeyHalf half,
                              DataBuffer& out, LogBase& log);
[[nodiscard]] bool rsaDecrypt(ByteView input, const RsaEncryption& how, const rsa_key& key, KeyHalf half,
                              DataBuffer& out, LogBase& log);

}  // namespace Rsa2
}  // namespace vantrel
