// Rsa encrypts data of any length by cutting it into blocks.
#include "api/pubkey/cls_rsa.h"
#include "api/text/cls_bin_data.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"

namespace vantrel {
namespace {

// The two leading bytes, eight of padding and the separator.
constexpr size_t kPkcs1Overhead = 11;

// Logs the choice first, as every method does.
class KeyChoiceFrame : public MethodFrame {
public:
    KeyChoiceFrame(ClsBase& object, std::string_view name, bool usePrivateKey) : MethodFrame(object, name) {
        log().LogDataLong("usePrivateKey", int{usePrivateKey});
    }
};

KeyHalf halfFor(bool usePrivateKey) {
    return usePrivateKey ? KeyHalf::Private : KeyHalf::Public;
}

}  // namespace

// Built afresh for each block from the current properties. The OAEP hashes and label come along
// even when useOaep is false, and bigEndian is the inverse of the public LittleEndian property.
RsaEncryption ClsRsa::encryption() const {
    return {.useOaep = OaepPadding, .oaep = oaep_, .bigEndian = !LittleEndian, .raw = NoUnpad};
}

// Shared by both directions, and leaves at once unless the log is verbose. Of the OAEP label only
// the length is logged, not its content.
void ClsRsa::logBlockSettings(KeyHalf half, size_t inputSize) {
    if (!log().verbose()) return;
    log().LogData("KeyType", half == KeyHalf::Private ? "Private" : "Public");
    log().LogDataLong("InputSize", inputSize);
    log().LogData("Padding", OaepPadding ? "OAEP" : "PKCS v1.5");
    if (OaepPadding) {
        log().LogData("OaepHashAlg", _vnHash::hashName(oaep_.hash));
        log().LogData("MgfHashAlg", _vnHash::hashName(oaep_.mgfHash));
        log().LogDataLong("ParamLen", oaep_.label.size());
    }
    log().LogDataLong("ModulusBitLen", get_NumBits());
}

// How many bytes of plaintext fit into a block; nothing when there is no room for any.
std::optional<size_t> ClsRsa::blockCapacity() {
    const size_t hashSize = _vnHash::hashLen(oaep_.hash);
    // OAEP spends two hash lengths and two bytes. With a 2048-bit key (256 bytes) and SHA-256 that
    // is 66 bytes, leaving 190 for data, while PKCS#1 v1.5 leaves 256 - 11 = 245.
    const size_t overhead = OaepPadding ? 2 * hashSize + 2 : kPkcs1Overhead;
    // Strictly greater, so a capacity of zero is refused: the loop in rsa_encrypt could not
    // advance with it. It also keeps the unsigned subtraction from wrapping. A 1024-bit key (128
    // bytes) with a 64-byte OAEP hash needs 130 bytes and fails here, as does a key without a
    // modulus.
    if (key_.modulusBytes() > overhead) return key_.modulusBytes() - overhead;
    log().LogError(OaepPadding ? "key size (modulus) too small for OAEP padding"
                               : "key size (modulus) too small for PKCS v1.5 padding");
    log().LogDataLong("ModulusSizeInBytes", key_.modulusBytes());
    if (OaepPadding) log().LogDataLong("HashSizeInBytes", hashSize);
    return std::nullopt;
}

bool ClsRsa::rsaEncryptBytes(ByteView in, bool usePrivateKey, DataBuffer& out) {
    if (log().verbose()) log().LogDataLong("szInput", in.size());
    bool encrypted = false;
    {
        // The inner scope closes this log context before the output size is logged, so szInput and
        // szOutput stand at the same level around it.
        LogContextExitor context(log(), "rsaEncryptBytes");
        // Encryption works from key_ alone, so when only a certificate key is set, key_ is filled
        // from it first. The result of takeKey is not tested here; if key_ still has no modulus,
        // blockCapacity refuses it.
        if (certificateKey_ && get_NumBits() == 0) takeKey(*certificateKey_);
        encrypted = rsa_encrypt(in, halfFor(usePrivateKey), out);
    }
    if (log().verbose()) log().LogDataLong("szOutput", out.size());
    return encrypted;
}

bool ClsRsa::rsa_encrypt(ByteView in, KeyHalf half, DataBuffer& out) {
    LogContextExitor context(log(), "rsa_encrypt");
    logBlockSettings(half, in.size());
    const std::optional<size_t> capacity = blockCapacity();
    if (!capacity) return false;
    // An empty message takes a block too, as every other program writes it.
    size_t at = 0;
    do {
        // The last piece takes what is left. With a capacity of 245, an input of 500 bytes is cut
        // into 245, 245 and 10, which gives three blocks, or 768 bytes with a 256-byte modulus.
        const ByteView piece = in.subspan(at, std::min(*capacity, in.size() - at));
        // Every block goes to the same buffer, so the blocks must be added in input order. A
        // failure part of the way through ends the call, and the content of out is then not a
        // usable result.
        if (!Rsa2::rsaEncrypt(piece, encryption(), key_, half, out, log())) return false;
        at += piece.size();
    } while (at < in.size());
    log().LogDataLong("OutputSize", out.size());
    return true;
}

bool ClsRsa::rsaDecryptBytes(ByteView in, bool usePrivateKey, DataBuffer& out) {
    LogContextExitor context(log(), "rsaDecryptBytes");
    // The buffer is marked before decryption starts, so the mark is in place when the first
    // plaintext arrives.
    out.setSecure();
    return rsa_decrypt(in, halfFor(usePrivateKey), out);
}

bool ClsRsa::rsa_decrypt(ByteView in, KeyHalf half, DataBuffer& out) {
    LogContextExitor context(log(), "rsa_decrypt");
    logBlockSettings(half, in.size());
    const size_t blockSize = key_.modulusBytes();
    // Must come before the remainder is taken below, since a missing key would otherwise cause a
    // division by zero.
    if (blockSize == 0) return log().fail("Invalid modulus length");
    // Encryption makes a block even for an empty message, so empty ciphertext cannot be the result
    // of a successful encryption.
    if (in.empty()) return log().fail("There is no ciphertext to decrypt.");
    if (log().verbose()) {
        log().LogDataLong("inlen", in.size());
        log().LogDataLong("modulus_bytelen", blockSize);
    }

    // Some programs drop a leading zero of the ciphertext.
    DataBuffer restored;
    // With a 256-byte modulus, 255 bytes become 256 and 511 become 512. The zero goes in front of
    // the whole input, so this restores a byte dropped from the first block only. The view then
    // points into restored, which is declared outside this branch so that it outlives the loop
    // below.
    if (in.size() % blockSize == blockSize - 1) {
        if (log().verbose()) log().LogInfo("Adding leading zero...");
        restored.appendChar(0);
        restored.append(in);
        in = restored;
    } else if (in.size() % blockSize != 0) {
        log().LogError("Input size must be a multiple of modulus length");
        log().LogDataLong("ModulusByteLen", blockSize);
        log().LogDataLong("inlen", in.size());
        return false;
    }
    // The length is now an exact multiple of the block size, so each subspan is a full block.
    for (size_t at = 0; at < in.size(); at += blockSize) {
        if (!decryptBlock(in.subspan(at, blockSize), half, out)) return false;
    }
    log().LogDataLong("OutputSize", out.size());
    return true;
}

// Decrypts one block and adds its plaintext to out. A certificate key takes precedence over key_,
// and half has no influence on that path.
bool ClsRsa::decryptBlock(ByteView block, KeyHalf half, DataBuffer& out) {
    if (!certificateKey_) return Rsa2::rsaDecrypt(block, encryption(), key_, half, out, log());
    const auto plain = certificateKey_->decrypt(block, {.useOaep = OaepPadding, .oaep = oaep_}, log());
    if (plain) out.append(*plain);
    return plain.has_value();
}

// Conversion waits until all blocks are joined, because a multibyte character may be split between
// two blocks. If decryption fails, out is left as it was.
bool ClsRsa::decryptToText(ByteView in, bool usePrivateKey, std::string& out) {
    DataBuffer plain;
    if (!rsaDecryptBytes(in, usePrivateKey, plain)) return false;
    charsetBytesToString(plain, out);
    return true;
}

bool ClsRsa::EncryptBytes(ByteView data, bool usePrivateKey, DataBuffer& out) {
    KeyChoiceFrame call(*this, "EncryptBytes", usePrivateKey);
    return call.finish(rsaEncryptBytes(data, usePrivateKey, out));
}

bool ClsRsa::EncryptBytesENC(ByteView data, bool usePrivateKey, std::string& out) {
    KeyChoiceFrame call(*this, "EncryptBytesENC", usePrivateKey);
    DataBuffer encrypted;
    return call.finish(rsaEncryptBytes(data, usePrivateKey, encrypted) && render(encrypted, out));
}

bool ClsRsa::EncryptString(Text text, bool usePrivateKey, DataBuffer& out) {
    KeyChoiceFrame call(*this, "EncryptString", usePrivateKey);
    DataBuffer bytes;
    // The text is converted before it is cut, so the block capacity counts bytes and not
    // characters.
    return textToBytes(text, bytes) && call.finish(rsaEncryptBytes(bytes, usePrivateKey, out));
}

bool ClsRsa::EncryptStringENC(Text text, bool usePrivateKey, std::string& out) {
    KeyChoiceFrame call(*this, "EncryptStringENC", usePrivateKey);
    DataBuffer bytes, encrypted;
    return textToBytes(text, bytes) &&
           call.finish(rsaEncryptBytes(bytes, usePrivateKey, encrypted) && render(encrypted, out));
}

bool ClsRsa::EncryptBd(ClsBinData& binData, bool usePrivateKey) {
    KeyChoiceFrame call(*this, "EncryptBd", usePrivateKey);
    DataBuffer encrypted;
    const bool succeeded = rsaEncryptBytes(binData.data, usePrivateKey, encrypted);
    // The input is a view of binData.data, so the result is collected in a separate buffer and
    // moved in only on success. After a failure the object still holds its plaintext.
    if (succeeded) binData.data = std::move(encrypted);
    return call.finish(succeeded);
}

bool ClsRsa::DecryptBytes(ByteView data, bool usePrivateKey, DataBuffer& out) {
    KeyChoiceFrame call(*this, "DecryptBytes", usePrivateKey);
    return call.finish(rsaDecryptBytes(data, usePrivateKey, out));
}

bool ClsRsa::DecryptBytesENC(Text encoded, bool usePrivateKey, DataBuffer& out) {
    KeyChoiceFrame call(*this, "DecryptBytesENC", usePrivateKey);
    return call.finish(rsaDecryptBytes(decoded(encoded), usePrivateKey, out));
}

bool ClsRsa::DecryptString(ByteView data, bool usePrivateKey, std::string& out) {
    KeyChoiceFrame call(*this, "DecryptString", usePrivateKey);
    return call.finish(decryptToText(data, usePrivateKey, out));
}

bool ClsRsa::DecryptStringENC(Text encoded, bool usePrivateKey, std::string& out) {
    KeyChoiceFrame call(*this, "DecryptStringENC", usePrivateKey);
    return call.finish(decryptToText(decoded(encoded), usePrivateKey, out));
}

bool ClsRsa::DecryptBd(ClsBinData& binData, bool usePrivateKey) {
    KeyChoiceFrame call(*this, "DecryptBd", usePrivateKey);
    DataBuffer plain;
    const bool succeeded = rsaDecryptBytes(binData.data, usePrivateKey, plain);
    // Replaced only once every block has been decrypted, so a failure in a later block leaves the
    // ciphertext whole.
    if (succeeded) binData.data = std::move(plain);
    return call.finish(succeeded);
}

}  // namespace vantrel
