// The ciphers and MACs that no server of this machine speaks, held to packets that pyca/cryptography and Python's
// hmac sealed (Blowfish, 3DES, ARC4 with its first 1536 bytes dropped, RIPEMD-160), and to the Twofish paper's
// vectors. Every case also opens what it sealed, and refuses it with one bit changed.
#include <gtest/gtest.h>

#include "core/hex.h"
#include "core/log_base.h"
#include "core/logger.h"
#include "net/ssh/ssh_algorithms.h"
#include "net/ssh/ssh_packet_protection.h"

namespace vantrel {
namespace {

constexpr uint32_t kSequence = 7;

DataBuffer counting(uint8_t first, size_t count) {
    DataBuffer bytes;
    for (size_t i = 0; i < count; ++i) bytes.appendChar(static_cast<uint8_t>(first + i));
    return bytes;
}

DataBuffer zeros(size_t count) {
    DataBuffer bytes;
    for (size_t i = 0; i < count; ++i) bytes.appendChar(0);
    return bytes;
}

struct PacketCase {
    const char* algorithms;  // cipher, space, MAC
    const char* plain;
    const char* sealed;
};

constexpr PacketCase kPackets[] = {
    {"blowfish-cbc hmac-ripemd160",
     "0000002c095e535348207061636b657420756e64657220746573742c2034382062797465732e2e000102030405060708",
     "8d8a6ffcb4d13b03827bb27ddf6f035e78fa9ef721e9c72984a1c1c8568f7b1ffd4aec039197adda1718ba22e99bbe08691819c204982a7af2"
     "5b3a8dbd5a2ea9e5ae75c4"},
    {"3des-cbc hmac-md5",
     "0000002c095e535348207061636b657420756e64657220746573742c2034382062797465732e2e000102030405060708",
     "5af03b264fdac162d51be4b008247c28ad1f787c5789a606b6a0fb1a9f3f00b6ffebeea14ec8d22c790343e759443a1186bbcf35b0e70066a7"
     "e6bc237f62b9f8"},
    {"arcfour128 hmac-sha1-96",
     "0000002c095e535348207061636b657420756e64657220746573742c2034382062797465732e2e000102030405060708",
     "ffa0b5386d20931c2b26c8f3cd0d74f52e97ea31ef02c88fe36ca613bcd42246021cff93993710b08ddb4d123786ee8587d5d0b83a2c6f2998"
     "7baf49"},
    {"arcfour256 hmac-sha2-512",
     "0000002c095e535348207061636b657420756e64657220746573742c2034382062797465732e2e000102030405060708",
     "3e3413707085525148560630ac4d55077ff4f668d261ae431978b029a5b47ae3a835476fc7354cbfb09387375c90c59535f6aa55c0137968b2"
     "738cda14d1afc8e07d12022a347777c7a768724a7c26b49a02a79e84f3959b808127cca332ecf31fe79e7c90dd37de3cea85f8ce96d8e8"},
    {"aes192-cbc hmac-sha1",
     "0000002c095e535348207061636b657420756e64657220746573742c2034382062797465732e2e000102030405060708",
     "3bee83f092378a75a2b6ea229344cdd8ae41e9913d106e1ad133a2570f4b2516281fb4a04d2a0f4c281d7bc36266846287d5d0b83a2c6f2998"
     "7baf49193bbfe6db75e3ec"},
};

std::unique_ptr<SshPacketProtection> protection(std::string_view cipherName, std::string_view macName, ByteView key,
                                                ByteView iv, ByteView macKey, bool encrypting) {
    LogNull log;
    const SshCipherRow* cipher = findSshCipher(cipherName);
    const SshMacRow* mac = macName.empty() ? nullptr : findSshMac(macName);
    if (!cipher || (!macName.empty() && !mac)) return nullptr;
    return SshPacketProtection::create(cipher->id, mac ? mac->id : 0, key, iv, macKey, encrypting, log);
}

TEST(SshPacketProtection, SealsAsIndependentCode) {
    const DataBuffer key = counting(1, 32), iv = counting(100, 16), macKey = counting(180, 64);
    for (const PacketCase& row : kPackets) {
        SCOPED_TRACE(row.algorithms);
        const std::string_view names = row.algorithms;
        const std::string_view cipher = names.substr(0, names.find(' ')), mac = names.substr(names.find(' ') + 1);
        auto sealer = protection(cipher, mac, key.view(), iv.view(), macKey.view(), true);
        auto opener = protection(cipher, mac, key.view(), iv.view(), macKey.view(), false);
        ASSERT_TRUE(sealer && opener);
        DataBuffer packet = fromHex(row.plain);
        sealer->seal(kSequence, packet);
        EXPECT_EQ(toHexLower(packet.view()), row.sealed);

        DataBuffer damaged = packet;
        ASSERT_EQ(opener->openLength(kSequence, packet.data()), loadBe32(fromHex(row.plain).data()));
        LogNull log;
        EXPECT_TRUE(opener->open(kSequence, MutableByteView(packet.data(), packet.size()), log));
        EXPECT_EQ(toHexLower(packet.view().first(packet.size() - opener->tagSize())), row.plain);

        auto fresh = protection(cipher, mac, key.view(), iv.view(), macKey.view(), false);
        damaged.data()[damaged.size() / 2] ^= 0x10;
        static_cast<void>(fresh->openLength(kSequence, damaged.data()));
        EXPECT_FALSE(fresh->open(kSequence, MutableByteView(damaged.data(), damaged.size()), log));
    }
}

// With a key and an IV of zeros, CBC over zeros gives the iterated vectors of the Twofish paper: E(0), then E(E(0)).
TEST(SshPacketProtection, TwofishCbcMatchesThePaper) {
    const DataBuffer key = zeros(32), iv = zeros(16);
    struct Row {
        const char* name;
        const char* sealed;
    };
    const Row rows[] = {
        {"twofish128-cbc", "9f589f5cf6122c32b6bfec2f2ae8c35ad491db16e7b1c39e86cb086b789f5419"},
        {"twofish256-cbc", "57ff739d4dc92c1bd7fc01700cc8216f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto sealer = protection(row.name, "", key.view(), iv.view(), {}, true);
        ASSERT_TRUE(sealer);
        DataBuffer packet = zeros(32);
        sealer->seal(kSequence, packet);
        EXPECT_EQ(toHexLower(packet.view()).substr(0, std::string_view(row.sealed).size()), row.sealed);
    }
}

// A packet whose length leaves a part block under a block cipher, or less than the block already read, is refused
// before anything is decrypted: the length is the peer's, and a relay may have changed it.
TEST(SshPacketProtection, RefusesLengthsThatSplitABlock) {
    const DataBuffer key = counting(1, 32), iv = counting(100, 16), macKey = counting(180, 64);
    struct Row {
        const char* cipher;
        const char* mac;
        uint32_t packetLength;
    };
    const Row rows[] = {
        {"aes128-ctr", "hmac-sha2-256", 8},                   // 12 bytes, less than the first block
        {"aes128-cbc", "hmac-sha2-256", 20},                  // 24 bytes: a block and a half
        {"aes256-cbc", "hmac-sha2-256-etm@openssh.com", 20},  // 20 encrypted bytes
        {"3des-cbc", "hmac-sha1", 10},                        // 14 bytes
        {"blowfish-cbc", "", 5},                              // no MAC at all
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cipher);
        auto opener = protection(row.cipher, row.mac, key.view(), iv.view(), macKey.view(), false);
        ASSERT_TRUE(opener);
        DataBuffer packet = counting(9, 4 + row.packetLength + opener->tagSize());
        static_cast<void>(opener->openLength(kSequence, packet.data()));
        _vnLogger log;
        EXPECT_FALSE(opener->open(kSequence, MutableByteView(packet.data(), packet.size()), log));
        EXPECT_NE(log.getText().find("not a whole number of cipher blocks"), std::string::npos) << log.getText();
    }
}

}  // namespace
}  // namespace vantrel
