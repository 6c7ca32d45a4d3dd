// The password-based encryption schemes of PKCS#5, PKCS#12 and Java, as AlgorithmIdentifiers name them. Encrypted
// keys, PKCS#12 files and CMS EncryptedData all go through PbeAlgorithm.
#pragma once

#include <vector>

#include "asn1/der_reader.h"
#include "crypto/cipher/cipher_id.h"
#include "crypto/keys/key_types.h"

namespace vantrel {

/// Stands for no password at all, which PKCS#12 tells from the empty one.
inline constexpr std::string_view kNullPassword = "..B.K.Z.S..";

inline constexpr std::string_view kPbes2Oid = "1.2.840.113549.1.5.13";
inline constexpr std::string_view kJksProtectorOid = "1.3.6.1.4.1.42.2.17.1.1";

struct PbePassword {
    std::string_view text;    ///< UTF-8, or kNullPassword
    bool truncate64 = false;  ///< the PKCS#12 derivation uses only 64 bytes of the UTF-16 form
};

/// The bytes to try where a format leaves the password's charset open: UTF-8 and then, if that differs, ANSI.
std::vector<DataBuffer> passwordForms(std::string_view password);
/// Whether the bytes begin with a well-formed SEQUENCE. Bad padding is no error, so this is how a wrong password shows.
bool looksDecrypted(ByteView plain);

enum class Pkcs12Purpose : uint8_t { Key = 1, Iv = 2, MacKey = 3 };

/// The derivation of RFC 7292 appendix B.
DataBuffer deriveKey_pfx(const PbePassword& password, ByteView salt, Pkcs12Purpose purpose, int iterations, HashId hash,
                         size_t size);

enum class PbeFamily { Pbes1, Pbes2, Pkcs12, JksProtector, JavaTripleDes };

struct PbeScheme {
    std::string_view oid;
    PbeFamily family;
    HashId hash = HashId::Sha1;
    CipherId cipher = CipherId::None;
    int keyBits = 0;
    std::string_view description = {};  ///< of a PKCS#12 scheme, for messages
};

struct Pbes2Prf {
    std::string_view oid;
    std::string_view name;  ///< "hmacWithSha256"
    HashId hash;
};

struct Pbes2Encryption {
    std::string_view oid;
    std::string_view name;  ///< "aes256-cbc"
    CipherId cipher;
    int keyBytes;
    size_t ivBytes;
};

std::span<const PbeScheme> pbeSchemes();
std::span<const Pbes2Prf> pbes2Prfs();
std::span<const Pbes2Encryption> pbes2Encryptions();
/// "aes128", "aes192" or "aes256", in any case; everything else means triple DES.
KeyCipher normalizeEncryptAlg(std::string_view name);
const Pbes2Encryption& pbes2EncryptionOf(KeyCipher cipher);

/// A scheme with its parameters. Start from one of the three static functions.
struct PbeAlgorithm {
    const PbeScheme* scheme = nullptr;
    DataBuffer salt;
    int iterations = 0;
    // PBES2 only
    const Pbes2Prf* prf = nullptr;
    const Pbes2Encryption* encryption = nullptr;
    int keyBytes = 0;
    int rc2EffectiveBits = 0;
    int rc5Rounds = 0;
    DataBuffer iv;

    static std::optional<PbeAlgorithm> parse(const AsnAlgorithm& identifier, LogBase& log);
    /// With a fresh salt, and for PBES2 a fresh IV.
    static PbeAlgorithm fresh(const PbeScheme& scheme, int iterations, size_t saltBytes = 8);
    static PbeAlgorithm freshPbes2(const Pbes2Encryption& encryption, int iterations, size_t saltBytes = 8,
                                   const Pbes2Prf& prf = pbes2Prfs().front());

    /// The AlgorithmIdentifier.
    DataBuffer toDer() const;
    std::optional<DataBuffer> encrypt(ByteView plain, const PbePassword& password, LogBase& log) const;
    /// With a wrong password most schemes give garbage: see looksDecrypted.
    std::optional<DataBuffer> decrypt(ByteView encrypted, const PbePassword& password, LogBase& log) const;
};

}  // namespace vantrel
