#include <gtest/gtest.h>

#include <string>

#include "core/log_base.h"
#include "crypto/keys/public_key.h"
#include "crypto/pubkey/ecc/ecc_key.h"
#include "crypto/pubkey/rsa/rsa.h"
#include "pki/card/container_map.h"
#include "pki/card/minidriver_keys.h"

namespace vantrel {
namespace {

_vnPublicKey rsaKey(int bits, int exponent) {
    LogNull log;
    return _vnPublicKey(*Rsa2::make_key(bits / 8, exponent, log));
}

_vnPublicKey eccKey(std::string_view curve) {
    LogNull log;
    return _vnPublicKey(*_vnEccKey::generateNewKey_ecc(curve, systemPrng(), log));
}

TEST(CardKeyBlobs, RsaPrivateBlobLayout) {
    LogNull log;
    const _vnPublicKey key = rsaKey(2048, 65537);
    DataBuffer exchange, signature;
    ASSERT_TRUE(encodeToMsPrivateKeyBlob(key, true, exchange, log));
    ASSERT_TRUE(encodeToMsPrivateKeyBlob(key, false, signature, log));
    ASSERT_EQ(exchange.size(), 20u + 2 * 256 + 5 * 128);
    EXPECT_EQ(std::string(exchange.text().substr(0, 4)), std::string("\x07\x02\x00\x00", 4));
    EXPECT_EQ(loadLe32(exchange.data() + 4), 0xA400u);
    EXPECT_EQ(loadLe32(signature.data() + 4), 0x2400u);
    EXPECT_EQ(exchange.text().substr(8, 4), "RSA2");
    EXPECT_EQ(loadLe32(exchange.data() + 12), 2048u);
    EXPECT_EQ(std::string(exchange.text().substr(16, 4)), std::string("\x01\x00\x01\x00", 4));
    // The modulus, least significant byte first.
    const DataBuffer modulus = key.rsa()->n.toBytes(256);
    EXPECT_EQ(exchange[20], modulus[255]);
    EXPECT_EQ(exchange[20 + 255], modulus[0]);

    DataBuffer three;
    ASSERT_TRUE(encodeToMsPrivateKeyBlob(rsaKey(1024, 3), true, three, log));
    EXPECT_EQ(std::string(three.text().substr(16, 4)), std::string("\x03\x00\x00\x00", 4));
}

TEST(CardKeyBlobs, EccPrivateBlobsNameTheirCurve) {
    LogNull log;
    const std::tuple<std::string_view, size_t, std::string_view, std::string_view> cases[] = {
        {"P-256", 104, "ECS2", "ECK2"},
        {"P-384", 152, "ECS4", "ECK4"},
        {"P-521", 206, "ECS6", "ECK6"},
        {"secp256k1", 104, "ECS2", "ECK2"}};
    for (const auto& [curve, size, signatureMagic, exchangeMagic] : cases) {
        const _vnPublicKey key = eccKey(curve);
        DataBuffer signature, exchange;
        ASSERT_TRUE(encodeToMsPrivateKeyBlob(key, false, signature, log)) << curve;
        ASSERT_TRUE(encodeToMsPrivateKeyBlob(key, true, exchange, log)) << curve;
        EXPECT_EQ(signature.size(), size) << curve;
        EXPECT_EQ(signature.text().substr(0, 4), signatureMagic);
        EXPECT_EQ(exchange.text().substr(0, 4), exchangeMagic);
        EXPECT_EQ(loadLe32(signature.data() + 4), (size - 8) / 3);
    }
    DataBuffer none;
    EXPECT_FALSE(encodeToMsPrivateKeyBlob(rsaKey(1024, 65537).publicHalf(), false, none, log));
}

TEST(CardKeyBlobs, PublicBlobsAreCheckedBeforeUse) {
    LogNull log;
    DataBuffer rsa;
    rsa.append(std::string_view("\x06\x02\x00\x00\x00\x24\x00\x00RSA1", 12));
    rsa.appendUint32_le(2048);
    rsa.appendUint32_le(65537);
    rsa.appendCharN(0x11, 80);
    EXPECT_FALSE(decodeCardPublicKeyBlob(rsa.view(), log));  // 100 bytes claiming 2048 bits
    rsa.appendCharN(0x11, 256 - 80);
    const auto decoded = decodeCardPublicKeyBlob(rsa.view(), log);
    ASSERT_TRUE(decoded && decoded->isRsa());
    EXPECT_EQ(decoded->rsa()->n.byteCount(), 256u);
    EXPECT_EQ(decoded->rsa()->e.low32(), 65537u);

    DataBuffer ecc;
    ecc.append(std::string_view("ECS3"));
    ecc.appendUint32_le(48);
    ecc.appendCharN(1, 64);
    EXPECT_FALSE(decodeCardPublicKeyBlob(ecc.view(), log));
    EXPECT_FALSE(decodeCardPublicKeyBlob(asBytes(std::string_view("XYZ9\0\0\0\0", 8)), log));
    EXPECT_FALSE(decodeCardPublicKeyBlob({}, log));
}

TEST(CardKeyBlobs, KeySpecsFollowTheKey) {
    const std::tuple<std::string_view, bool, size_t, uint32_t, uint32_t> cases[] = {
        {"sig", false, 2048, 2, 2048}, {"kex", false, 2048, 1, 2048}, {" Signature", true, 384, 4, 0},
        {"x", true, 528, 8, 0},        {"", true, 256, 6, 0},         {"s", true, 0, 3, 0},
    };
    for (const auto& [spec, ecc, bits, keySpec, keySize] : cases) {
        const CardKeyChoice choice = cardKeyChoice(spec, ecc, bits);
        EXPECT_EQ(choice.keySpec, keySpec) << spec << bits;
        EXPECT_EQ(choice.keySize, keySize) << spec << bits;
    }
    EXPECT_EQ(eccKeyBits(eccKey("P-521")), 521u);
    EXPECT_EQ(eccKeyBits(eccKey("P-384")), 384u);
}

TEST(ContainerMap, RecordsAndNames) {
    DataBuffer bytes(size_t{180});
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    ContainerMap map(bytes);
    EXPECT_EQ(map.size(), 2u);
    ContainerRecord first = map.record(0);
    first.setName(std::string(45, 'a'));
    EXPECT_EQ(first.name(), std::string(40, 'a'));  // a full field has no terminator
    first.setName("{abc}");
    EXPECT_EQ(first.name(), "{abc}");
    first.setValid();
    first.setExchangeKeyBits(2048);
    EXPECT_TRUE(first.isValid());
    EXPECT_EQ(bytes[84], 0x00);
    EXPECT_EQ(bytes[85], 0x08);

    map.growTo(6);
    EXPECT_EQ(bytes.size(), 6 * kContainerRecordSize);
    EXPECT_FALSE(map.record(5).isValid());
    map.makeDefault(3);
    for (size_t i = 0; i < map.size(); ++i) EXPECT_EQ(map.record(i).isDefault(), i == 3);
    EXPECT_EQ(map.record(0).exchangeKeyBits(), 2048u);
}

}  // namespace
}  // namespace vantrel
