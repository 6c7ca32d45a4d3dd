#include <gtest/gtest.h>

#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "crypto/cipher/aes_functions.h"
#include "crypto/cipher/bcrypt.h"
#include "crypto/cipher/crypt.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/cipher/rc5.h"
#include "crypto/obfuscation.h"
#include "crypto/sample_data.h"
#include "crypto/secure_holders.h"

namespace vantrel {
namespace {

const DataBuffer kData = sample(3001);

struct CipherCase {
    CipherId id;
    CipherMode mode;
    int keyBits;
    size_t keySize;
    size_t ivSize;
    const char* expected;  // of the ciphertext and its tag
};

constexpr CipherCase kCases[] = {
    {CipherId::Aes, CipherMode::Ecb, 128, 16, 0, "af6536f2cd667469"},
    {CipherId::Aes, CipherMode::Cbc, 192, 24, 16, "11b9ff67d7079347"},
    {CipherId::Aes, CipherMode::Cbc, 256, 10, 5, "141e4449deeb6917"},
    {CipherId::Aes, CipherMode::Cfb, 256, 32, 16, "debf98ce88873357"},
    {CipherId::Aes, CipherMode::Ofb, 256, 32, 16, "8d02b33efad68433"},
    {CipherId::Aes, CipherMode::Ctr, 256, 32, 16, "b25fd184c2eef7ba"},
    {CipherId::Aes, CipherMode::Gcm, 256, 32, 12, "132a0ebd15afdce7"},
    {CipherId::Aes, CipherMode::Gcm, 256, 32, 8, "e05f3face228a696"},
    {CipherId::Aes, CipherMode::Gcm, 256, 32, 60, "ca981bb848fb691c"},
    {CipherId::Des, CipherMode::Cbc, 56, 8, 8, "7fda0020e29e559f"},
    {CipherId::Des, CipherMode::Cbc, 112, 16, 8, "34d2e0bfd8e3be37"},
    {CipherId::Des, CipherMode::Cbc, 168, 24, 8, "125a37a8151df2ee"},
    {CipherId::TripleDes, CipherMode::Cfb, 168, 16, 8, "680efc4f7ec42a64"},
    {CipherId::Blowfish, CipherMode::Cbc, 448, 56, 8, "0c9def55d6aed0be"},
    {CipherId::OldBlowfish, CipherMode::Cbc, 128, 16, 8, "c9f80eba14aea08e"},
    {CipherId::Rc2, CipherMode::Cbc, 128, 16, 8, "66a73a81790338b3"},
    {CipherId::Twofish, CipherMode::Ecb, 128, 16, 0, "8819a2d8c6675834"},
    {CipherId::Twofish, CipherMode::Ecb, 192, 24, 0, "a15d7f734d1bf6fa"},
    {CipherId::Twofish, CipherMode::Ecb, 256, 32, 0, "3ee70bd3c1bd5593"},
    {CipherId::Arc4, CipherMode::Stream, 128, 5, 0, "508f59fdaefe50c7"},
    {CipherId::ChaCha20, CipherMode::Stream, 256, 32, 12, "01579d06c17b72c2"},
    {CipherId::ChaCha20, CipherMode::Aead, 256, 32, 12, "ed4d98bd0271879c"},
    {CipherId::None, CipherMode::Cbc, 256, 0, 0, "f584c75d2ed81385"},
};

class Cipher : public testing::TestWithParam<CipherCase> {
protected:
    Cipher() {
        settings_.cipherMode = GetParam().mode;
        settings_.keyLengthBits = GetParam().keyBits;
        settings_.key = sample(GetParam().keySize, 1);
        settings_.setIv(sample(GetParam().ivSize, 2));
        settings_.aad = sample(21, 3);
    }

    DataBuffer inChunks(decltype(&_vnCrypt::encryptChunk) operation, ByteView in, size_t chunkSize, size_t finalSize) {
        _vnCryptContext context;
        DataBuffer out;
        EXPECT_TRUE(crypt_->initCrypt(settings_, context, log_));
        while (in.size() > finalSize) {
            const size_t size = std::min(chunkSize, in.size() - finalSize);
            EXPECT_TRUE((*crypt_.*operation)(context, settings_, false, in.first(size), out, log_));
            in = in.subspan(size);
        }
        EXPECT_TRUE((*crypt_.*operation)(context, settings_, true, in, out, log_));
        return out;
    }

    bool stream(decltype(&_vnCrypt::encryptSourceToOutput) operation, ByteView in, uint64_t count, DataBuffer& out) {
        out.clear();
        _vnMemoryDataSource source(in);
        OutputDataBuffer output(out);
        return (*crypt_.*operation)(settings_, source, count, output, log_);
    }

    std::unique_ptr<_vnCrypt> crypt_ = _vnCrypt::createNewCrypt(GetParam().id);
    _vnSymSettings settings_;
    LogNull log_;
};

INSTANTIATE_TEST_SUITE_P(All, Cipher, testing::ValuesIn(kCases));

TEST_P(Cipher, WholeMessageMatchesThePeerAndRefusesForgedTags) {
    DataBuffer encrypted;
    DataBuffer decrypted;
    ASSERT_TRUE(crypt_->encryptAll(settings_, kData, encrypted, log_));
    ASSERT_TRUE(crypt_->decryptAll(settings_, encrypted, decrypted, log_));
    EXPECT_TRUE(decrypted == kData);
    DataBuffer tagged = encrypted;
    tagged.append(settings_.authTag);
    EXPECT_EQ(fingerprint(tagged), GetParam().expected);

    if (!settings_.isAeadMode()) return;
    for (const DataBuffer& tag :
         {fromHex(std::string(32, 'f')), DataBuffer(tagged.view().last(16).first(11)), DataBuffer()}) {
        settings_.authTag = tag;
        EXPECT_FALSE(crypt_->decryptAll(settings_, encrypted, decrypted, log_));
        EXPECT_EQ(decrypted.size(), kData.size());
    }
}

TEST_P(Cipher, AnySplitGivesTheSameResult) {
    const ByteView wholeBlocks = kData.view().first(2048);
    for (const ByteView plain : {kData.view(), wholeBlocks}) {
        DataBuffer expected;
        ASSERT_TRUE(crypt_->encryptAll(settings_, plain, expected, log_));
        if (GetParam().mode == CipherMode::Aead) expected.append(settings_.authTag);
        for (const size_t chunkSize : {1, 7, 64, 1000}) {
            EXPECT_TRUE(inChunks(&_vnCrypt::encryptChunk, plain, chunkSize, 0) == expected) << chunkSize;
            const size_t finalSize = settings_.isAeadMode() ? 3 : 16;
            EXPECT_TRUE(equalBytes(inChunks(&_vnCrypt::decryptChunk, expected, chunkSize, finalSize), plain))
                << chunkSize;
        }
    }
}

TEST_P(Cipher, StreamsEndProperlyAtChunkBoundaries) {
    const DataBuffer source = sample(130000);
    for (const size_t size : {0, 63999, 64000, 64001, 128000}) {
        DataBuffer encrypted;
        DataBuffer decrypted;
        ASSERT_TRUE(stream(&_vnCrypt::encryptSourceToOutput, source, size, encrypted));
        ASSERT_TRUE(stream(&_vnCrypt::decryptSourceToOutput, encrypted, UINT64_MAX, decrypted));
        EXPECT_TRUE(equalBytes(decrypted, source.view().first(size))) << size;
        if (!settings_.isAeadMode() || size == 0) continue;
        encrypted[0] ^= 1;
        EXPECT_FALSE(stream(&_vnCrypt::decryptSourceToOutput, encrypted, UINT64_MAX, decrypted));
        EXPECT_TRUE(decrypted.empty());
    }
}

TEST(KeyedCiphers, AeadsWorkInPlace) {
    const DataBuffer key = sample(32, 1), nonce = sample(12, 2), aad = sample(21, 3);
    const auto check = [&](const Aead& aead, CipherMode mode) {
        DataBuffer record = kData;
        uint8_t* const tag = record.extend(Aead::kTagSize).data();
        const ByteView text = record.view().first(kData.size());
        aead.seal(nonce, aad, text, record.data(), tag);
        EXPECT_EQ(fingerprint(record), std::ranges::find(kCases, mode, &CipherCase::mode)->expected);
        EXPECT_TRUE(aead.open(nonce, aad, text, {tag, Aead::kTagSize}, record.data()));
        EXPECT_TRUE(equalBytes(text, kData));
        EXPECT_FALSE(aead.open(nonce, aad, text, {tag, Aead::kTagSize}, record.data()));
    };
    check(AesGcm(key), CipherMode::Gcm);
    check(ChaCha20Poly1305(key), CipherMode::Aead);
}

TEST(KeyedCiphers, CountersCarry) {
    const std::pair<CtrModeContext, const char*> cases[] = {
        {CtrModeContext(fromHex(std::string(31, 'f') + "0")), "fc98977b8c78be34"},
        {CtrModeContext::forZip(), "495285461ef54c55"},
    };
    const Aes aes(sample(16, 1));
    for (auto [counter, expected] : cases) {
        DataBuffer data = kData;
        counter.ctrProcess(aes, data.view().first(5), data.data());
        counter.ctrProcess(aes, data.view().subspan(5), data.data() + 5);
        EXPECT_EQ(fingerprint(data), expected);
    }
}

TEST(KeyedCiphers, KeyWrap) {
    LogNull log;
    DataBuffer wrapped;
    DataBuffer unwrapped;
    ASSERT_TRUE(aesKeyWrap(sample(32, 1), sample(400), wrapped, log));
    EXPECT_EQ(fingerprint(wrapped), "11f018da4b658076");
    EXPECT_TRUE(aesKeyUnwrap(sample(32, 1), wrapped, unwrapped, log) && unwrapped == sample(400));
    EXPECT_FALSE(aesKeyUnwrap(sample(32, 2), wrapped, unwrapped, log));
    EXPECT_TRUE(unwrapped.empty());
}

// RC5-32/12/16, each case enciphering the one before: the chain published with the cipher.
TEST(KeyedCiphers, Rc5MatchesThePublishedChain) {
    constexpr std::array<const char* [2], 5> kVectors = {{
        {"00000000000000000000000000000000", "21a5dbee154b8f6d"},
        {"915f4619be41b2516355a50110a9ce91", "f7c013ac5b2b8952"},
        {"783348e75aeb0f2fd7b169bb8dc16787", "2f42b3b70369fc92"},
        {"dc49db1375a5584f6485b413b5f12baf", "65c178b284d197cc"},
        {"5269f149d41ba0152497574d7f153125", "eb44e415da319824"},
    }};
    DataBuffer block = fromHex("0000000000000000");
    for (const auto& [key, expected] : kVectors) {
        const Rc5 rc5(fromHex(key), 12);
        uint8_t out[8];
        rc5.encryptBlock(block.data(), out);
        EXPECT_EQ(toHexLower(out), expected) << key;
        uint8_t back[8];
        rc5.decryptBlock(out, back);
        EXPECT_EQ(toHex(back), toHex(block)) << key;
        block = fromHex(expected);
    }
}

TEST(Passwords, Pkcs5Schemes) {
    LogNull log;
    DataBuffer out;
    const DataBuffer iv = sample(16, 2);
    PasswordParams params{asBytes("secret"), HashId::Sha256, iv.view().first(8), 3};
    ASSERT_TRUE(Pkcs5::Pbkdf2(params, 70, out, log));
    EXPECT_EQ(fingerprint(out), "36bf2c764180ef4d");
    ASSERT_TRUE(Pkcs5::pbes2Encrypt(params, {CipherId::Aes, 128, iv}, kData, out, log));
    EXPECT_EQ(fingerprint(out), "227ae201186fd10f");
    params.hash = HashId::Md5;
    ASSERT_TRUE(Pkcs5::pbes1Encrypt(params, CipherId::Rc2, kData, out, log));
    EXPECT_EQ(fingerprint(out), "9ef2205baf66e601");
    params.salt = asBytes("abcdabcd");
    ASSERT_TRUE(Pkcs5::PBEWithMD5AndTripleDES_encrypt(params, kData, out, log));
    EXPECT_EQ(fingerprint(out), "44bfbe617c12f894");
}

TEST(Passwords, Bcrypt) {
    LogNull log;
    const std::string stored = "$2b$04$gg7WuEsI1BIvyR4DBMUNqOCxxZnm8RmQMMZrnrFQdJpGNL.mO/vLa";
    EXPECT_EQ(_vnBcrypt::bcryptHash("secret", stored, log), stored);
    for (const std::string& bad :
         {"$2y" + stored.substr(3), "$2b$03" + stored.substr(6), stored.substr(0, 28), stored.substr(0, 28) + "!"}) {
        EXPECT_FALSE(_vnBcrypt::bcryptHash("secret", bad, log)) << bad;
    }
    DataBuffer key;
    ASSERT_TRUE(_vnBcrypt::bcryptPbkdf(asBytes("secret"), sample(8, 2), 2, 47, key, log));
    EXPECT_EQ(fingerprint(key), "09ad02c5b98bf3f9");
}

TEST(Passwords, HeldAndObfuscatedTextsComeBack) {
    vnSecureString holder;
    for (const std::string_view text : {"a longer secret than one block", "", "x"}) {
        holder.setSecString(text);
        EXPECT_EQ(holder.getSecString().getUtf8(), text);
        EXPECT_EQ(decodeObfuscated(encodeObfuscated(text)), text);
    }
}

}  // namespace
}  // namespace vantrel
