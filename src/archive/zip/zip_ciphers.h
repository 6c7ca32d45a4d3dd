// The two ciphers of ZIP entries.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "core/data_buffer.h"
#include "crypto/cipher/aes.h"
#include "crypto/cipher/ctr.h"
#include "crypto/hash/hmac.h"
#include "fs/io/data_transform.h"

namespace vantrel {

class _vnDataSource;
class _vnOutput;

/// WinZip's AE-2: PBKDF2, AES in counter mode, and HMAC-SHA1 over the encrypted bytes. An entry's data is a salt, a
/// password verifier, the encrypted bytes and the code.
class WinZipAes final : public DataTransform {
public:
    static constexpr size_t kVerifierSize = 2;
    static constexpr size_t kMacSize = 10;

    /// The strength is 1, 2 or 3 for keys of 128, 192 or 256 bits. Any other value means 128 bits.
    static int strengthOf(int keyBits);
    static int keyBitsOf(int strength);

    /// Writes a fresh salt and the verifier.
    static std::unique_ptr<WinZipAes> wzEncryptInit(std::string_view password, int keyBits, _vnOutput& output,
                                                    LogBase& log);
    /// Reads the salt and the verifier; null for a wrong password too.
    static std::unique_ptr<WinZipAes> wzDecryptInit(_vnDataSource& source, std::string_view password, int keyBits,
                                                    LogBase& log);
    /// Tests a password on the first bytes of an entry's data. Nothing when they allow no verdict.
    static std::optional<bool> checkAesPassword(ByteView stored, std::string_view password, int keyBits, LogBase& log);

    /// `keys` is the cipher's key, the MAC's key and the verifier.
    explicit WinZipAes(ByteView keys);

    bool decodeInPlace(MutableByteView bytes, LogBase& log) override;
    bool encodeInPlace(MutableByteView bytes, LogBase& log) override;

    [[nodiscard]] bool writeMac(_vnOutput& output, LogBase& log);
    [[nodiscard]] bool checkMac(ByteView stored, LogBase& log);

private:
    static std::unique_ptr<WinZipAes> derive(std::string_view password, int strength, ByteView salt, LogBase& log);

    Aes aes_;
    CtrModeContext counter_ = CtrModeContext::forZip();
    Hmac hmac_;
    DataBuffer verifier_;
};

/// PKWARE's traditional stream cipher. It is weak, but every reader knows it.
class PwdProtect final : public DataTransform {
public:
    static constexpr size_t kHeaderSize = 12;

    PwdProtect(std::string_view password, int codePage);
    ~PwdProtect() override;

    /// One of these two comes first, and readies the keys for the entry's data.
    std::array<uint8_t, kHeaderSize> makeHeader(uint32_t crc);
    /// Compares one byte, so one wrong password in 256 passes.
    [[nodiscard]] bool checkHeader(ByteView stored, uint32_t crc, uint16_t dosTime, bool hasDescriptor, LogBase& log);

    bool decodeInPlace(MutableByteView bytes, LogBase& log) override;
    bool encodeInPlace(MutableByteView bytes, LogBase& log) override;

private:
    struct Keys {
        void update(uint8_t plain);
        uint8_t streamByte() const;

        uint32_t key0 = 0x12345678;
        uint32_t key1 = 0x23456789;
        uint32_t key2 = 0x34567890;
    };

    Keys keys_;
};

}  // namespace vantrel
