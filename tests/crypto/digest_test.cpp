/*
 * Checks digests, MACs and checksums against fixed results. Where many lengths are covered, the
 * outputs are gathered in one buffer and only the fingerprint of that buffer is compared, so a
 * mismatch names the algorithm but not the length. Inputs come from the seeded generator in the
 * sample header; a change to its formula, to a seed or to a loop bound alters the expected
 * fingerprints. Published vectors and edge cases are compared in full, and the last test pins how
 * two name look-ups differ.
 */
#include "crypto/hash/digest.h"

#include <gtest/gtest.h>

#include "core/checksums.h"
#include "core/data_source.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "crypto/hash/hmac.h"
#include "crypto/hash/poly1305.h"
#include "crypto/sample_data.h"

namespace vantrel {
namespace {

// Shared by several tests, which take prefixes of up to 299 bytes or the whole; the size and the
// default seed are part of the expected values.
const DataBuffer kData = sample(3001);

TEST(Digest, Sha1FoldOfRfc2289) {
    _vnSha1 sha1;
    // The seed in lower case stands directly before the pass phrase, and the 20-byte digest is
    // folded to 8 bytes.
    sha1.update(asBytes("testThis is a test."));
    EXPECT_EQ(toHex(sha1.finalizeFolded()), "BB9E6AE1979D8FF4");
}

TEST(Digest, EveryMessageAndKeyLengthAroundTheBlockSizes) {
    const std::tuple<HashId, const char*, const char*> cases[] = {
        {HashId::Md5, "9c8cdbd988721cdd", "77a73baef9997495"},
        {HashId::Sha1, "59f1f276c2a4ca1b", "ddf4c1789c3ae3b1"},
        {HashId::Sha256, "f35c61e19cbb8fc9", "1fbf73149b638dd3"},
        {HashId::Sha384, "734688d48e839600", "caa94721de6158d8"},
        {HashId::Sha512, "a47546c7eb8c813d", "ea8a806821c8392a"},
        {HashId::Ripemd160, "2ef6d404bc96cb02", "17d3f7a5c2c888a9"},
        {HashId::Sha3_224, "c31f7af604f6c25a", "eda2aa8f9c4160c7"},
        {HashId::Sha3_256, "2d174a88e36059cb", "652452ddbad81371"},
        {HashId::Sha3_384, "d57aa6c8d674b374", "25b6b67ad0cf1c01"},
        {HashId::Sha3_512, "292c5138424ea16e", "42fb4990a89107b8"},
    };
    for (const auto& [id, expectedDigests, expectedMacs] : cases) {
        DataBuffer digests;
        Digest running(id);
        // At each size the running digest has taken exactly that many bytes, one per pass, so it
        // is compared before the next byte goes in. This also requires that finish leaves the
        // running state usable. 299 bytes pass two blocks of even the largest block size here, the
        // 144 bytes of SHA3-224.
        for (size_t size = 0; size < 300; ++size) {
            _vnHash::doHash(kData.view().first(size), id, digests);
            ASSERT_TRUE(equalBytes(running.finish(), digests.view().last(running.size())));
            running.update(kData.view().subspan(size, 1));
        }
        EXPECT_EQ(fingerprint(digests), expectedDigests) << _vnHash::hashName(id);
        DataBuffer macs;
        // Key lengths up to 149 also pass 144 bytes; HMAC hashes a key longer than a block before
        // use. Seed 1 keeps the key different from the start of the message.
        for (size_t size = 0; size < 150; ++size) macs.append(Hmac::doHMAC(kData, sample(size, 1), id));
        EXPECT_EQ(fingerprint(macs), expectedMacs) << _vnHash::hashName(id);
    }
}

TEST(Digest, PublishedVectors) {
    const std::pair<HashId, const char*> ofAbc[] = {
        {HashId::Md2, "da853b0d3f88d99b30283a69e6ded6bb"},
        {HashId::Md4, "a448017aaf21d8525fc10ae87aa6729d"},
        {HashId::Ripemd128, "c14a12199c66e4ba84636b0f69144c77"},
        {HashId::Ripemd256, "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        {HashId::Ripemd320, "de4c01b3054f8930a79d09ae738e92301e5a17085beffdc1b8d116713e74f82fa942d64cdbc4682d"},
        {HashId::Sha1_96, "a9993e364706816aba3e2571"},
    };
    for (const auto& [id, expected] : ofAbc) EXPECT_EQ(toHexLower(_vnHash::hashBytes(asBytes("abc"), id)), expected);

    const std::tuple<int, int, const char*> havalOfNothing[] = {
        {128, 3, "c68f39913f901f3ddf44c707357a7d70"},
        {160, 3, "d353c3ae22a25401d257643836d7231a9a95f953"},
        {192, 4, "4a8372945afa55c7dead800311272523ca19d42ea47b72da"},
        {224, 4, "3e56243275b3b81561750550e36fcd676ad2f5dd9e15f2e89e6ed78e"},
        {256, 5, "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"},
    };
    // Finalizing without an update gives the hash of the empty message.
    for (const auto& [bits, passes, expected] : havalOfNothing)
        EXPECT_EQ(toHexLower(Haval2(bits, passes).finalize()), expected);

    const DataBuffer key = fromHex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
    EXPECT_EQ(
        toHexLower(_vnPoly1305::computeMac(key.view().first<32>(), asBytes("Cryptographic Forum Research Group"))),
        "a8061dc1305136c6c22b8baf0c0127a9");
}

TEST(Digest, Poly1305ReducesASumJustAboveThePrime) {
    // The key sets r to 2 and the final addend to 0. Sixteen 0xFF bytes with the marker bit above
    // them make 2^129 - 1, and doubling gives 2^130 - 2, which is the prime plus 3. The tag is
    // therefore 3, stored with its lowest byte first.
    const uint8_t key[32] = {2};
    EXPECT_EQ(toHexLower(_vnPoly1305::computeMac(key, fromHex(std::string(32, 'f')))), "03" + std::string(30, '0'));
}

TEST(Digest, KeyedBlake2bAndChecksums) {
    DataBuffer digests;
    for (size_t size = 0; size < 300; ++size) {
        // Key lengths cycle through 0 to 64 and output lengths through 1 to 64. The cycles differ
        // by one, so the pairs shift: size 64 has a 64-byte key and 1 byte of output.
        digests.append(*_vnBlake2b::blake2bBytes(kData.view().first(size), sample(size % 65, 1), size % 64 + 1));
    }
    EXPECT_EQ(fingerprint(digests), "aadc55794f9ec831");
    EXPECT_EQ(ZipCRC::crc32Bytes(kData), 0x1dfb65b4u);
    // Adler-32 starts from 1, not from 0.
    EXPECT_EQ(adler32Update(1, kData), 0x3343e42du);
}

TEST(Digest, TreeHashOfASourceFillsItsLeaves) {
    // One byte more than 2 MiB, so with leaves of 1 MiB the third leaf holds a single byte.
    const DataBuffer data = sample((2 << 20) + 1);
    _vnMemoryDataSource source(data);
    DataBuffer root;
    ProgressMonitor progress;
    LogNull log;
    ASSERT_TRUE(_vnHash::hashDataSource(source, HashId::Sha256TreeHash, nullptr, root, progress, log));
    EXPECT_EQ(fingerprint(root), "42c559f47e27974f");
    // 3001 bytes are 93 digests of 32 bytes and 25 bytes over; the expected answer is still a
    // 32-byte result.
    EXPECT_TRUE(equalBytes(_vnHash::hashBytes(kData, HashId::Sha256TreeCombine), DataBuffer(32)));
    EXPECT_FALSE(Hmac::doHmacToDb(kData, kData, HashId::Sha1_96, root, log));
}

TEST(Digest, Names) {
    using enum HashId;
    // Sha1 also appears as the answer for names that one of the look-ups does not accept: hashId
    // gives it for "haval", hashNameToId for "NONE". A result of Sha1 thus does not prove that the
    // name was recognized.
    const std::tuple<const char*, HashId, HashId> lenientAndStrict[] = {
        {" SHA-384 ", Sha384, Sha384},
        {"rsa-sha384", Sha3_384, Sha3_384},
        {"sha_256Digest", Sha256, Sha1},
        {"SHA1_96", Sha1_96, Sha1},
        {"haval", Sha1, Haval},
        {"NONE", None, Sha1},
        {"Blake2b-128", Blake2b128, Blake2b128},
        {"sha256-tree-combine", Sha256TreeCombine, Sha256TreeCombine},
        {"GOST R 34.11-94", Gost, Gost},
    };
    for (const auto& [name, lenient, strict] : lenientAndStrict) {
        EXPECT_EQ(_vnHash::hashId(name), lenient) << name;
        EXPECT_EQ(_vnHash::hashNameToId(name), strict) << name;
    }
}

}  // namespace
}  // namespace vantrel
