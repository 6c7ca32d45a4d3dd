#include "pki/pkcs/jks_sealed_key.h"

#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/password_schemes.h"

namespace vantrel {
namespace {

constexpr std::string_view kSealingAlgorithm = "PBEWithMD5AndTripleDES";
constexpr size_t kSaltBytes = 8;
constexpr int kIterations = 20;

// The Java Object Serialization Stream Protocol.
constexpr uint16_t kStreamMagic = 0xACED;
constexpr uint16_t kStreamVersion = 5;
constexpr uint8_t kNull = 0x70;
constexpr uint8_t kReference = 0x71;
constexpr uint8_t kClassDescriptor = 0x72;
constexpr uint8_t kObject = 0x73;
constexpr uint8_t kString = 0x74;
constexpr uint8_t kArray = 0x75;
constexpr uint8_t kEndBlockData = 0x78;
constexpr uint8_t kSerializable = 0x02;
constexpr uint16_t kBaseHandleHigh = 0x007E;
constexpr std::string_view kByteArrayClass = "[B";
constexpr std::string_view kStringClass = "Ljava/lang/String;";

// Each layout is spelled out once, as a function that is given either a StreamWriter or a StreamReader. The reader
// insists on what is "fixed", and takes any value in the place of what is "usual".
class StreamWriter {
public:
    explicit StreamWriter(DataBuffer& out) : out_(out) {}

    void magic() { fixed16(kStreamMagic); }
    void fixed(uint8_t byte) { out_.appendChar(byte); }
    void fixed16(uint16_t value, std::string_view /*complaint*/ = {}) { out_.appendUint16_be(value); }
    void usual16(uint16_t value) { out_.appendUint16_be(value); }
    void usual64(uint64_t value) { out_.appendUint64_be(value); }
    void usualText(std::string_view text) { appendJavaUtf(out_, text); }
    void text(std::string_view value) { appendJavaUtf(out_, value); }
    void bytes(ByteView value) { appendJavaBytes(out_, value); }

private:
    DataBuffer& out_;
};

class StreamReader {
public:
    StreamReader(ByteReader& in, LogBase& log) : in_(in), log_(log) {}

    void magic() { fixed16(kStreamMagic, "Stream magic for Java serialized object not correct."); }
    void fixed(uint8_t byte) {
        if (in_.u8() != byte) in_.fail();
    }
    void fixed16(uint16_t value, std::string_view complaint = {}) {
        if (!in_.ok() || in_.u16() == value) return;
        if (!complaint.empty()) log_.LogError(complaint);
        in_.fail();
    }
    void usual16(uint16_t) { in_.u16(); }
    void usual64(uint64_t) { in_.u64(); }
    void usualText(std::string_view) { in_.prefixed16(); }
    void text(std::string& value) { value = asText(in_.prefixed16()); }
    void bytes(DataBuffer& value) { value.assign(in_.prefixed32()); }

private:
    ByteReader& in_;
    LogBase& log_;
};

void classDescriptor(auto& stream, std::string_view name, uint64_t serialVersion) {
    stream.fixed(kClassDescriptor);
    stream.usualText(name);
    stream.usual64(serialVersion);
    stream.fixed(kSerializable);
}

void beginObject(auto& stream, std::string_view className, uint64_t serialVersion) {
    stream.magic();
    stream.usual16(kStreamVersion);
    stream.fixed(kObject);
    classDescriptor(stream, className, serialVersion);
}

void endClass(auto& stream) {
    stream.fixed(kEndBlockData);
    stream.fixed(kNull);  // no superclass
}

// To the string or class that was the stream's nth.
void reference(auto& stream, uint16_t handle) {
    stream.fixed(kReference);
    stream.fixed16(kBaseHandleHigh);
    stream.usual16(handle);
}

void fieldName(auto& stream, std::string_view className, std::string_view name) {
    stream.fixed(static_cast<uint8_t>(className.front()));
    stream.usualText(name);
}

void fieldOfNewClass(auto& stream, std::string_view className, std::string_view name) {
    fieldName(stream, className, name);
    stream.fixed(kString);
    stream.usualText(className);
}

void stringValue(auto& stream, auto& value) {
    stream.fixed(kString);
    stream.text(value);
}

void firstByteArray(auto& stream, auto& value) {
    stream.fixed(kArray);
    classDescriptor(stream, kByteArrayClass, 0xACF317F8060854E0);
    stream.usual16(0);  // fields
    endClass(stream);
    stream.bytes(value);
}

void walkSecretKeySpec(auto& stream, auto& algorithm, auto& key) {
    beginObject(stream, "javax.crypto.spec.SecretKeySpec", 0x5B470B66E230614D);
    stream.fixed16(2, "Expected 2 fields.");
    fieldOfNewClass(stream, kStringClass, "algorithm");
    fieldOfNewClass(stream, kByteArrayClass, "key");
    endClass(stream);
    stringValue(stream, algorithm);
    firstByteArray(stream, key);
}

}  // namespace

void appendJavaUtf(DataBuffer& out, std::string_view text) {
    out.appendUint16_be(static_cast<uint16_t>(text.size()));
    out.append(text);
}

void appendJavaBytes(DataBuffer& out, ByteView bytes) {
    out.appendUint32_be(static_cast<uint32_t>(bytes.size()));
    out.append(bytes);
}

template <class Stream, class Self>
void JksSealedKey::walkSealedObject(Stream& stream, Self& self) {
    constexpr uint16_t kByteArrayNameHandle = 2;
    constexpr uint16_t kStringNameHandle = 3;
    constexpr uint16_t kByteArrayClassHandle = 5;

    beginObject(stream, "com.sun.crypto.provider.SealedObjectForKeyProtector", 0xCD57CA59E730BB53);
    stream.fixed16(0);  // fields
    stream.fixed(kEndBlockData);
    classDescriptor(stream, "javax.crypto.SealedObject", 0x3E363DA6C3B75470);
    stream.fixed16(4);  // fields
    fieldOfNewClass(stream, kByteArrayClass, "encodedParams");
    fieldName(stream, kByteArrayClass, "encryptedContent");
    reference(stream, kByteArrayNameHandle);
    fieldOfNewClass(stream, kStringClass, "paramsAlg");
    fieldName(stream, kStringClass, "sealAlg");
    reference(stream, kStringNameHandle);
    endClass(stream);

    firstByteArray(stream, self.encodedParams_);
    stream.fixed(kArray);
    reference(stream, kByteArrayClassHandle);
    stream.bytes(self.encryptedContent_);
    stringValue(stream, self.paramsAlg_);
    stringValue(stream, self.sealAlg_);
}

std::optional<JksSealedKey> JksSealedKey::readSecretKey(ByteReader& in, LogBase& log) {
    JksSealedKey sealed;
    StreamReader stream(in, log);
    walkSealedObject(stream, sealed);
    if (!in.ok()) return std::nullopt;
    if (DerReader(sealed.encodedParams_).element().raw.empty()) {
        return log.fail("Error converting encoded Params DER to XML.");
    }
    if (log.verbose()) {
        log.LogDataHex("encodedParams", sealed.encodedParams_);
        log.LogDataLong("encryptedContentLen", sealed.encryptedContent_.size());
        log.LogData("paramsAlg", sealed.paramsAlg_);
        log.LogData("sealAlg", sealed.sealAlg_);
    }
    return sealed;
}

void JksSealedKey::write(DataBuffer& out) const {
    StreamWriter stream(out);
    walkSealedObject(stream, *this);
}

std::optional<JksSealedKey> JksSealedKey::sealKey(std::string_view password, ByteView key, std::string_view algorithm,
                                                  LogBase& log) {
    LogContextExitor context(log, "sealKey");
    algorithm = trimmed(algorithm);
    if (algorithm.size() > kMaxJavaUtfBytes) return log.fail("The algorithm name is too long.");
    DataBuffer plain = secretBuffer();
    StreamWriter stream(plain);
    walkSecretKeySpec(stream, algorithm, key);

    JksSealedKey sealed;
    const DataBuffer salt = VantrelRand::randomBytes(kSaltBytes);
    const PasswordParams params{asBytes(password), HashId::Md5, salt, kIterations};
    if (!Pkcs5::PBEWithMD5AndTripleDES_encrypt(params, plain, sealed.encryptedContent_, log)) return std::nullopt;
    DerWriter der;
    der.sequence([&] {
        der.octetString(salt);
        der.integer(kIterations);
    });
    sealed.encodedParams_ = der.take();
    sealed.paramsAlg_ = sealed.sealAlg_ = kSealingAlgorithm;
    return sealed;
}

std::optional<UnsealedKey> JksSealedKey::unsealKey(std::string_view password, LogBase& log) const {
    LogContextExitor context(log, "unsealKey");
    DerReader der = DerReader(encodedParams_).sequence();
    const ByteView salt = der.octetString();
    const int64_t iterations = der.smallInteger();
    if (iterations < 1 || iterations > kMaxPbeIterations) return log.fail("invalid iterationCount");
    if (salt.size() != kSaltBytes) return std::nullopt;

    DataBuffer plain = secretBuffer();
    for (const DataBuffer& form : passwordForms(password)) {
        const PasswordParams params{form, HashId::Md5, salt, static_cast<int>(iterations)};
        if (!Pkcs5::PBEWithMD5AndTripleDES_decrypt(params, encryptedContent_, plain, log)) return std::nullopt;
        if (ByteReader(plain).u16() == kStreamMagic) break;
    }
    UnsealedKey unsealed{{}, secretBuffer()};
    ByteReader in(plain);
    StreamReader stream(in, log);
    walkSecretKeySpec(stream, unsealed.algorithm, unsealed.key);
    if (!in.ok()) return std::nullopt;
    log.LogDataLong("unsealedKeyLen", unsealed.key.size());
    return unsealed;
}

}  // namespace vantrel
