/*
 * Encrypts and decrypts the content of a JWE under a content key that the caller supplies. The
 * ending of the "enc" name picks the route: names ending in "GCM" go straight to the AES-GCM
 * functions, the others through CbcHmac, which checks name and key length before it exists.
 * Encryption fills in the random IV first, because the tag covers it. Decryption hands out
 * plaintext only after the tag has been checked.
 */
#include "jose/jwe_content.h"

#include <algorithm>

#include "core/padding.h"
#include "core/secret_buffer.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/aes_functions.h"
#include "crypto/cipher/strict_padding.h"
#include "crypto/hash/hmac.h"
#include "jose/jose_common.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

constexpr size_t kGcmIvSize = 12;
constexpr size_t kGcmTagSize = 16;
constexpr size_t kDefaultKeySize = 16;

// For the CBC rows keySize counts both halves, so A128CBC-HS256 has 32 bytes: 16 for the MAC and
// 16 for AES. The GCM rows leave macHash at None because GCM makes its own tag.
struct Encryption {
    std::string_view name;
    size_t keySize;
    HashId macHash = HashId::None;
};

constexpr Encryption kEncryptions[] = {
    {"A128CBC-HS256", 32, HashId::Sha256},
    {"A192CBC-HS384", 48, HashId::Sha384},
    {"A256CBC-HS512", 64, HashId::Sha512},
    {"A128GCM", 16},
    {"A192GCM", 24},
    {"A256GCM", 32},
};

const Encryption* findEncryption(std::string_view enc) {
    const auto found = std::find_if(std::begin(kEncryptions), std::end(kEncryptions),
                                    [&](const Encryption& row) { return row.name == enc; });
    return found == std::end(kEncryptions) ? nullptr : found;
}

/// The key's own size chooses the cipher, whatever "enc" says. AES would fill any other size up with zeros.
bool checkGcmKeySize(ByteView cek, LogBase& log) {
    if (cek.size() == 16 || cek.size() == 24 || cek.size() == 32) return true;
    return failWith(log, "The CEK for AES GCM must have 16, 24 or 32 bytes.", "cekNumBytes", std::ssize(cek));
}

/// The first half of the key is for the MAC, the second for the cipher.
class CbcHmac {
public:
    static std::optional<CbcHmac> with(std::string_view enc, ByteView cek, LogBase& log) {
        const Encryption* encryption = findEncryption(enc);
        if (!encryption) return failWith(log, "Unsupported enc", "enc", enc);
        // The constructor halves whatever it gets, so this check is what guarantees halves of the
        // right length.
        if (cek.size() != encryption->keySize) {
            return log.fail("Need " + std::to_string(encryption->keySize) + "-byte CEK for " + std::string(enc));
        }
        return CbcHmac(cek, encryption->macHash);
    }

    void seal(std::string_view aad, ByteView plaintext, SealedContent& sealed) {
        // The cipher gets a writable copy of the IV, so that sealed.iv stays unchanged for the tag
        // and the output.
        DataBuffer chain = sealed.iv;
        sealed.ciphertext.assign(plaintext);
        // PKCS #7 adds at least one byte: 20 bytes of plaintext become 32, and 32 become 48.
        padForEncryption(sealed.ciphertext, PaddingScheme::Pkcs7, Aes::kBlockSize);
        cipher_.cbcEncrypt(chain.data(), sealed.ciphertext, sealed.ciphertext.data());
        sealed.tag = tagOf(aad, sealed);
    }

    std::optional<DataBuffer> open(std::string_view aad, const SealedContent& sealed, LogBase& log) {
        // The tag comes before the decryption, so that the padding error below can be met only by
        // content whose tag matched.
        if (!constantTimeEqual(tagOf(aad, sealed), sealed.tag)) return log.fail("The HMAC auth tag does not match.");
        if (sealed.iv.size() != Aes::kBlockSize || sealed.ciphertext.size() % Aes::kBlockSize != 0) {
            return log.fail("The IV or the ciphertext is not made of whole blocks.");
        }
        DataBuffer chain = sealed.iv, plaintext;
        cipher_.cbcDecrypt(chain.data(), sealed.ciphertext, plaintext.extend(sealed.ciphertext.size()).data());
        if (!removeStrictPadding(plaintext, Aes::kBlockSize))
            return log.fail("The decrypted content has invalid padding.");
        return plaintext;
    }

private:
    CbcHmac(ByteView cek, HashId hash) : mac_(hash, cek.first(cek.size() / 2)), cipher_(cek.last(cek.size() / 2)) {}

    // The MAC runs over AAD, IV, ciphertext and the AAD length in bits as a 64-bit big-endian
    // number: 10 bytes of AAD give 80. Half of it is kept, so SHA-256 yields a 16-byte tag. Both
    // seal and open use this, and it reads the ciphertext, so seal must encrypt first.
    DataBuffer tagOf(std::string_view aad, const SealedContent& sealed) {
        DataBuffer aadBits;
        aadBits.appendUint64_be(uint64_t{aad.size()} * 8);
        const DigestValue mac = mac_.doHmacSet({asBytes(aad), sealed.iv, sealed.ciphertext, aadBits});
        return DataBuffer(mac.view().first(mac.size() / 2));
    }

    Hmac mac_;
    Aes cipher_;
};

}  // namespace

std::optional<size_t> contentKeySize(std::string_view enc) {
    const Encryption* encryption = findEncryption(enc);
    return encryption ? std::optional(encryption->keySize) : std::nullopt;
}

// An unknown "enc" is no failure here but gets a key of 16 bytes. If the name does not end in
// "GCM", CbcHmac::with refuses it later.
DataBuffer genRandomContentEncryptionKey(std::string_view enc) {
    DataBuffer cek = secretBuffer();
    fillRandom(cek.extend(contentKeySize(enc).value_or(kDefaultKeySize)));
    return cek;
}

std::optional<SealedContent> encryptContent(std::string_view enc, ByteView cek, std::string_view aad,
                                            ByteView plaintext, LogBase& log) {
    SealedContent sealed;
    const bool gcm = enc.ends_with("GCM");
    fillRandom(sealed.iv.extend(gcm ? kGcmIvSize : Aes::kBlockSize));
    if (gcm) {
        if (!checkGcmKeySize(cek, log)) return std::nullopt;
        aesGcmEncrypt(cek, sealed.iv, asBytes(aad), plaintext, sealed.ciphertext, sealed.tag);
        return sealed;
    }
    std::optional<CbcHmac> cipher = CbcHmac::with(enc, cek, log);
    if (!cipher) return std::nullopt;
    cipher->seal(aad, plaintext, sealed);
    return sealed;
}

std::optional<DataBuffer> decryptContent(std::string_view enc, ByteView cek, std::string_view aad,
                                         const SealedContent& sealed, LogBase& log) {
    if (!enc.ends_with("GCM")) {
        std::optional<CbcHmac> cipher = CbcHmac::with(enc, cek, log);
        return cipher ? cipher->open(aad, sealed, log) : std::nullopt;
    }
    if (!checkGcmKeySize(cek, log)) return std::nullopt;
    // GCM can also work with shortened tags, which are easier to hit by chance, so just the full
    // length is accepted.
    if (sealed.tag.size() != kGcmTagSize) return log.fail("GCM auth tag is not 16 bytes.");
    DataBuffer plaintext;
    if (!aesGcmDecrypt(cek, sealed.iv, asBytes(aad), sealed.ciphertext, sealed.tag, plaintext, log))
        return std::nullopt;
    return plaintext;
}

}  // namespace vantrel
