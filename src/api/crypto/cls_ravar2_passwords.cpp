// Key derivation, key wrap, bcrypt and one-time passwords. These methods take all they need as arguments.
#include "api/crypto/cls_ravar2.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "crypto/cipher/aes_functions.h"
#include "crypto/cipher/bcrypt.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "frame/method_frame.h"
#include "platform/clock.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

using Text = std::string_view;

constexpr size_t kCounterSize = 8;

// The charset may also be "hex" or "base64".
DataBuffer passwordBytes(Text password, Text charset) {
    DataBuffer bytes;
    bytes.setSecure();
    getConvertedName(password, trimmed(charset), false, bytes);
    return bytes;
}

size_t wholeBytes(int bits) {
    return std::max(bits / 8, 0);
}

using KeyWrapStep = bool (*)(ByteView kek, ByteView in, DataBuffer& out, LogBase& log);

bool runKeyWrap(KeyWrapStep step, Text encodedKek, Text encodedInput, Text encoding, std::string& out, LogBase& log) {
    DataBuffer kek, input, result;
    for (DataBuffer* secret : {&kek, &input, &result}) secret->setSecure();
    appendEncoded(kek, encodedKek, encoding);
    appendEncoded(input, encodedInput, encoding);
    if (kek.size() != 16 && kek.size() != 24 && kek.size() != 32) {
        log.LogError("The KEK must be 16, 24 or 32 bytes in length.");
        log.LogDataLong("kekLen", kek.size());
        return false;
    }
    return step(kek, input, result, log) && encodeBytesByName(encoding, result, out);
}

struct OtpSettings {
    Text secret;
    Text secretEncoding;
    int numDigits;
    int truncOffset;
    Text hashName;
};

// RFC 4226 section 5.3. An offset that leaves room takes the place of the dynamic one.
bool appendTruncatedCode(ByteView mac, const OtpSettings& settings, std::string& out, LogBase& log) {
    constexpr size_t kWordSize = 4, kMaxDynamicOffset = 0x0F;
    const bool isFixed = settings.truncOffset >= 0 && size_t(settings.truncOffset) + kWordSize < mac.size();
    if (!isFixed && mac.size() < kMaxDynamicOffset + kWordSize) {
        return log.fail("The hash is too short for dynamic truncation.");
    }
    const size_t offset = isFixed ? settings.truncOffset : mac.back() & kMaxDynamicOffset;
    const size_t numDigits = std::clamp(settings.numDigits, 1, 8);
    const std::string number = zeroPadded(loadBe32(mac.data() + offset) & 0x7FFFFFFF, numDigits);
    out += Text(number).substr(number.size() - numDigits);
    return true;
}

bool computeHotp(Text counterHex, const OtpSettings& settings, std::string& out, LogBase& log) {
    const DataBuffer given = fromHex(counterHex);
    if (given.size() > kCounterSize) return log.fail("counterHex must be 8 bytes in size, such as 000000001234");
    DataBuffer counter(kCounterSize - given.size());
    counter.append(given);

    DataBuffer secret;
    secret.setSecure();
    if (!appendEncoded(secret, settings.secret, settings.secretEncoding)) {
        log.LogError("Failed to properly decode the secret.");
        log.LogData("secretEnc", settings.secretEncoding);
        return false;
    }
    const HashId hash = _vnHash::hashId(settings.hashName);
    if (log.verbose()) log.LogDataLong("hashAlgId", static_cast<int>(hash));
    DataBuffer mac;
    if (!Hmac::doHmacToDb(counter, secret, hash, mac, log)) return log.fail("HMAC failed.");
    return appendTruncatedCode(mac, settings, out, log);
}

// RFC 6238 section 4.2, kept within 32 bits.
uint32_t timeSteps(Text t0, Text tNow, int step) {
    constexpr int64_t kEarliestStart = -99'999'999, kStartInsteadOfEarlier = -30;
    int64_t start = int64Value(t0);
    if (start < kEarliestStart) start = kStartInsteadOfEarlier;
    const int64_t now = trimmed(tNow).empty() ? unixTimeMs() / 1000 : int64Value(tNow);
    const uint64_t elapsed = static_cast<uint64_t>(std::max({now, start, int64_t{0}})) - static_cast<uint64_t>(start);
    return vnUint64ToUint32OrMax(elapsed / std::max(step, 1));
}

}  // namespace

bool ClsRavar2::Pbkdf1(Text password, Text charsetName, Text hashAlg, Text salt, int iterationCount,
                       int outputKeyBitLen, Text encoding, std::string& out) {
    MethodFrame call(*this, "Pbkdf1");
    DataBuffer secret = passwordBytes(password, charsetName);
    secret.truncate(secret.text().find('\0'));
    _clsEncode encoder(encoding);
    DataBuffer saltBytes;
    encoder.decodeToBinary(salt, saltBytes, false, log());
    const DigestValue key =
        Pkcs5::Pbkdf1({secret, _vnHash::hashId(hashAlg), saltBytes, iterationCount}, wholeBytes(outputKeyBitLen));
    if (log().verbose()) log().LogDataLong("numDerivedBytes", key.size());
    return call.finish(encoder.encodeBinary(key, out, false, log()));
}

bool ClsRavar2::Pbkdf2(Text password, Text charsetName, Text hashAlg, Text salt, int iterationCount,
                       int outputKeyBitLen, Text encoding, std::string& out) {
    MethodFrame call(*this, "Pbkdf2");
    if (log().verbose()) log().LogDataLong("pwSzUtf8", password.size());
    log().LogData("charset", charsetName);
    log().LogData("hashAlg", hashAlg);
    log().LogData("salt", salt);
    log().LogDataLong("iterationCount", iterationCount);
    log().LogDataLong("outputKeyBitLen", outputKeyBitLen);
    log().LogData("encoding", encoding);

    const DataBuffer secret = passwordBytes(password, charsetName);
    _clsEncode encoder(encoding);
    DataBuffer saltBytes, key;
    encoder.decodeToBinary(salt, saltBytes, false, log());
    if (log().verbose()) log().LogDataLong("pwNumBytes", secret.size());
    log().LogDataLong("numBytesSalt", saltBytes.size());

    key.setSecure();
    const PasswordParams params{secret, _vnHash::hashId(hashAlg), saltBytes, iterationCount};
    if (!Pkcs5::Pbkdf2(params, wholeBytes(outputKeyBitLen), key, log())) return call.finish(false);
    log().LogDataLong("pbkdf2ResultLen", key.size());
    return call.finish(encoder.encodeBinary(key, out, false, log()));
}

bool ClsRavar2::AesKeyWrap(Text kek, Text keyData, Text encoding, std::string& out) {
    MethodFrame call(*this, "AesKeyWrap");
    return call.finish(runKeyWrap(aesKeyWrap, kek, keyData, encoding, out, log()));
}

bool ClsRavar2::AesKeyUnwrap(Text kek, Text wrapped, Text encoding, std::string& out) {
    MethodFrame call(*this, "AesKeyUnwrap");
    return call.finish(runKeyWrap(aesKeyUnwrap, kek, wrapped, encoding, out, log()));
}

bool ClsRavar2::BCryptHash(Text password, std::string& out) {
    const MethodFrame call(*this, "BCryptHash");
    constexpr Text kNewerVariant = "$2b$";
    const bool wantsNewer = password.starts_with(kNewerVariant);
    if (wantsNewer) password.remove_prefix(kNewerVariant.size());
    const auto hash = _vnBcrypt::hashPassword(password, bcryptWorkFactor_, wantsNewer ? kNewerVariant : "$2a$", log());
    out = hash.value_or("");
    return hash.has_value();
}

bool ClsRavar2::BCryptVerify(Text password, Text bcryptHash) {
    MethodFrame call(*this, "BCryptVerify");
    const auto computed = _vnBcrypt::bcryptHash(password, bcryptHash, log());
    if (!computed) return call.finish(false);
    if (log().verbose()) {
        log().LogData("expectedHash", bcryptHash);
        log().LogData("computedHash", *computed);
    }
    return constantTimeEqual(asBytes(*computed), asBytes(bcryptHash));
}

bool ClsRavar2::Hotp(Text secret, Text secretEnc, Text counterHex, int numDigits, int truncOffset, Text hashAlg,
                     std::string& out) {
    MethodFrame call(*this, "Hotp");
    // The hex decoder makes nothing of a single digit.
    const std::string digits = (counterHex.size() == 1 ? "0" : "") + std::string(counterHex);
    return call.finish(computeHotp(digits, {secret, secretEnc, numDigits, truncOffset, hashAlg}, out, log()));
}

bool ClsRavar2::Totp(Text secret, Text secretEnc, Text t0, Text tNow, int tStep, int numDigits, int truncOffset,
                     Text hashAlg, std::string& out) {
    MethodFrame call(*this, "Totp");
    DataBuffer counter;
    counter.appendUint64_be(timeSteps(t0, tNow, tStep));
    const std::string counterHex = toHex(counter);
    log().LogData("counterHex", counterHex);
    return call.finish(computeHotp(counterHex, {secret, secretEnc, numDigits, truncOffset, hashAlg}, out, log()));
}

}  // namespace vantrel
