/*
 * Encrypts and decrypts ZIP entry data in place, with WinZip AES or the traditional PKWARE stream
 * cipher. For AES, derive turns password and salt into keys, the init functions write or read salt
 * and verifier ahead of the data, and the authentication code follows the last byte. The
 * traditional cipher feeds the password into three running keys, then passes a 12-byte header
 * through them before the data. Both carry state between calls, so bytes must go through once and
 * in order.
 */
#include "archive/zip/zip_ciphers.h"

#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/pkcs5.h"
#include "platform/entropy.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

constexpr int kIterations = 1000;
constexpr size_t kMaxAesPasswordSize = 128;

// 8, 12 or 16 bytes for strengths 1, 2 and 3, which is half the AES key.
constexpr size_t saltSizeOf(int strength) {
    return 4 * static_cast<size_t>(strength) + 4;
}

// Inverts the length that derive asks for: 66 bytes for AES-256 are two 32-byte keys and the
// 2-byte verifier, and (66 - 2) / 2 gives 32.
constexpr size_t keySizeIn(ByteView keys) {
    return (keys.size() - WinZipAes::kVerifierSize) / 2;
}

/// Leaving out the characters that the code page lacks would weaken the password, so it then stays UTF-8.
DataBuffer passwordBytes(std::string_view password, int codePage) {
    DataBuffer bytes;
    bytes.setSecure();
    if (!getConvertedCp(password, codePage, bytes)) bytes.assign(asBytes(password));
    return bytes;
}

bool readExactly(_vnDataSource& source, size_t count, DataBuffer& out, LogBase& log) {
    return source.readFully(out.extend(count), log) == count;
}

/// One step of CRC-32, without its inversions.
inline uint32_t crcStep(uint32_t crc, uint32_t byte) {
    static constexpr auto kTable = [] {
        constexpr uint32_t kPolynomial = 0xEDB88320;
        std::array<uint32_t, 256> table{};
        for (uint32_t index = 0; index < table.size(); ++index) {
            uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) * kPolynomial);
            table[index] = value;
        }
        return table;
    }();
    return kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

int WinZipAes::strengthOf(int keyBits) {
    return keyBits == 256 ? 3 : keyBits == 192 ? 2 : 1;
}

int WinZipAes::keyBitsOf(int strength) {
    return strength == 3 ? 256 : strength == 2 ? 192 : 128;
}

WinZipAes::WinZipAes(ByteView keys)
    : aes_(keys.first(keySizeIn(keys))),
      hmac_(HashId::Sha1, keys.subspan(keySizeIn(keys), keySizeIn(keys))),
      verifier_(keys.last(kVerifierSize)) {}

std::unique_ptr<WinZipAes> WinZipAes::derive(std::string_view password, int strength, ByteView salt, LogBase& log) {
    LogContextExitor context(log, "fcrypt_init");
    if (log.verbose()) log.LogDataLong("mode", strength);
    const DataBuffer secret = passwordBytes(password, kCodePageAnsi);
    if (secret.size() > kMaxAesPasswordSize) return log.fail("Password too long");

    const size_t keySize = static_cast<size_t>(keyBitsOf(strength)) / 8;
    DataBuffer keys;
    keys.setSecure();
    if (!Pkcs5::Pbkdf2({secret, HashId::Sha1, salt, kIterations}, 2 * keySize + kVerifierSize, keys, log))
        return nullptr;
    if (log.verbose()) log.LogDataLong("key_length", keySize);
    return std::make_unique<WinZipAes>(keys);
}

std::unique_ptr<WinZipAes> WinZipAes::wzEncryptInit(std::string_view password, int keyBits, _vnOutput& output,
                                                    LogBase& log) {
    LogContextExitor context(log, "wzEncryptInit");
    const int strength = strengthOf(keyBits);
    // The counter starts alike in each object, so only a fresh salt keeps two entries under one
    // password from sharing a key stream, which would expose the XOR of their contents.
    const DataBuffer salt = VantrelRand::randomBytes(saltSizeOf(strength));
    if (!output.writeBytes(salt, log)) return log.fail("Failed to write WZ AES salt to output.");
    auto cipher = derive(password, strength, salt, log);
    if (!cipher) return log.fail("WinZip AES encrypt initialization failed");
    if (log.verbose()) log.LogDataHex("aesVerificationBytes", cipher->verifier_);
    return output.writeBytes(cipher->verifier_, log) ? std::move(cipher) : nullptr;
}

std::unique_ptr<WinZipAes> WinZipAes::wzDecryptInit(_vnDataSource& source, std::string_view password, int keyBits,
                                                    LogBase& log) {
    LogContextExitor context(log, "wzDecryptInit");
    const int strength = strengthOf(keyBits);
    if (log.verbose()) {
        log.LogDataLong("mode", strength);
        log.LogDataLong("saltSize", saltSizeOf(strength));
    }
    DataBuffer salt;
    if (!readExactly(source, saltSizeOf(strength), salt, log)) {
        return log.fail("Failed to read salt value for AES decryption");
    }
    auto cipher = derive(password, strength, salt, log);
    if (!cipher) return log.fail("WinZip AES decrypt initialization failed");
    DataBuffer verifier;
    if (!readExactly(source, kVerifierSize, verifier, log)) {
        return log.fail("Failed to read pwd verification for AES decryption");
    }
    if (log.verbose()) log.LogDataHex("aesVerificationBytes", verifier);
    // Two bytes let about one wrong password in 65536 through, so only checkMac, after all the
    // data, settles it.
    if (!constantTimeEqual(verifier, cipher->verifier_)) return log.fail("Invalid password for WinZip AES decryption;");
    return cipher;
}

std::optional<bool> WinZipAes::checkAesPassword(ByteView stored, std::string_view password, int keyBits, LogBase& log) {
    if (stored.empty()) return true;
    // The smallest entry is 8 + 2 + 10 = 20 bytes. That also covers the views below for AES-256,
    // which reach only to 16 + 2 = 18.
    if (stored.size() < saltSizeOf(1) + kVerifierSize + kMacSize) {
        log.LogError("Not enough data for a WinZip AES entry (1)");
        return std::nullopt;
    }
    const int strength = strengthOf(keyBits);
    const auto cipher = derive(password, strength, stored.first(saltSizeOf(strength)), log);
    // A password too long for derive ends here too, and counts as wrong, not as undecided.
    if (!cipher) {
        log.LogError("WinZip AES decrypt initialization failed");
        return false;
    }
    const bool valid = constantTimeEqual(stored.subspan(saltSizeOf(strength), kVerifierSize), cipher->verifier_);
    if (!valid) log.LogError("Invalid password for WinZip AES decryption");
    return valid;
}

bool WinZipAes::decodeInPlace(MutableByteView bytes, LogBase&) {
    // The code covers the encrypted bytes, so they must be hashed before decryption overwrites
    // them; encodeInPlace hashes after encrypting for the same reason.
    hmac_.update(bytes);
    counter_.ctrProcess(aes_, bytes, bytes.data());
    return true;
}

bool WinZipAes::encodeInPlace(MutableByteView bytes, LogBase&) {
    counter_.ctrProcess(aes_, bytes, bytes.data());
    hmac_.update(bytes);
    return true;
}

bool WinZipAes::writeMac(_vnOutput& output, LogBase& log) {
    const DigestValue digest = hmac_.finish();
    // The entry keeps 10 of SHA-1's 20 bytes. This belongs after the last encodeInPlace, or the
    // code would miss data.
    const ByteView mac = ByteView(digest).first(kMacSize);
    if (log.verbose()) log.LogDataHex("wzAesMAC", mac);
    return output.writeBytes(mac, log) || log.fail("Failed to write WZ AES MAC.");
}

bool WinZipAes::checkMac(ByteView stored, LogBase& log) {
    const DigestValue digest = hmac_.finish();
    return constantTimeEqual(ByteView(digest).first(kMacSize), stored) ||
           log.fail("WZ AES authentication code mismatch.");
}

// Takes the plain byte in both directions, so reader and writer stay in step. The order matters:
// key1 needs the new key0, and key2 the top byte of the new key1.
inline void PwdProtect::Keys::update(uint8_t plain) {
    constexpr uint32_t kMultiplier = 134775813;
    key0 = crcStep(key0, plain);
    key1 = (key1 + (key0 & 0xFF)) * kMultiplier + 1;
    key2 = crcStep(key2, key1 >> 24);
}

// With the initial key2, 0x34567890, `word` is 0x7892, and bits 8 to 15 of 0x7892 * 0x7893 give
// 0xAB. Sixteen-bit factors keep the product within 32 bits.
inline uint8_t PwdProtect::Keys::streamByte() const {
    const uint32_t word = (key2 | 2) & 0xFFFF;
    return static_cast<uint8_t>((word * (word ^ 1)) >> 8);
}

PwdProtect::PwdProtect(std::string_view password, int codePage) {
    for (const uint8_t byte : passwordBytes(password, codePage)) keys_.update(byte);
}

PwdProtect::~PwdProtect() {
    // These keys decrypt the data without the password, so they must not outlive the object in
    // memory.
    secureWipe(&keys_, sizeof keys_);
}

std::array<uint8_t, PwdProtect::kHeaderSize> PwdProtect::makeHeader(uint32_t crc) {
    std::array<uint8_t, kHeaderSize> header;
    fillRandom(header);
    // Bytes 10 and 11 take the CRC's upper half, low byte first: for 0xA1B2C3D4 they are 0xB2 and
    // 0xA1, and checkHeader tests the last.
    storeLe16(&header[kHeaderSize - 2], static_cast<uint16_t>(crc >> 16));
    LogNull quiet;
    encodeInPlace(header, quiet);
    return header;
}

bool PwdProtect::checkHeader(ByteView stored, uint32_t crc, uint16_t dosTime, bool hasDescriptor, LogBase& log) {
    DataBuffer header(stored);
    // Decryption advances the keys whatever the verdict, so another password needs a new object.
    // `stored` must be exactly the 12 header bytes: more would put the keys past the start of the
    // data.
    decodeInPlace(header, log);
    // A writer that streams does not know the CRC yet, and checks with the time instead.
    if (header[kHeaderSize - 1] == (hasDescriptor ? uint32_t{dosTime} >> 8 : crc >> 24)) return true;
    if (log.verbose()) {
        log.LogDataLong("isDataDescriptor", int{hasDescriptor});
        log.LogHex("crc32", crc);
        log.LogDataHex("PwdProtectData", stored);
    }
    return false;
}

// Both loops work on a copy of the keys, which the compiler can hold in registers.

bool PwdProtect::decodeInPlace(MutableByteView bytes, LogBase&) {
    Keys keys = keys_;
    for (uint8_t& byte : bytes) {
        byte ^= keys.streamByte();
        keys.update(byte);
    }
    keys_ = keys;
    return true;
}

bool PwdProtect::encodeInPlace(MutableByteView bytes, LogBase&) {
    Keys keys = keys_;
    for (uint8_t& byte : bytes) {
        // The mask must be taken first, since update changes the keys it comes from.
        const uint8_t mask = keys.streamByte();
        keys.update(byte);
        byte ^= mask;
    }
    keys_ = keys;
    return true;
}

}  // namespace vantrel
