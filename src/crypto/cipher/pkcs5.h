#pragma once

#include "core/data_buffer.h"
#include "crypto/cipher/cipher_id.h"
#include "crypto/hash/hash_id.h"

namespace vantrel {

class LogBase;

/// The most that a file may ask for. It is far above any count in use, and takes minutes instead of hours.
inline constexpr int kMaxPbeIterations = 100'000'000;

/// What turns a password into a key. A count below 1 acts as 1.
struct PasswordParams {
    ByteView password;
    HashId hash = HashId::Sha1;
    ByteView salt;
    int iterationCount = 1;
};

/// The cipher of PBES2: one of _vnCrypt in CBC mode, or CipherId::AesKeyWrap.
struct Pbes2Cipher {
    CipherId id = CipherId::Aes;
    int keyLengthBits = 256;
    ByteView iv;
    int rc2EffectiveKeyBits = 128;
    int rc5Rounds = 12;
};

/// Password-based key derivation and encryption (RFC 8018). `out` is replaced, and must not hold an input.
/// Decrypting with a wrong password is no error: the bad padding stays in place.
class Pkcs5 {
public:
    /// At most one digest long.
    static DigestValue Pbkdf1(const PasswordParams& params, size_t keySize);
    /// Fails only for a hash that has no HMAC.
    [[nodiscard]] static bool Pbkdf2(const PasswordParams& params, size_t keySize, DataBuffer& out, LogBase& log);

    /// Any cipher but DES means RC2.
    [[nodiscard]] static bool pbes1Encrypt(const PasswordParams& params, CipherId cipher, ByteView in, DataBuffer& out,
                                           LogBase& log);
    [[nodiscard]] static bool pbes1Decrypt(const PasswordParams& params, CipherId cipher, ByteView in, DataBuffer& out,
                                           LogBase& log);

    [[nodiscard]] static bool pbes2Encrypt(const PasswordParams& params, const Pbes2Cipher& cipher, ByteView in,
                                           DataBuffer& out, LogBase& log);
    [[nodiscard]] static bool pbes2Decrypt(const PasswordParams& params, const Pbes2Cipher& cipher, ByteView in,
                                           DataBuffer& out, LogBase& log);

    /// The scheme of Java's JCEKS keystores. The salt has 8 bytes, and the hash is always MD5.
    [[nodiscard]] static bool PBEWithMD5AndTripleDES_encrypt(const PasswordParams& params, ByteView in, DataBuffer& out,
                                                             LogBase& log);
    [[nodiscard]] static bool PBEWithMD5AndTripleDES_decrypt(const PasswordParams& params, ByteView in, DataBuffer& out,
                                                             LogBase& log);
};

}  // namespace vantrel
