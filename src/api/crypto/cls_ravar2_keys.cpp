// The key material of Ravar2: keys, IVs, salts, additional data and tags; and its random values.
#include "api/crypto/cls_ravar2.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/password_aes.h"
#include "crypto/uuid.h"
#include "frame/method_frame.h"

namespace vantrel {

DataBuffer ClsRavar2::generateSecretKey(Text password) {
    LogContextExitor context(log(), "generateSecretKey");
    log().LogDataLong("charsetCodePage", charset_.getCodePage());
    DataBuffer key = keyFromPasswordCharset(password, charset_.getName());
    log().LogDataLong("numKeyMaterialBytes", key.size());
    log().LogDataLong("desiredKeyLengthInBits", symSettings.keyLengthBits);
    key.truncate(std::max(symSettings.keyLengthBits / 8, 0));
    return key;
}

size_t ClsRavar2::ivSize() const {
    constexpr size_t kChaChaNonceSize = 12;
    if (cipherId_ == CipherId::ChaCha20) return kChaChaNonceSize;
    return cipherId_ == CipherId::Pbes2 ? kMaxCipherBlockSize : get_BlockSize();
}

bool ClsRavar2::decodeSetting(Text text, Text encoding, DataBuffer& out) {
    if (log().verbose()) {
        log().LogData("inStr", text);
        log().LogData("encoding", encoding);
    }
    return _clsEncode(encoding).decodeToBinary(text, out, false, log());
}

bool ClsRavar2::getEncoded(Text methodName, ByteView bytes, Text encoding, std::string& out) {
    MethodFrame call(*this, methodName);
    return _clsEncode(encoding).encodeBinary(bytes, out, false, call.log());
}

void ClsRavar2::RandomizeKey() {
    const MethodFrame call(*this, "RandomizeKey");
    put_SecretKey(VantrelRand::randomBytes(std::max(symSettings.keyLengthBits / 8, 0)));
}

void ClsRavar2::RandomizeIV() {
    const MethodFrame call(*this, "RandomizeIV");
    symSettings.setIv(VantrelRand::randomBytes(ivSize()));
}

DataBuffer ClsRavar2::GenerateSecretKey(Text password) {
    const MethodFrame call(*this, "GenerateSecretKey");
    return generateSecretKey(password);
}

bool ClsRavar2::GenEncodedSecretKey(Text password, Text encoding, std::string& out) {
    MethodFrame call(*this, "GenEncodedSecretKey");
    log().LogData("encoding", encoding);
    encoding = trimmed(encoding);
    if (equalsIgnoreCase(encoding, "ansi") || equalsIgnoreCase(encoding, "ascii")) {
        log().LogError("Cannot use ansi/ascii for encoding binary bytes.");
        log().LogInfo(
            "Choose a different encoding, such as base64 or hex, that is capable of encoding all byte values as "
            "printable chars.");
        return false;
    }
    return call.finish(_clsEncode(encoding).encodeBinary(generateSecretKey(password), out, false, log()));
}

void ClsRavar2::SetSecretKeyViaPassword(Text password) {
    const MethodFrame call(*this, "SetSecretKeyViaPassword");
    password_.emplace().setSecString(password);
    put_SecretKey(generateSecretKey(password));
}

void ClsRavar2::SetEncodedKey(Text key, Text encoding) {
    MethodFrame call(*this, "SetEncodedKey");
    if (log().verbose()) log().LogData("encoding", encoding);
    DataBuffer bytes;
    bytes.setSecure();
    _clsEncode(encoding).decodeToBinary(key, bytes, false, log());
    if (bytes.empty()) {
        log().LogInfo("Key not set, no data provided.");
    } else {
        symSettings.keyLengthBits = static_cast<int>(8 * bytes.size());
        if (log().verbose()) log().LogDataLong("keyLengthInBits", symSettings.keyLengthBits);
        put_SecretKey(bytes);
    }
    finishVerbosely(call, !bytes.empty());
}

void ClsRavar2::SetEncodedIV(Text iv, Text encoding) {
    MethodFrame call(*this, "SetEncodedIV");
    DataBuffer bytes;
    finishVerbosely(call, decodeSetting(iv, encoding, bytes));
    symSettings.setIv(bytes);
}

void ClsRavar2::SetEncodedSalt(Text salt, Text encoding) {
    MethodFrame call(*this, "SetEncodedSalt");
    finishVerbosely(call, decodeSetting(salt, encoding, Salt));
}

bool ClsRavar2::SetEncodedAad(Text aad, Text encoding) {
    MethodFrame call(*this, "SetEncodedAad");
    return finishVerbosely(call, decodeSetting(aad, encoding, symSettings.aad));
}

bool ClsRavar2::SetEncodedAuthTag(Text tag, Text encoding) {
    MethodFrame call(*this, "SetEncodedAuthTag");
    return call.finish(decodeSetting(tag, encoding, symSettings.authTag));
}

bool ClsRavar2::GetEncodedKey(Text encoding, std::string& out) {
    return getEncoded("GetEncodedKey", symSettings.key, encoding, out);
}

bool ClsRavar2::GetEncodedIV(Text encoding, std::string& out) {
    DataBuffer iv = get_IV();
    iv.truncate(ivSize());
    return getEncoded("GetEncodedIV", iv, encoding, out);
}

bool ClsRavar2::GetEncodedSalt(Text encoding, std::string& out) {
    return getEncoded("GetEncodedSalt", Salt, encoding, out);
}

bool ClsRavar2::GetEncodedAad(Text encoding, std::string& out) {
    return getEncoded("GetEncodedAad", symSettings.aad, encoding, out);
}

bool ClsRavar2::GetEncodedAuthTag(Text encoding, std::string& out) {
    return getEncoded("GetEncodedAuthTag", symSettings.authTag, encoding, out);
}

bool ClsRavar2::GenRandomBytesENC(int numBytes, std::string& out) {
    MethodFrame call(*this, "GenRandomBytesENC");
    return call.finish(render(VantrelRand::randomBytes(std::max(numBytes, 0)), out));
}

std::string ClsRavar2::GenerateUuid() {
    const MethodFrame call(*this, "GenerateUuid");
    return generateRandomUuid();
}

}  // namespace vantrel
