// The ciphers behind _vnCrypt: their names, how each takes its key from the settings, and the choice of block mode.
#include "core/log_base.h"
#include "crypto/algorithm_name.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/crypt.h"
#include "crypto/cipher/des.h"
#include "crypto/cipher/rc2.h"
#include "crypto/cipher/rc5.h"
#include "crypto/cipher/twofish.h"

namespace vantrel {
namespace {

// Taking the first n bytes of a padded key works for every n up to 256, even when the settings
// hold a shorter key.
constexpr size_t kLongestKey = 256;
using PaddedKey = SecretBytes<kLongestKey>;

// For RC2 and ARC4, whose key lengths are not fitted beforehand.
size_t keySizeUpTo(size_t limit, const _vnSymSettings& settings) {
    const int size = settings.keyLengthBits / 8;
    // 128 bits give 16 bytes, and 0 bits give 1, the least allowed. From -8 bits down the quotient
    // is negative and stands for the limit; this must be tested before the clamp, where the
    // conversion to size_t would make it huge.
    return size < 0 ? limit : std::clamp<size_t>(size, 1, limit);
}

std::unique_ptr<BlockCipher> keyAes(_vnSymSettings& settings, LogBase& log) {
    LogContextExitor context(log, "initCrypt_aes2");
    // The length to use is the one returned, fitted to AES, and not the one the caller had set. A
    // key with fewer bytes than that is filled up by PaddedKey.
    const int bits = settings.setKeyLength(settings.keyLengthBits, CipherId::Aes);
    return std::make_unique<Aes>(PaddedKey(settings.key).first(bits / 8));
}

std::unique_ptr<BlockCipher> keyDes(_vnSymSettings& settings, LogBase& log) {
    LogContextExitor context(log, "initCrypt_des");
    // Counts 56 bits for each 8-byte key: 56 gives one key, 112 two and 168 three. Lengths that
    // include the parity bits come out the same, as 64, 128 and 192 divide to 1, 2 and 3. Anything
    // outside that range is clamped, so 0 still means one key.
    const size_t keyCount = std::clamp(settings.keyLengthBits / 56, 1, 3);
    return std::make_unique<Des>(PaddedKey(settings.key).first(8 * keyCount));
}

std::unique_ptr<BlockCipher> keyRc2(_vnSymSettings& settings, LogBase& log) {
    LogContextExitor context(log, "initCrypt_rc2");
    const size_t size = keySizeUpTo(Rc2::kMaxKeySize, settings);
    // The effective key bits are a parameter of RC2 in their own right and are not derived from
    // the number of key bytes.
    return std::make_unique<Rc2>(PaddedKey(settings.key).first(size), settings.rc2EffectiveKeyBits);
}

std::unique_ptr<BlockCipher> keyRc5(_vnSymSettings& settings, LogBase& log) {
    LogContextExitor context(log, "initCrypt_rc5");
    // The maximum with 0 comes before the conversion to size_t, which would turn a negative length
    // into a huge one. Unlike the other ciphers here, RC5 accepts a length of zero.
    const size_t size = std::clamp<size_t>(std::max(settings.keyLengthBits, 0) / 8, 0, Rc5::kMaxKeySize);
    // The key is used without padding, so this check is what keeps first() within its bounds. The
    // failure becomes an empty pointer, which startMessage() reports as false.
    if (settings.key.size() < size) return log.fail("Not enough key material for rc5.");
    return std::make_unique<Rc5>(settings.key.view().first(size), settings.rc5Rounds);
}

// The two Blowfish variants differ here in nothing but the byte order. As a template argument it
// leaves each variant with a plain function that fits BlockCrypt::MakeCipher.
template <std::endian kByteOrder>
std::unique_ptr<BlockCipher> keyBlowfish(_vnSymSettings& settings, LogBase& log) {
    LogContextExitor context(log, "initCrypt_blowfish");
    const size_t size = std::clamp(settings.keyLengthBits / 8, 1, 64);
    return std::make_unique<Blowfish>(PaddedKey(settings.key).first(size), kByteOrder);
}

std::unique_ptr<BlockCipher> keyTwofish(_vnSymSettings& settings, LogBase& log) {
    LogContextExitor context(log, "initCrypt_twofish");
    // The length is fitted first, and the check below then compares the key with the fitted
    // length. A key that is too short is refused, where AES would pad it.
    const size_t size = settings.setKeyLength(settings.keyLengthBits, CipherId::Twofish) / 8;
    if (settings.key.size() < size) return log.fail("Not enough key material for twofish.");
    return std::make_unique<Twofish>(settings.key.view().first(size));
}

// The name of a mode that needs whole blocks, or nothing.
std::string_view wholeBlockModeName(CipherMode mode) {
    switch (mode) {
        case CipherMode::Ecb: return "ECB";
        case CipherMode::Cbc: return "CBC";
        case CipherMode::Cfb: return "CFB";
        case CipherMode::Ofb: return "OFB";
        // CTR and GCM never get here from transform(). For the modes that do, such as Aead or
        // Stream, the empty name makes checkWholeBlocks() refuse them.
        default: return {};
    }
}

// One class serves all block ciphers; the function it is given turns the settings into a keyed
// cipher. The key schedule lives in this object while the chaining state lives in the context.
// Starting a message therefore rekeys the object for every context used with it, and messages
// under different keys need separate objects if they overlap.
class BlockCrypt final : public _vnCrypt {
public:
    using MakeCipher = std::unique_ptr<BlockCipher> (*)(_vnSymSettings&, LogBase&);

    BlockCrypt(CipherId id, std::string_view name, size_t blockSize, MakeCipher makeCipher)
        : _vnCrypt(id, name, blockSize, blockSize), makeCipher_(makeCipher) {}

private:
    bool startMessage(_vnSymSettings& settings, _vnCryptContext& context, LogBase& log) override {
        cipher_ = makeCipher_(settings, log);
        // The IV serves both as the first chaining block and as the first counter block, so CBC,
        // CFB, OFB and CTR can all start from here whichever mode is chosen later.
        context.chainingBlock = settings.getIvPadded();
        context.ctr = CtrModeContext(context.chainingBlock);
        // The factory signals a bad key with an empty pointer, and transform() refuses to work
        // without a cipher.
        return cipher_ != nullptr;
    }

    bool gcmSetup(const _vnSymSettings& settings, _vnCryptContext& context, LogBase& log) override {
        // GCM is defined for 128-bit blocks, which leaves AES and Twofish. The 8-byte ciphers get
        // the failure of the base class.
        if (blockSize() != 16) return _vnCrypt::gcmSetup(settings, context, log);
        // Takes the IV as given and not the padded chaining block, because in GCM the length of
        // the IV affects the result. The cipher must already be keyed, since the hash key is
        // computed with it.
        context.gcm.emplace(*cipher_, gcmHashKey(*cipher_), settings.iv(), settings.aad);
        return true;
    }

    bool transform(Direction direction, _vnCryptContext& context, CipherMode mode, ByteView in, DataBuffer& out,
                   LogBase& log) override {
        const bool encrypting = direction == Direction::Encrypt;
        // The old Blowfish encrypts each block on its own in whatever mode the settings name.
        // Replacing the mode before the checks also makes it need whole blocks in CTR.
        if (cipherId() == CipherId::OldBlowfish) mode = CipherMode::Ecb;
        if (!cipher_ || (mode == CipherMode::Gcm && !context.gcm)) return log.fail("No context for cipher mode");
        // CTR and GCM take any number of bytes. For the rest, checking before `out` grows means
        // that a refused call appends nothing.
        if (mode != CipherMode::Ctr && mode != CipherMode::Gcm && !checkWholeBlocks(encrypting, mode, in.size(), log)) {
            return false;
        }
        // Growing the buffer may move its storage, which is why the input must not lie in `out`.
        uint8_t* const room = out.extend(in.size()).data();
        if (encrypting)
            encrypt(context, mode, in, room);
        else
            decrypt(context, mode, in, room);
        return true;
    }

    bool checkWholeBlocks(bool encrypting, CipherMode mode, size_t size, LogBase& log) const {
        const std::string name(wholeBlockModeName(mode));
        // This test comes first, so an unusable mode is reported as such and not as a matter of
        // length.
        if (name.empty()) {
            return log.fail(encrypting ? "No valid cipher mode found for encryption."
                                       : "No valid cipher mode found for decryption.");
        }
        if (size % blockSize() == 0) return true;
        const bool cbc = mode == CipherMode::Cbc;
        log.LogError((cbc && encrypting && cipherId() == CipherId::Aes ? "AES " : "") + name +
                     (encrypting ? "" : " decrypt") + " input not a multiple of the cipher block size.");
        if (cbc && !encrypting) {
            log.LogDataLong("inputLen", size);
            log.LogDataLong("cipherBlockSize", blockSize());
        }
        return false;
    }

    void encrypt(_vnCryptContext& context, CipherMode mode, ByteView in, uint8_t* out) const {
        switch (mode) {
            case CipherMode::Ecb: return cipher_->ecbEncrypt(in, out);
            case CipherMode::Cbc: return cipher_->cbcEncrypt(context.chainingBlock.data(), in, out);
            case CipherMode::Cfb: return cipher_->cfbEncrypt(context.chainingBlock.data(), in, out);
            case CipherMode::Ofb: return cipher_->ofbProcess(context.chainingBlock.data(), in, out);
            case CipherMode::Gcm: return context.gcm->encrypt(*cipher_, in, out);
            // Stands for CTR alone: transform() has turned away every other mode without a case
            // above.
            default: return context.ctr.ctrProcess(*cipher_, in, out);
        }
    }

    void decrypt(_vnCryptContext& context, CipherMode mode, ByteView in, uint8_t* out) const {
        switch (mode) {
            case CipherMode::Ecb: return cipher_->ecbDecrypt(in, out);
            case CipherMode::Cbc: return cipher_->cbcDecrypt(context.chainingBlock.data(), in, out);
            case CipherMode::Cfb: return cipher_->cfbDecrypt(context.chainingBlock.data(), in, out);
            case CipherMode::Gcm: return context.gcm->decrypt(*cipher_, in, out);
            // ECB, CBC, CFB and GCM are handled above, so this hands on OFB and CTR, which XOR the
            // data with the same key stream in both directions.
            default: return encrypt(context, mode, in, out);  // OFB and CTR are their own inverses
        }
    }

    MakeCipher makeCipher_;
    std::unique_ptr<BlockCipher> cipher_;
};

// Copies its input. Both the block size and the chunk unit are 1, so nothing is padded and the
// chunk functions never hold anything back.
class _vnCryptNone final : public _vnCrypt {
public:
    _vnCryptNone() : _vnCrypt(CipherId::None, "none", 1, 1) {}

private:
    bool startMessage(_vnSymSettings&, _vnCryptContext&, LogBase&) override { return true; }

    bool transform(Direction, _vnCryptContext&, CipherMode, ByteView in, DataBuffer& out, LogBase&) override {
        out.append(in);
        return true;
    }
};

bool failWithoutContext(bool encrypting, LogBase& log) {
    return log.fail(encrypting ? "Context missing for stream encryption." : "Context missing for stream decryption.");
}

// The whole cipher state lives in the context, so one object can run several messages at once,
// each with its own key. Encryption and decryption are the same operation.
class _vnCryptArc4 final : public _vnCrypt {
public:
    _vnCryptArc4() : _vnCrypt(CipherId::Arc4, "arc4", 1, 1) {}

private:
    bool startMessage(_vnSymSettings& settings, _vnCryptContext& context, LogBase& log) override {
        LogContextExitor logContext(log, "initCrypt_arc4");
        context.arc4.emplace(PaddedKey(settings.key).first(keySizeUpTo(kLongestKey, settings)));
        // Must come before any data, because it moves the key stream forward; both sides need the
        // same setting to understand each other.
        if (settings.arc4Drop) context.arc4->dropStart();
        return true;
    }

    bool transform(Direction direction, _vnCryptContext& context, CipherMode, ByteView in, DataBuffer& out,
                   LogBase& log) override {
        if (!context.arc4) return failWithoutContext(direction == Direction::Encrypt, log);
        context.arc4->process(in, out.extend(in.size()).data());
        return true;
    }
};

class _vnCryptChaCha final : public _vnCrypt {
public:
    // The block size of 1 turns padding off, while the chunk unit of 64 makes the chunk functions
    // pass on whole key-stream blocks. Of a first piece of 100 bytes in plain ChaCha20, 64 are
    // processed and 36 wait.
    explicit _vnCryptChaCha(CipherId id) : _vnCrypt(id, "chacha20", 1, ChaCha20::kBlockSize) {}

private:
    static SecretBytes<12> nonceOf(const _vnSymSettings& settings) { return SecretBytes<12>(settings.iv()); }

    bool startMessage(_vnSymSettings& settings, _vnCryptContext& context, LogBase& log) override {
        const size_t keySize = settings.key.size();
        if (keySize != 32 && keySize != 16) return log.fail("ChaCha20 needs 256-bit or 128-bit secret key.");
        // A longer nonce would be cut without a word, and a shorter one padded.
        if (!settings.hasIv() || settings.iv().size() != 12) return log.fail("ChaCha20 needs an 12-byte IV.");
        // With Poly1305, block 0 makes its key.
        const uint32_t counter = settings.cipherMode == CipherMode::Aead ? 1 : settings.initialCounter;
        context.chacha.emplace(settings.key, nonceOf(settings), counter);
        return true;
    }

    bool aeadSetup(const _vnSymSettings& settings, _vnCryptContext& context, LogBase& log) override {
        // startMessage() also accepts 16-byte keys, but the AEAD construction needs 32 bytes. The
        // declared length must agree, so a 32-byte key with keyLengthBits at 128 is refused.
        if (settings.keyLengthBits != 256 || settings.key.size() != 32) {
            return log.fail("chacha20_poly1305_aead key must be 256-bits.");
        }
        if (settings.iv().size() != 12) return log.fail("ChaCha20 needs an 12-byte IV.");
        context.authenticator.emplace(settings.key, nonceOf(settings), settings.aad);
        return true;
    }

    bool transform(Direction direction, _vnCryptContext& context, CipherMode, ByteView in, DataBuffer& out,
                   LogBase& log) override {
        const bool encrypting = direction == Direction::Encrypt;
        if (!context.chacha) return failWithoutContext(encrypting, log);
        const MutableByteView room = out.extend(in.size());
        // The authenticator is there only after aeadSetup(). It needs the direction, which the
        // cipher alone does not, because the tag covers the ciphertext: the output when encrypting
        // and the input when decrypting.
        if (context.authenticator) {
            context.authenticator->process(*context.chacha, in, room.data(), encrypting);
        } else {
            context.chacha->process(in, room.data());
        }
        return true;
    }
};

}  // namespace

// The names given here are what algorithmName() returns and differ from those of cipherIdToName():
// CipherId::Blowfish is "blowfish2" here and "blowfish" there.
std::unique_ptr<_vnCrypt> _vnCrypt::createNewCrypt(CipherId id) {
    switch (id) {
        case CipherId::Aes: return std::make_unique<BlockCrypt>(id, "aes", 16, keyAes);
        case CipherId::Twofish: return std::make_unique<BlockCrypt>(id, "twofish", 16, keyTwofish);
        case CipherId::Blowfish: return std::make_unique<BlockCrypt>(id, "blowfish2", 8, keyBlowfish<std::endian::big>);
        case CipherId::OldBlowfish:
            return std::make_unique<BlockCrypt>(id, "blowfish", 8, keyBlowfish<std::endian::little>);
        case CipherId::Des:
        // Both identifiers take the same path; the key length, not the identifier, decides between
        // single and triple DES.
        case CipherId::TripleDes: return std::make_unique<BlockCrypt>(id, "des", 8, keyDes);
        case CipherId::Rc2: return std::make_unique<BlockCrypt>(id, "rc2", 8, keyRc2);
        case CipherId::Rc5: return std::make_unique<BlockCrypt>(id, "rc5", 8, keyRc5);
        case CipherId::Arc4: return std::make_unique<_vnCryptArc4>();
        case CipherId::ChaCha20:
        case CipherId::ChaCha20Alias: return std::make_unique<_vnCryptChaCha>(id);
        case CipherId::None: return std::make_unique<_vnCryptNone>();
        // Reached by Pki, Pbes1, Pbes2, BlowfishByName and AesKeyWrap, so callers must check for
        // null before use.
        default: return nullptr;
    }
}

CipherId _vnCrypt::cipherNameToId(std::string_view name, bool* found) {
    using enum NameMatch;
    // The looser rules cover families of spellings: "arc4" is found because it contains "rc4".
    // Plain "blowfish" gives BlowfishByName, which createNewCrypt() does not accept, so it must be
    // resolved to a variant first.
    static constexpr NameRule<CipherId> kNames[] = {
        {Equals, "aes", CipherId::Aes},
        {BeginsWith, "rijn", CipherId::Aes},
        {BeginsWith, "rjin", CipherId::Aes},
        {Equals, "blowfish2", CipherId::Blowfish},
        {Equals, "pbes1", CipherId::Pbes1},
        {Equals, "pbes2", CipherId::Pbes2},
        {Equals, "twofish", CipherId::Twofish},
        {Equals, "des", CipherId::Des},
        {Equals, "3des", CipherId::Des},
        {Equals, "tripledes", CipherId::Des},
        {Equals, "tdes", CipherId::Des},
        {Equals, "rc2", CipherId::Rc2},
        {BeginsWith, "chacha", CipherId::ChaCha20},
        {Contains, "rc4", CipherId::Arc4},
        {Contains, "arcfour", CipherId::Arc4},
        {Equals, "pki", CipherId::Pki},
        {Equals, "none", CipherId::None},
        {Equals, "blowfish", CipherId::BlowfishByName},
        {Equals, "blowfish_old", CipherId::OldBlowfish},
    };
    const std::optional<CipherId> id = matchName<CipherId>(normalizeAlgorithmName(name), kNames);
    // This flag alone tells a real "aes" from the fallback for an unknown name.
    if (found) *found = id.has_value();
    return id.value_or(CipherId::Aes);
}

std::string_view _vnCrypt::cipherIdToName(CipherId id) {
    // Indexed by the number of the identifier, with an empty entry for the unused 0, so the order
    // must follow CipherId from Pki at 1 to ChaCha20 at 12.
    static constexpr std::string_view kNames[] = {"",    "pki", "aes",  "blowfish_old", "twofish", "none",  "blowfish",
                                                  "des", "rc2", "arc4", "pbes1",        "pbes2",   "chacha"};
    // A negative number becomes a huge index and fails the bounds check like any other outsider.
    // Identifiers above 12 also give an empty name, TripleDes (777) among them, although it has a
    // cipher.
    const auto index = static_cast<size_t>(id);
    return index < std::size(kNames) ? kNames[index] : "";
}

}  // namespace vantrel
