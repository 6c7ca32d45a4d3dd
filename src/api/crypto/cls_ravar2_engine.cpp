// How Ravar2 takes bytes through the chosen algorithm, as a whole message or chunk by chunk.
#include "api/crypto/cls_ravar2.h"
#include "crypto/cipher/openssl_key.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr std::string_view kOpenSslMagic = "Salted__";
// The header is thus 16 bytes long, the magic text and then the salt, with the ciphertext right
// after it.
constexpr size_t kOpenSslSaltSize = 8;

}  // namespace

bool ClsRavar2::encryptBytesNew(ByteView in, DataBuffer& out) {
    // Being first and last at once sends the input to encryptAll as a complete message. It also
    // discards the chunk cipher of a sequence still in progress.
    return cryptBytes(Direction::Encrypt, {FirstChunk, LastChunk}, in, out);
}

bool ClsRavar2::decryptBytesNew(ByteView in, DataBuffer& out) {
    return cryptBytes(Direction::Decrypt, {FirstChunk, LastChunk}, in, out);
}

// The order of steps matters: schemes that need the whole message leave first, then the salt
// header is taken off, which may change key and IV, and after that a cipher is created from the
// final settings. Input goes to encryptAll or decryptAll when it is a single piece, and to
// cryptChunk otherwise.
bool ClsRavar2::cryptBytes(Direction direction, ChunkPosition position, ByteView in, DataBuffer& out) {
    const bool encrypting = direction == Direction::Encrypt;
    // Marked before any path below can write plaintext into it.
    if (!encrypting) out.setSecure();
    // The chunk position is not passed on, so each call with such an algorithm counts as a
    // complete message.
    if (needsWholeMessage()) return cryptWholeMessage(direction, in, out);
    if (!checkAlgorithmAllowed()) return false;

    LogContextExitor context(log(), encrypting ? "encryptBytesNew" : "decryptBytesNew");
    // The header can stand just at the start of the data. The start is the first chunk or, when
    // earlier chunks were empty and created no cipher, the first one that brings data. The check
    // moves in past the header, so all later steps see ciphertext alone.
    if (!encrypting && (position.first || !chunkCipher_) && !checkOpenSslEnc(in)) {
        return log().fail("Unable to decrypt OpenSSL enc encrypted data.");
    }
    if (position.first) chunkCipher_.reset();
    // Asked after the header is gone, because input made up of nothing but the header is empty by
    // now.
    if (isIdleChunk(direction, position, in)) return true;
    if (cipherId_ == CipherId::None) {
        if (log().verbose()) log().LogData("algorithm", "none");
        out.append(in);
        return true;
    }
    if (!position.first || !position.last) return cryptChunk(direction, position.last, in, out);

    const auto cipher = createCipher();
    if (!cipher) return false;
    if (log().verbose()) log().LogDataLong("keyLength", symSettings.keyLengthBits);
    return encrypting ? cipher->encryptAll(symSettings, in, out, log())
                      : cipher->decryptAll(symSettings, in, out, log());
}

// No input still gives a result where padding or a tag is due.
bool ClsRavar2::isIdleChunk(Direction direction, ChunkPosition position, ByteView in) const {
    if (!in.empty() || symSettings.isAeadMode()) return false;
    if (!position.last) return true;
    // Encrypting nothing can still give output: PKCS padding with AES in CBC mode makes a full
    // block of 16 bytes. Decrypting nothing gives nothing.
    if (position.first) return direction == Direction::Decrypt;
    // An empty last chunk has to reach the cipher if data came before it, because held-back bytes
    // and padding are still to be written. Without a cipher or any input so far there is nothing
    // to finish.
    return !chunkCipher_ || !chunkContext_.anyInput;
}

bool ClsRavar2::cryptChunk(Direction direction, bool isLast, ByteView in, DataBuffer& out) {
    // The cipher is created by the first chunk that needs one, and the later chunks continue with
    // it and its context.
    if (!chunkCipher_) {
        auto cipher = createCipher();
        if (!cipher || !cipher->initCrypt(symSettings, chunkContext_, log())) return false;
        // Stored after initCrypt has succeeded, so a failed start leaves no half-prepared cipher
        // behind and the next chunk tries again.
        chunkCipher_ = std::move(cipher);
    }
    const bool succeeded = direction == Direction::Encrypt
                               ? chunkCipher_->encryptChunk(chunkContext_, symSettings, isLast, in, out, log())
                               : chunkCipher_->decryptChunk(chunkContext_, symSettings, isLast, in, out, log());
    // Clears the whole buffer, including anything the caller had in it before this chunk.
    if (!succeeded) out.secureClear();
    return succeeded;
}

std::unique_ptr<_vnCrypt> ClsRavar2::createCipher() {
    auto cipher = _vnCrypt::createNewCrypt(cipherId_);
    if (!cipher) return log().fail("Cannot use the current encryption method.");
    if (symSettings.key.empty() && cipherId_ != CipherId::None) {
        return log().fail("No secret key has been set.  Need a secret key for symmetric encryption algorithms");
    }
    // The data of ChaCha20-Poly1305 starts at block 1, as InitialCount then shows: block 0 makes the key of Poly1305.
    if (cipherId_ == CipherId::ChaCha20 && symSettings.cipherMode == CipherMode::Aead) symSettings.initialCounter = 1;
    return cipher;
}

bool ClsRavar2::checkAlgorithmAllowed() {
    // The refusal depends on the id that the plain name leads to. The whole-message schemes have
    // branched off before this check is reached.
    if (cipherId_ != CipherId::BlowfishByName) return true;
    log().LogError(R"(Update your application's source code to use "blowfish2" instead of "blowfish")");
    return log().fail(R"(See the documentation of CryptAlgorithm on the names "blowfish2" and "blowfish_old".)");
}

bool ClsRavar2::needsWholeMessage() const {
    return cipherId_ == CipherId::Pki || cipherId_ == CipherId::Pbes1 || cipherId_ == CipherId::Pbes2;
}

bool ClsRavar2::cryptWholeMessage(Direction direction, ByteView in, DataBuffer& out) {
    if (cipherId_ == CipherId::Pki)
        return direction == Direction::Encrypt ? encryptPki(in, out) : decryptPkcs7(in, out);
    const bool succeeded = cryptPbes(direction, in, out);
    // Covers the password-based schemes, since the PKI branch above returns its own result
    // directly.
    if (!succeeded) out.secureClear();
    return succeeded;
}

bool ClsRavar2::cryptPbes(Direction direction, ByteView in, DataBuffer& out) {
    const bool encrypting = direction == Direction::Encrypt;
    const bool isPbes1 = cipherId_ == CipherId::Pbes1;
    LogContextExitor context(log(), std::string(encrypting ? "encrypt" : "decrypt") + (isPbes1 ? "Pbes1" : "Pbes2"));
    if (log().verbose()) {
        log().LogData("algorithm", cipherName_);
        log().LogData("pbesAlgorithm", PbesAlgorithm);
    }

    DataBuffer password;
    password.setSecure();
    // The password is turned into bytes by the charset of this object, so the same password under
    // another charset can lead to another key.
    getConvertedCp(PbesPassword, charset_.getCodePage(), password);
    // The password ends at its first NUL character: "abc", NUL, "def" counts as "abc". Without a
    // NUL, find gives npos, and this relies on truncate cutting nothing then.
    password.truncate(password.text().find('\0'));
    // The schemes know a hash by its name, and those that have none there count as SHA-1.
    const PasswordParams params{password, _vnHash::hashId(_vnHash::hashIdToName(hashId_)), Salt, iterationCount_};
    // The algorithm of the object names just the scheme, PBES1 or PBES2. The cipher that does the
    // work comes from PbesAlgorithm.
    const CipherId inner = _vnCrypt::cipherNameToId(PbesAlgorithm);
    // PBES1 derives its IV from the password together with the key, so no IV is passed. PBES2
    // takes the IV and the key length from the settings.
    if (isPbes1) return (encrypting ? Pkcs5::pbes1Encrypt : Pkcs5::pbes1Decrypt)(params, inner, in, out, log());

    const DataBuffer iv = get_IV();
    const Pbes2Cipher cipher{inner, symSettings.keyLengthBits, iv, symSettings.rc2EffectiveKeyBits};
    return (encrypting ? Pkcs5::pbes2Encrypt : Pkcs5::pbes2Decrypt)(params, cipher, in, out, log());
}

// Takes the salt header of `openssl enc` off the input, and replaces the key and the IV by those it leads to. Without
// a password the header is data like any other: the sender must not get to choose the key.
bool ClsRavar2::checkOpenSslEnc(ByteView& in) {
    // True means that decryption may go on, not that a header was found. In this case in, key and
    // IV all stay as they are.
    if (!password_ || cipherId_ == CipherId::None || !asText(in).starts_with(kOpenSslMagic)) return true;
    LogContextExitor context(log(), "checkOpenSslEnc");
    if (log().verbose()) log().LogInfo("Detected openssl Salted__ header.");
    const ByteView afterMagic = in.subspan(kOpenSslMagic.size());
    if (afterMagic.size() < kOpenSslSaltSize) return log().fail("Not enough bytes for the salt.");

    // Read before put_SecretKey replaces the key, of which just the length still counts. With a
    // 32-byte key and a block size of 16, 48 bytes are derived: the first 32 become the key and
    // the last 16 the IV.
    const size_t keySize = symSettings.key.size();
    const DataBuffer material = deriveOpenSslKeyIv(hashId_, keySize + get_BlockSize(),
                                                   afterMagic.first(kOpenSslSaltSize), password_->getSecData());
    if (log().verbose()) log().LogInfo("Generated openssl key/iv from password and salt.");
    // The derived values are stored in the object and remain there after the call. A later message
    // with its own header replaces them again.
    put_SecretKey(material.view().first(keySize));
    symSettings.setIv(material.view().subspan(keySize));
    in = afterMagic.subspan(kOpenSslSaltSize);
    return true;
}

// The data is plaintext, so only its size is told.
void ClsRavar2::cryptDetails(ByteView data) {
    LogContextExitor context(log(), "cryptDetails");
    log().LogData("algorithm", cipherName_);
    log().LogDataLong("keyLength", symSettings.keyLengthBits);
    log().LogDataLong("paddingScheme", get_PaddingScheme());
    log().LogData("cipherMode", get_CipherMode());
    log().LogData("encodingMode", get_EncodingMode());
    log().LogData("charset", get_Charset());
    // Of the key just the length is logged. The IV below may appear in full, as it is not a
    // secret.
    log().LogDataLong("secretKeyLen", symSettings.key.size());
    log().LogDataHex("iv", get_IV());
    log().LogDataLong("dataNumBytes", data.size());
}

}  // namespace vantrel
