// The methods of Ravar2 that encrypt and decrypt data in memory.
#include "api/crypto/cls_ravar2.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_builder.h"
#include "core/hex.h"
#include "frame/method_frame.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr auto kLight = MethodFrame::Header::VersionOnly;
constexpr size_t kMaxLoggedCiphertext = 256;
// Bad input of this length or more is left out of the log altogether, not shortened as the
// ciphertext is.
constexpr size_t kMaxLoggedBadInput = 1000;
constexpr std::string_view kNotEncoded = "Input string does not conform to EncodingMode";

// What AES_ENCRYPT of MySQL does by default: AES-128 in ECB mode, under the password folded into 16 bytes.
_vnSymSettings mySqlAesSettings(std::string_view password) {
    constexpr size_t kKeySize = 16;
    _vnSymSettings settings;
    settings.cipherMode = CipherMode::Ecb;
    settings.keyLengthBits = 8 * kKeySize;
    settings.key.resize(kKeySize);
    DataBuffer ansi;
    // Set before the conversion, so that the password bytes are under this protection from the
    // moment they are written.
    ansi.setSecure();
    getConvertedCp(password, kCodePageAnsi, ansi);
    // XORs the password onto the key in rounds of 16 bytes. With an 18-byte password, bytes 16 and
    // 17 land on key bytes 0 and 1, which already hold password bytes 0 and 1. A shorter password
    // leaves the rest of the key as the resize made it.
    for (size_t at = 0; at < ansi.size(); ++at) settings.key[at % kKeySize] ^= ansi[at];
    return settings;
}

}  // namespace

// Most decoders skip what they do not know, so bad input shows only by giving no bytes.
bool ClsRavar2::decodeInput(Text encoded, DataBuffer& out) {
    // The caller must pass an empty buffer, since the test below would take bytes left in it for
    // decoded ones.
    decodeToBinary(encoded, out, false, log());
    // Empty text is valid input that stands for no bytes, so it has to be told apart from text
    // that yielded none.
    if (!out.empty() || encoded.empty()) return true;
    log().LogError(kNotEncoded);
    log().LogData("EncodingMode", get_EncodingMode());
    return false;
}

// Shared by the methods that encrypt text into encoded form. It closes the caller's frame itself
// through call.finish, so a caller returns the result as it is and does not finish again.
bool ClsRavar2::encryptText(Text text, std::string& out, MethodFrame& call) {
    DataBuffer bytes, encrypted;
    if (!textToBytes(text, bytes)) return false;
    if (log().verbose()) {
        log().LogDataLong("szInput", bytes.size());
        cryptDetails(bytes);
    }
    if (!encryptBytesNew(bytes, encrypted)) return call.finish(false);
    if (log().verbose()) log().LogDataLong("szOutput", encrypted.size());
    return call.finish(render(encrypted, out));
}

bool ClsRavar2::decryptText(Text encoded, std::string& out) {
    if (log().verbose()) log().LogDataMax("encodedEncryptedData", encoded, kMaxLoggedCiphertext);
    const DataBuffer encrypted = decoded(encoded);
    if (log().verbose()) log().LogDataLong("sizeAfterDecoding", encrypted.size());
    // Text that decodes to nothing is an error, but empty text goes on to the decryption. There
    // cryptBytes returns success without output for most settings, so the result is an empty
    // string, while an AEAD mode still runs the cipher because a tag is due.
    if (encrypted.empty()) {
        if (!encoded.empty()) log().LogError(kNotEncoded);
        if (!encoded.empty() && encoded.size() < kMaxLoggedBadInput) log().LogData("InStr", encoded);
        log().LogData("EncodingMode", get_EncodingMode());
        if (!encoded.empty()) return false;
    }

    DataBuffer bytes;
    if (!decryptBytesNew(encrypted, bytes)) return false;
    if (log().verbose()) {
        log().LogDataLong("decryptedSizeInBytes", bytes.size());
        log().LogDataLong("codePage", charset_.getCodePage());
        cryptDetails(bytes);
    }
    charsetBytesToString(bytes, out);
    return true;
}

bool ClsRavar2::EncryptBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "EncryptBytes", kLight);
    if (log().verbose()) log().LogDataLong("numBytes", data.size());
    return call.finish(encryptBytesNew(data, out));
}

bool ClsRavar2::EncryptBytesENC(ByteView data, std::string& out) {
    MethodFrame call(*this, "EncryptBytesENC", kLight);
    if (log().verbose()) log().LogDataLong("numBytesToEncrypt", data.size());
    DataBuffer encrypted;
    if (!encryptBytesNew(data, encrypted)) return call.finish(false);
    log().LogDataLong("numEncryptedBytes", encrypted.size());
    return call.finish(render(encrypted, out));
}

bool ClsRavar2::EncryptString(Text text, DataBuffer& out) {
    MethodFrame call(*this, "EncryptString", kLight);
    DataBuffer bytes;
    return textToBytes(text, bytes) && call.finish(encryptBytesNew(bytes, out));
}

bool ClsRavar2::EncryptStringENC(Text text, std::string& out) {
    MethodFrame call(*this, "EncryptStringENC", kLight);
    return encryptText(text, out, call);
}

bool ClsRavar2::EncryptEncoded(Text encoded, std::string& out) {
    MethodFrame call(*this, "EncryptEncoded", kLight);
    DataBuffer bytes, encrypted;
    // EncodingMode serves both ends here: the plaintext is decoded from it and the ciphertext is
    // rendered in it.
    return call.finish(decodeInput(encoded, bytes) && encryptBytesNew(bytes, encrypted) && render(encrypted, out));
}

bool ClsRavar2::EncryptSecureENC(ClsSecureString& secret, std::string& out) {
    MethodFrame call(*this, "EncryptSecureENC", kLight);
    // Takes the same path as EncryptStringENC, so equal text gives the same treatment of charset,
    // key and encoding.
    return encryptText(secret.getSecStr(), out, call);
}

bool ClsRavar2::EncryptSb(ClsStringBuilder& source, ClsBinData& target) {
    MethodFrame call(*this, "EncryptSb", kLight);
    DataBuffer bytes;
    if (!textToBytes(source.text, bytes)) return false;
    // The engine can append to its output, so old content would end up in front of the new
    // ciphertext. Clearing after the conversion means that text which cannot be converted leaves
    // the target as it was.
    target.data.clear();
    return call.finish(encryptBytesNew(bytes, target.data));
}

bool ClsRavar2::EncryptBd(ClsBinData& binData) {
    MethodFrame call(*this, "EncryptBd", kLight);
    // Input and output must not be the same buffer, because the cipher reads one while it writes
    // the other. The separate buffer also keeps binData intact when encryption fails.
    DataBuffer encrypted;
    if (!encryptBytesNew(binData.data, encrypted)) return call.finish(false);
    binData.data = std::move(encrypted);
    return call.finish(true);
}

bool ClsRavar2::DecryptBytes(ByteView data, DataBuffer& out) {
    MethodFrame call(*this, "DecryptBytes", kLight);
    return call.finish(decryptBytesNew(data, out));
}

bool ClsRavar2::DecryptBytesENC(Text encoded, DataBuffer& out) {
    MethodFrame call(*this, "DecryptBytesENC", kLight);
    DataBuffer encrypted;
    return call.finish(decodeInput(encoded, encrypted) && decryptBytesNew(encrypted, out));
}

bool ClsRavar2::DecryptString(ByteView data, std::string& out) {
    MethodFrame call(*this, "DecryptString", kLight);
    DataBuffer bytes;
    if (!decryptBytesNew(data, bytes)) return call.finish(false);
    charsetBytesToString(bytes, out);
    return call.finish(true);
}

bool ClsRavar2::DecryptStringENC(Text encoded, std::string& out) {
    MethodFrame call(*this, "DecryptStringENC", kLight);
    return call.finish(decryptText(encoded, out));
}

bool ClsRavar2::DecryptEncoded(Text encoded, std::string& out) {
    MethodFrame call(*this, "DecryptEncoded", kLight);
    DataBuffer encrypted, bytes;
    return call.finish(decodeInput(encoded, encrypted) && decryptBytesNew(encrypted, bytes) && render(bytes, out));
}

bool ClsRavar2::DecryptSecureENC(Text encoded, ClsSecureString& target) {
    MethodFrame call(*this, "DecryptSecureENC", kLight);
    // The plaintext passes through this holder on its way to the target, not through an ordinary
    // string.
    XBurnAfterUsing text;
    return call.finish(decryptText(encoded, text.getUtf8Sb_rw()) && target.appendSecure(text, log()));
}

bool ClsRavar2::DecryptSb(ClsBinData& source, ClsStringBuilder& target) {
    MethodFrame call(*this, "DecryptSb", kLight);
    DataBuffer bytes;
    if (!decryptBytesNew(source.data, bytes)) return call.finish(false);
    XBurnAfterUsing text;
    charsetBytesToString(bytes, text.getUtf8Sb_rw());
    // Comes before the append, so that the plaintext is written into text already marked as
    // secure.
    target.text.setSecureX();
    target.text.appendUtf8(text);
    // The source changes too: after success it holds the decrypted bytes in place of the
    // ciphertext, so the same object cannot be decrypted a second time.
    source.data = std::move(bytes);
    return call.finish(true);
}

bool ClsRavar2::DecryptBd(ClsBinData& binData) {
    MethodFrame call(*this, "DecryptBd", kLight);
    DataBuffer bytes;
    // As in EncryptBd, the result takes the place of the data after success alone, so a wrong key
    // does not cost the caller the ciphertext.
    if (!decryptBytesNew(binData.data, bytes)) return call.finish(false);
    binData.data = std::move(bytes);
    return call.finish(true);
}

bool ClsRavar2::MySqlAesEncrypt(Text text, Text password, std::string& out) {
    MethodFrame call(*this, "MySqlAesEncrypt");
    DataBuffer bytes, encrypted;
    if (!textToBytes(text, bytes)) return false;
    // These settings are local, so the algorithm, mode and key set on this object neither affect
    // the result nor change. The text follows the charset of the object, but the password is taken
    // in the ANSI code page.
    _vnSymSettings settings = mySqlAesSettings(password);
    const bool succeeded = _vnCrypt::createNewCrypt(CipherId::Aes)->encryptAll(settings, bytes, encrypted, log());
    out = toHex(encrypted);
    return call.finish(succeeded);
}

bool ClsRavar2::MySqlAesDecrypt(Text hex, Text password, std::string& out) {
    MethodFrame call(*this, "MySqlAesDecrypt");
    DataBuffer encrypted;
    // This decoder reports bad input itself, so the test for an empty result that decodeInput
    // relies on is not needed here.
    if (!appendEncodedChecked(encrypted, hex, "hex")) {
        log().LogError("Hex input invalid.");
        log().LogData("hexInput", hex);
        return call.finish(false);
    }
    _vnSymSettings settings = mySqlAesSettings(password);
    DataBuffer bytes;
    // The general path marks decrypted output as secure in cryptBytes. This method calls the
    // cipher directly and has to do it itself.
    bytes.setSecure();
    const bool succeeded = _vnCrypt::createNewCrypt(CipherId::Aes)->decryptAll(settings, encrypted, bytes, log());
    bytesToText(charset_.getCodePage(), bytes, out, log());
    return call.finish(succeeded);
}

}  // namespace vantrel
