// The "openssh-key-v1" format, as PROTOCOL.key of OpenSSH describes it.
#include <algorithm>

#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/bcrypt.h"
#include "crypto/cipher/chacha20.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/gcm.h"
#include "crypto/hash/poly1305.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/openssh_keys.h"
#include "crypto/keys/ssh_key_blobs.h"

namespace vantrel {
namespace {

using namespace SshMessage;

constexpr size_t kSaltBytes = 16;
constexpr uint32_t kRounds = 16;
/// The count comes from the file, and this many take minutes.
constexpr uint32_t kMaxRounds = 1 << 15;

enum class Mode { None, AesCbc, AesCtr, AesGcm, TripleDesCbc, ChaChaPoly };

// The key and IV sizes decide how much bcrypt has to produce. The block size is the unit to which
// the private section is padded, so it is set even for "none" and for the stream cipher.
struct Cipher {
    std::string_view name;
    Mode mode;
    size_t keyBytes;
    size_t ivBytes;
    size_t blockBytes;
};

// The first stands in for unknown names.
constexpr Cipher kCiphers[] = {
    {"aes256-ctr", Mode::AesCtr, 32, 16, 16},
    {"aes192-ctr", Mode::AesCtr, 24, 16, 16},
    {"aes128-ctr", Mode::AesCtr, 16, 16, 16},
    {"aes256-cbc", Mode::AesCbc, 32, 16, 16},
    {"aes192-cbc", Mode::AesCbc, 24, 16, 16},
    {"aes128-cbc", Mode::AesCbc, 16, 16, 16},
    {"aes256-gcm@openssh.com", Mode::AesGcm, 32, 12, 16},
    {"aes128-gcm@openssh.com", Mode::AesGcm, 16, 12, 16},
    {"chacha20-poly1305@openssh.com", Mode::ChaChaPoly, 64, 0, 8},
    {"3des-cbc", Mode::TripleDesCbc, 24, 8, 8},
    {"none", Mode::None, 0, 0, 8},
};

// The comparison is exact. The writer trims and lowers a caller's name beforehand, while the
// reader passes the name as the file has it.
const Cipher* findCipher(std::string_view name) {
    const Cipher* const cipher = std::ranges::find(kCiphers, name, &Cipher::name);
    return cipher == std::end(kCiphers) ? nullptr : cipher;
}

// The salt is only a view: into the file's bytes when reading, into a local buffer when writing.
// That memory must last until the key is derived.
struct Bcrypt {
    ByteView salt;
    uint32_t rounds = 0;
};

// A cipher with its key and IV, for the private section. The tag of an authenticated cipher follows that section.
class SectionCipher {
public:
    // Only a reference is kept, so the description must outlive this object. The entries of
    // kCiphers do.
    explicit SectionCipher(const Cipher& cipher) : cipher_(cipher) {}

    // Must succeed before encrypt or decrypt. Key and IV come from a single bcrypt run: aes256-ctr
    // asks for 32 + 16 = 48 bytes, of which the first 32 are the key and the last 16 the IV. The
    // cipher "none" needs no bytes and skips bcrypt.
    bool deriveKey(std::string_view password, const Bcrypt& kdf, LogBase& log) {
        const size_t size = cipher_.keyBytes + cipher_.ivBytes;
        if (size == 0) return true;
        if (!_vnBcrypt::bcryptPbkdf(asBytes(password), kdf.salt, kdf.rounds, size, keyAndIv_, log)) {
            return log.fail("bcryptPbkdf failed.");
        }
        log.LogDataLong("symKeyIvSize", keyAndIv_.size());
        return true;
    }

    // Gives the tag, if there is one.
    DigestValue encrypt(DataBuffer& data) {
        // At most one of these steps applies to a mode, and "none" passes through unchanged. CBC
        // needs whole blocks, which the padding from privateSection provides. GCM has no step here
        // because toOpenSshKeyV1 replaces it with aes256-ctr.
        if (cipher_.mode == Mode::AesCbc) Aes(key()).cbcEncrypt(iv().data(), data, data.data());
        if (cipher_.mode == Mode::TripleDesCbc) Des(key()).cbcEncrypt(iv().data(), data, data.data());
        applyKeyStream(data);
        // The tag covers the encrypted bytes, so it has to be computed after the key stream is
        // applied.
        return cipher_.mode == Mode::ChaChaPoly ? polyTag(data) : DigestValue();
    }

    // Works in place. For modes without a tag, true says only that the length was acceptable; a
    // wrong password shows up later, in the check numbers of readPrivateSection.
    bool decrypt(DataBuffer& data, ByteView tag) {
        if (cipher_.mode == Mode::AesGcm) {
            return tag.size() == Aead::kTagSize && AesGcm(key()).open(iv(), {}, data, tag, data.data());
        }
        // Compared before decryption, because the tag was made over the encrypted bytes.
        if (cipher_.mode == Mode::ChaChaPoly && !constantTimeEqual(polyTag(data), tag)) return false;
        const bool isCbc = cipher_.mode == Mode::AesCbc || cipher_.mode == Mode::TripleDesCbc;
        // Only CBC works on whole blocks. The key stream modes take any length.
        if (isCbc && data.size() % cipher_.blockBytes != 0) return false;
        if (cipher_.mode == Mode::AesCbc) Aes(key()).cbcDecrypt(iv().data(), data, data.data());
        if (cipher_.mode == Mode::TripleDesCbc) Des(key()).cbcDecrypt(iv().data(), data, data.data());
        applyKeyStream(data);
        return true;
    }

private:
    ByteView key() const { return keyAndIv_.view().first(cipher_.keyBytes); }
    MutableByteView iv() { return MutableByteView(keyAndIv_).last(cipher_.ivBytes); }

    // The section is a packet with the sequence number 0 and no length field, so half of the key goes unused.
    ChaCha20 chacha(uint32_t firstBlock) const {
        constexpr uint8_t kSequenceNumber[8] = {};
        // With a 64-byte key this takes the first 32 bytes. Callers choose the block: 0 yields the
        // Poly1305 key and the data starts at 1, so no part of the key stream serves twice.
        return {key().first(cipher_.keyBytes / 2), kSequenceNumber, firstBlock};
    }

    DigestValue polyTag(ByteView encrypted) const {
        SecretBytes<_vnPoly1305::kKeySize> polyKey;
        chacha(0).process(polyKey, polyKey.data());
        return _vnPoly1305::computeMac(polyKey, encrypted);
    }

    // Applying the same key stream twice restores the data, which is why encrypt and decrypt share
    // this method.
    void applyKeyStream(DataBuffer& data) {
        if (cipher_.mode == Mode::AesCtr) CtrModeContext(iv()).ctrProcess(Aes(key()), data, data.data());
        if (cipher_.mode == Mode::ChaChaPoly) chacha(1).process(data, data.data());
    }

    const Cipher& cipher_;
    DataBuffer keyAndIv_ = secretBuffer();
};

// All of these are views into the blob given to parseKeyFile and are valid only as long as it is.
struct KeyFile {
    std::string_view cipherName;
    Bcrypt kdf;
    ByteView privateSection;
    ByteView tag;
};

bool readKdf(SshReader& in, Bcrypt& kdf, LogBase& log) {
    const std::string_view name = in.parseString();
    if (!in.ok()) return log.fail("no kdf name");
    log.LogData("kdfName", name);
    // The options are read under every name, even "none", to bring the outer reader to the public
    // keys.
    SshReader options(in.parseBinaryString(log));
    if (!in.ok()) return log.fail("no kdf options");
    // For "none" the salt stays empty and the rounds stay 0. The right side of the || runs, and
    // logs, only when the name is neither of the two.
    if (name != "bcrypt") return name == "none" || log.fail("Unknown kdf name.");

    kdf.salt = options.parseBinaryString(log);
    if (!options.ok()) return log.fail("error parsing bcrypt salt");
    kdf.rounds = options.u32();
    if (!options.ok()) return log.fail("error parsing bcrypt rounds");
    log.LogDataLong("bcryptSaltLen", kdf.salt.size());
    log.LogDataLong("bcryptRounds", kdf.rounds);
    // Refused here, before bcrypt starts: 32768 rounds still pass, 32769 do not.
    return kdf.rounds <= kMaxRounds || log.fail("Too many bcrypt rounds.");
}

// The private section repeats all that these hold.
bool skipPublicKeys(SshReader& in, LogBase& log) {
    const uint32_t count = in.u32();
    if (!in.ok()) return log.fail("no num keys");
    log.LogDataLong("numKeys", count);
    SshReader first(count > 0 ? in.parseBinaryString(log) : ByteView());
    // The count comes from the file, so the loop also stops at the first failed read instead of
    // running up to four billion times.
    for (uint32_t i = 1; i < count && in.ok(); ++i) in.parseBinaryString(log);
    if (!in.ok()) return log.fail("error parsing public key");

    log.LogDataLong("szPubKey", first.remaining());
    // Only the first key is looked into, for the log and as a check of its form.
    const std::string_view type = first.parseString();
    if (!first.ok()) return log.fail("no public key type");
    log.LogData("publicKeyType", type);
    const size_t size = first.parseBinaryString(log).size();
    if (!first.ok()) return log.fail("error parsing public key bytes");
    log.LogDataLong("publicKeyByteLen", size);
    return true;
}

std::optional<KeyFile> parseKeyFile(ByteView blob, LogBase& log) {
    SshReader in(blob);
    // The name is followed by a zero byte, so 14 + 1 = 15 bytes are passed over.
    in.skip(kOpenSshKeyMagic.size() + 1);
    if (in.atEnd() || !asText(blob).starts_with(kOpenSshKeyMagic))
        return log.fail("Key must begin with 'openssh-key-v1'");
    KeyFile file;
    file.cipherName = in.parseString();
    if (!in.ok()) return log.fail("no cipher name");
    log.LogData("cipherName", file.cipherName);
    if (!readKdf(in, file.kdf, log) || !skipPublicKeys(in, log)) return std::nullopt;
    file.privateSection = in.parseBinaryString(log);
    if (!in.ok()) return log.fail("error parsing encrypted private keys");
    log.LogDataLong("szEncryptedPrivKeys", file.privateSection.size());
    // The tag lies behind the length-prefixed section, not inside it. For a cipher without a tag
    // nothing is expected here, and decrypt doesn't look at it.
    file.tag = in.rest();
    return file;
}

// The writer puts the same random number twice at the start. Decryption with a wrong key gives two
// unrelated numbers, which agree by chance about once in 2^32. The key is handed on only after
// they match, so a wrong password normally leaves it untouched.
bool readPrivateSection(ByteView section, _vnPublicKey& key, LogBase& log) {
    ByteReader in(section);
    const uint32_t firstCheck = in.u32();
    const uint32_t secondCheck = in.u32();
    if (in.ok() && firstCheck == secondCheck) {
        return openSShPrivKeyBlobToKey(in.rest(), key, log) || log.fail("Failed to load private key blob...");
    }
    log.LogError(in.ok() ? "checkint's are not equal." : "checkints not present.");
    if (in.ok()) {
        log.LogHex("checkint_1", firstCheck);
        log.LogHex("checkint_2", secondCheck);
    }
    log.LogDataLong("privKeysSize", section.size());
    return false;
}

std::optional<DataBuffer> privateSection(const _vnPublicKey& key, std::string_view comment, size_t blockBytes,
                                         LogBase& log) {
    DataBuffer section = secretBuffer();
    const uint32_t check = VantrelRand::randomUnsigned();
    pack_uint32(check, section);
    pack_uint32(check, section);
    if (!openSshKeyToPrivateKeyBlob(key, section, log)) return log.fail("Failed to write private key blob.");
    pack_string(comment, section);
    // The padding bytes count up from 1. With 16-byte blocks, a section of 269 bytes gets 1, 2, 3
    // and ends at 272; one that already fills its blocks gets none.
    for (uint8_t padding = 1; section.size() % blockBytes != 0; ++padding) section.appendChar(padding);
    return section;
}

void packHeader(const Cipher& cipher, const Bcrypt& kdf, DataBuffer& out, LogBase& log) {
    const bool isEncrypted = cipher.mode != Mode::None;
    const std::string_view kdfName = isEncrypted ? "bcrypt" : "none";
    log.LogData("cipherName", cipher.name);
    log.LogData("kdfName", kdfName);
    // Stays empty for "none", and is still written below as a string of length 0 because the
    // reader expects the field.
    DataBuffer options;
    if (isEncrypted) {
        pack_binString(kdf.salt, options);
        pack_uint32(kdf.rounds, options);
    }
    out.append(kOpenSshKeyMagic);
    out.appendChar(0);
    pack_string(cipher.name, out);
    pack_string(kdfName, out);
    pack_binString(options, out);
}

}  // namespace

bool loadOpenSshKeyV1(ByteView blob, std::string_view password, _vnPublicKey& key, LogBase& log) {
    LogContextExitor context(log, "loadOpenSshKeyV1");
    const auto file = parseKeyFile(blob, log);
    if (!file) return false;
    const Cipher* const named = findCipher(file->cipherName);
    // Not fatal: the attempt goes on with aes256-ctr, and the check numbers decide whether that
    // gave a usable section.
    if (!named) log.LogError("Unrecognized openssh cipher name");

    SectionCipher cipher(named ? *named : kCiphers[0]);
    // A copy, since decryption overwrites its input and the blob is only a view.
    DataBuffer section = secretBuffer(file->privateSection);
    if (!cipher.deriveKey(password, file->kdf, log)) return false;
    if (!cipher.decrypt(section, file->tag)) return log.fail("Failed to decrypt private keys.");
    return readPrivateSection(section, key, log);
}

std::optional<DataBuffer> toOpenSshKeyV1(const _vnPublicKey& key, std::string_view comment, std::string_view cipherName,
                                         std::string_view password, LogBase& log) {
    LogContextExitor context(log, "toOpenSshKeyV1");
    const Cipher* const named = findCipher(lowerAscii(trimmed(cipherName)));
    const Cipher& chosen = named && named->mode != Mode::AesGcm ? *named : kCiphers[0];
    const DataBuffer salt = VantrelRand::randomBytes(kSaltBytes);
    // Refers to the salt above, which must therefore stay alive until deriveKey has run.
    const Bcrypt kdf{salt, kRounds};
    DataBuffer out = secretBuffer();
    packHeader(chosen, kdf, out, log);

    DataBuffer publicBlob;
    if (!keyToPublicKeyBlob(key, publicBlob, log)) return log.fail("Failed to write public key blob.");
    auto section = privateSection(key, comment, chosen.blockBytes, log);
    SectionCipher cipher(chosen);
    // The order matters: without a section, the slow key derivation is not started.
    if (!section || !cipher.deriveKey(password, kdf, log)) return std::nullopt;
    const DigestValue tag = cipher.encrypt(*section);

    pack_uint32(1, out);
    pack_binString(publicBlob, out);
    pack_binString(*section, out);
    // Appended without a length, as parseKeyFile takes everything after the section for the tag.
    // It adds nothing for ciphers that have none.
    out.append(tag.view());
    return out;
}

}  // namespace vantrel
