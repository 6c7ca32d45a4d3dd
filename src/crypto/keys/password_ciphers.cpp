// Encrypting and decrypting under the schemes of password_schemes.h.
#include "core/utf.h"
#include "crypto/cipher/crypt.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/jks_protector.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/password_schemes.h"

namespace vantrel {
namespace {

enum class Direction { Encrypt, Decrypt };

constexpr size_t kTruncatedPasswordBytes = 64;

// Gives the null password as empty text. Only the PKCS#12 derivation keeps the two apart.
std::string_view textOf(const PbePassword& password) {
    return password.text == kNullPassword ? std::string_view() : password.text;
}

// A BMPString with its terminator.
DataBuffer pkcs12PasswordBytes(const PbePassword& password) {
    DataBuffer bytes = secretBuffer();
    // A null password yields no bytes at all, while an empty one still yields the two zero bytes
    // of the terminator, so they derive different keys. "ab" becomes 00 61 00 62 00 00.
    if (password.text == kNullPassword) return bytes;
    appendUtf16Bytes(bytes, password.text, std::endian::big);
    bytes.appendUint16_be(0);
    // Cuts after the terminator was added, so a password of 32 or more two-byte characters loses
    // it.
    if (password.truncate64) bytes.truncate(kTruncatedPasswordBytes);
    return bytes;
}

// Appends the bytes over and over, up to the end of a block.
void appendRepeated(DataBuffer& out, ByteView bytes, size_t blockSize) {
    // Rounds up to whole blocks: with 64-byte blocks, 8 bytes fill 64 and 66 bytes fill 128. Empty
    // input gives a total of 0, so the loop and its remainder by zero are not reached.
    const size_t total = (bytes.size() + blockSize - 1) / blockSize * blockSize;
    for (size_t i = 0; i < total; ++i) out.appendChar(bytes[i % bytes.size()]);
}

// Adds one and the repeated digest to each block, as big-endian numbers.
void addToBlocks(DataBuffer& blocks, ByteView digest, size_t blockSize) {
    // The size must be a multiple of the block size, as appendRepeated leaves it.
    for (size_t start = 0; start < blocks.size(); start += blockSize) {
        unsigned carry = 1;
        // Runs from the last byte to the first. For FF plus a digest byte 01 and the initial 1,
        // the sum is 101 hex: 01 is stored and 1 carried. A carry out of the first byte is
        // dropped, so blocks don't affect each other.
        for (size_t i = blockSize; i-- > 0; carry >>= 8) {
            carry += blocks[start + i] + digest[i % digest.size()];
            blocks[start + i] = static_cast<uint8_t>(carry);
        }
    }
}

bool runPkcs12(const PbeAlgorithm& algorithm, Direction direction, const PbePassword& password, ByteView in,
               DataBuffer& out, LogBase& log) {
    const bool encrypting = direction == Direction::Encrypt;
    LogContextExitor context(log, encrypting ? "encryptPkcs12" : "decryptPkcs12");
    const PbeScheme& scheme = *algorithm.scheme;
    const auto derive = [&](Pkcs12Purpose purpose, size_t size) {
        return deriveKey_pfx(password, algorithm.salt, purpose, algorithm.iterations, scheme.hash, size);
    };
    const auto crypt = _vnCrypt::createNewCrypt(scheme.cipher);
    _vnSymSettings settings;
    settings.keyLengthBits = settings.rc2EffectiveKeyBits = scheme.keyBits;
    settings.key = derive(Pkcs12Purpose::Key, static_cast<size_t>(scheme.keyBits) / 8);
    // Key and IV are separate derivations that differ in their purpose byte. A stream cipher, with
    // a block size of 1, gets no IV.
    if (crypt->blockSize() > 1) settings.setIv(derive(Pkcs12Purpose::Iv, crypt->blockSize()));
    if (encrypting ? crypt->encryptAll(settings, in, out, log) : crypt->decryptAll(settings, in, out, log)) return true;
    return log.fail(std::string(encrypting ? "PKCS12 encryption failed (" : "PKCS12 decryption failed (") +
                    std::string(scheme.description) + ")");
}

// For the schemes that take the password as bytes.
bool runPkcs5(const PbeAlgorithm& algorithm, Direction direction, ByteView password, ByteView in, DataBuffer& out,
              LogBase& log) {
    const bool encrypting = direction == Direction::Encrypt;
    const PbeScheme& scheme = *algorithm.scheme;
    PasswordParams params{password, scheme.hash, algorithm.salt, algorithm.iterations};
    if (scheme.family == PbeFamily::Pbes1) {
        return (encrypting ? Pkcs5::pbes1Encrypt : Pkcs5::pbes1Decrypt)(params, scheme.cipher, in, out, log);
    }
    if (scheme.family == PbeFamily::JavaTripleDes) {
        return (encrypting ? Pkcs5::PBEWithMD5AndTripleDES_encrypt : Pkcs5::PBEWithMD5AndTripleDES_decrypt)(params, in,
                                                                                                            out, log);
    }
    // PBES2 names its own hash for the key derivation, which replaces the scheme's. It must be set
    // before the call below.
    params.hash = algorithm.prf->hash;
    const Pbes2Cipher cipher{algorithm.encryption->cipher, 8 * algorithm.keyBytes, algorithm.iv,
                             algorithm.rc2EffectiveBits, algorithm.rc5Rounds};
    return (encrypting ? Pkcs5::pbes2Encrypt : Pkcs5::pbes2Decrypt)(params, cipher, in, out, log);
}

}  // namespace

// The key derivation of PKCS#12. Each round hashes the purpose block, salt and password, then
// rehashes the digest until the iteration count is reached. Rounds are joined until there is
// enough: 24 bytes from SHA-1 take two digests of 20, cut from 40 to 24.
DataBuffer deriveKey_pfx(const PbePassword& password, ByteView salt, Pkcs12Purpose purpose, int iterations, HashId hash,
                         size_t size) {
    const size_t blockSize = hash == HashId::Sha384 || hash == HashId::Sha512 ? 128 : 64;
    DataBuffer diversifier;
    diversifier.appendCharN(static_cast<uint8_t>(purpose), blockSize);
    DataBuffer input = secretBuffer();
    // Salt comes before password, each filled to whole blocks on its own. Another order would
    // derive other keys.
    appendRepeated(input, salt, blockSize);
    appendRepeated(input, pkcs12PasswordBytes(password), blockSize);

    DataBuffer key = secretBuffer();
    while (key.size() < size) {
        DigestValue digest = _vnHash::hashBufferSet({diversifier, input}, hash);
        // Starts at 1 because the hash above counts as the first iteration.
        for (int i = 1; i < iterations; ++i) digest = _vnHash::hashBytes(digest, hash);
        key.append(digest.view());
        // Changes salt and password blocks so that the next round gives a different digest.
        addToBlocks(input, digest, blockSize);
    }
    key.truncate(size);
    return key;
}

std::optional<DataBuffer> PbeAlgorithm::encrypt(ByteView plain, const PbePassword& password, LogBase& log) const {
    if (scheme->family == PbeFamily::JksProtector) return jksEncrypt(textOf(password), plain);
    DataBuffer out;
    const bool done = scheme->family == PbeFamily::Pkcs12
                          ? runPkcs12(*this, Direction::Encrypt, password, plain, out, log)
                          : runPkcs5(*this, Direction::Encrypt, asBytes(textOf(password)), plain, out, log);
    return done ? std::optional(std::move(out)) : std::nullopt;
}

std::optional<DataBuffer> PbeAlgorithm::decrypt(ByteView encrypted, const PbePassword& password, LogBase& log) const {
    if (scheme->family == PbeFamily::JksProtector) return jksDecrypt(textOf(password), encrypted, log);
    DataBuffer plain = secretBuffer();
    if (scheme->family == PbeFamily::Pkcs12) {
        if (!runPkcs12(*this, Direction::Decrypt, password, encrypted, plain, log)) return std::nullopt;
        return plain;
    }
    // The same password can have more than one byte form. The first is tried, and the last only if
    // the first result doesn't look like decrypted data.
    const std::vector<DataBuffer> forms = passwordForms(textOf(password));
    if (!runPkcs5(*this, Direction::Decrypt, forms.front(), encrypted, plain, log)) return std::nullopt;
    // With a single form there is nothing to compare, so the result is returned without looking at
    // it.
    if (forms.size() == 1 || looksDecrypted(plain)) return plain;
    DataBuffer second = secretBuffer();
    const bool isBetter =
        runPkcs5(*this, Direction::Decrypt, forms.back(), encrypted, second, log) && looksDecrypted(second);
    // When neither result looks right the first is returned, so success here doesn't prove the
    // password. The move avoids a copy, which a conditional expression would otherwise make.
    return std::move(isBetter ? second : plain);
}

}  // namespace vantrel
