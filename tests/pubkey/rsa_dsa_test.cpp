/*
 * Checks RSA padding and DSA arithmetic on keys built inside the tests. The RSA tests raise a
 * hand-written block to one exponent and let the library undo it with the other, so single padding
 * bytes can be varied. The DSA tests recover the nonce from a signature and feed in broken
 * parameters. One null log serves every test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/hex.h"
#include "crypto/pubkey/bignum/modular.h"
#include "crypto/pubkey/bignum/primes.h"
#include "crypto/pubkey/dsa/dsa.h"
#include "crypto/pubkey/rsa/rsa_signature.h"

namespace vantrel {
namespace {

LogNull quiet;

rsa_key keyOfBits(size_t bits) {
    // The primes start with the bits of 13 and 15, and 13 * 15 = 195 fills eight bits, so the
    // modulus has exactly `bits` bits. Different tops also keep primes of equal length apart.
    const auto prime = [](size_t length, uint64_t top) { return firstPrimeFrom((mp_int(top) << (length - 4)) + 1, 2); };
    return Rsa2::keyFromPrimes(prime(bits / 2, 13), prime(bits - bits / 2, 15), Rsa2::kDefaultExponent);
}

// One exponent applied to `head`, then as many of `fill` as make a whole block, then `tail`.
DataBuffer sealed(const rsa_key& key, KeyHalf half, std::string_view head, char fill, const std::string& tail) {
    // Counted in hex digits: a 1024-bit block has 256, and head 0001 with a 72-digit tail leaves
    // 180, or 90 bytes of FF. Head and tail must fit, as the subtraction is unsigned.
    const std::string padding(2 * key.modulusBytes() - head.size() - tail.size(), fill);
    return Rsa2::rsa_exptmod(fromHex(std::string(head) + padding + tail), half, key, quiet).value();
}

TEST(RsaPadding, OnlyAnExactDigestInfoVerifies) {
    const rsa_key key = keyOfBits(1024);
    const std::string hash(40, 'A');
    const std::string sha1 = "06052B0E03021A";
    const std::string exact = "30213009" + sha1 + "05000414" + hash;
    // SHA-1 may be named with a NULL parameter or with none. The other rows each break one thing:
    // block type, leading zero, trailing byte, parameters, an extra inner element, a long-form
    // length, the OID. Bytes added inside also raise the outer length, 21 to 23.
    const struct {
        const char* head;
        std::string der;
        bool valid;
    } cases[] = {
        {"0001", exact, true},
        {"0001", "301F3007" + sha1 + "0414" + hash, true},
        {"0002", exact, false},
        {"000001", exact, false},
        {"0001", exact + "00", false},
        {"0001", "3023300B" + sha1 + "0402BEEF0414" + hash, false},
        {"0001", "30233009" + sha1 + "05000414" + hash + "0500", false},
        {"0001", "3081213009" + sha1 + "05000414" + hash, false},
        {"0001", "3021300906052B0E03027F05000414" + hash, false},
    };
    for (const auto& [head, der, valid] : cases) {
        const DataBuffer signature = sealed(key, KeyHalf::Private, head, 'F', "00" + der);
        const SignatureCheck expected = valid ? SignatureCheck::Valid : SignatureCheck::Unusable;
        EXPECT_EQ(Rsa2::verifyHash(signature, fromHex(hash), {HashId::Sha1}, key, quiet), expected) << head << der;
        EXPECT_EQ(Rsa2::verifyHashQuietly(signature, fromHex(hash), {HashId::Sha1}, key, quiet), expected) << der;
        EXPECT_EQ(Rsa2::verifyHashSsh(signature, fromHex(hash), key, quiet), expected) << head << der;
    }
}

TEST(RsaPadding, SignaturesVerifyForEveryModulusLengthInBothByteOrders) {
    const DataBuffer digest = fromHex(std::string(128, '5'));
    // A PSS block is one bit shorter than the modulus, which for 1017 and 1025 makes it a whole
    // byte shorter.
    for (const size_t bits : {768, 1017, 1023, 1024, 1025, 1026, 1032}) {
        const rsa_key key = keyOfBits(bits);
        ASSERT_EQ(key.get_ModulusBitLen(), bits);
        // Here -2 selects PKCS #1 v1.5 and the rest PSS. Even a 129-byte block holds only 129 - 64
        // - 2 = 63 salt bytes, so signing must cut 1000 down.
        for (const int saltLength : {-2, -1, 0, 1000}) {
            const RsaSigning how{.hash = HashId::Sha512, .usePss = saltLength != -2, .saltLength = saltLength};
            DataBuffer signature = Rsa2::padAndSignHash(digest, how, key, quiet).value();
            // The padding is well formed and only the digest differs, hence Invalid and not
            // Unusable.
            EXPECT_EQ(Rsa2::verifyHash(signature, DataBuffer(64), how, key, quiet), SignatureCheck::Invalid) << bits;
            EXPECT_EQ(Rsa2::verifyRsaPss(signature, digest, how.hash, how.hash, key, quiet), how.usePss) << bits;
            std::reverse(signature.begin(), signature.end());
            EXPECT_EQ(Rsa2::verifyHash(signature, digest, how, key, quiet), SignatureCheck::Valid) << bits;
        }
    }
}

TEST(RsaPadding, DecryptionNeedsTheRightHeader) {
    const rsa_key key = keyOfBits(1024);
    const auto decrypt = [&](KeyHalf half, std::string_view head, char fill) {
        const KeyHalf other = half == KeyHalf::Private ? KeyHalf::Public : KeyHalf::Private;
        DataBuffer out;
        return Rsa2::rsaDecrypt(sealed(key, other, head, fill, "004869"), {}, key, half, out, quiet) &&
               out.text() == "Hi";
    };
    EXPECT_TRUE(decrypt(KeyHalf::Private, "0002", '7'));
    EXPECT_TRUE(decrypt(KeyHalf::Public, "0002", '7'));
    EXPECT_TRUE(decrypt(KeyHalf::Public, "0001", 'F'));
    EXPECT_FALSE(decrypt(KeyHalf::Private, "0001", 'F'));
    EXPECT_FALSE(decrypt(KeyHalf::Private, "0102", '7'));
    // Seven padding bytes before the zero, one short of the PKCS #1 minimum of eight.
    EXPECT_FALSE(decrypt(KeyHalf::Private, "00027777777777777700", '7'));
}

TEST(RsaPadding, KeyCheckTakesEitherFormOfTheExponent) {
    rsa_key key = keyOfBits(512);
    key.d = key.d % mp_lcm(key.p - 1, key.q - 1);
    EXPECT_TRUE(Rsa2::verifyRsaKey(key, quiet));
    key.d = key.d + 2;
    EXPECT_FALSE(Rsa2::verifyRsaKey(key, quiet));
}

TEST(DsaAlgorithm, NoncesAndSignaturesFollowTheLengthOfQ) {
    const dsa_key key = Dsa::genDsaKey(512, 32, 20, quiet).value();
    const DataBuffer hash = fromHex(std::string(64, '7'));
    const DataBuffer raw = Dsa::dssSignHash(hash, key, quiet).value();
    ASSERT_EQ(raw.size(), 64u);
    EXPECT_EQ(Dsa::dssVerifySig(raw, hash, key, quiet), SignatureCheck::Valid);

    const auto [r, s] = DssSignature::fromRaw(raw, 32);
    // Solves s = (h + x * r) / k mod q for the nonce k.
    const mp_int nonce = mp_mulmod(mp_int::fromBytes(hash) + key.x * r, mp_invmod(s, key.q).value(), key.q);
    // q has 256 bits, so a full-range nonce is this short about once in 2^56, while a 160-bit one
    // would fail every time.
    EXPECT_GT(nonce.bitCount(), 200u);
}

TEST(DsaAlgorithm, BrokenParametersFailInsteadOfLooping) {
    dsa_key key = Dsa::genDsaKey(512, 20, 20, quiet).value();
    const Dsa::Parameters parameters{key.p, key.q, key.g};
    EXPECT_FALSE(Dsa::genDsaKey(160, 20, 20, quiet));
    EXPECT_FALSE(Dsa::genDsaKeyFromPQG(0, parameters, quiet));
    EXPECT_FALSE(Dsa::genDsaKeyFromPQG(20, {}, quiet));
    EXPECT_TRUE(Dsa::setPubKeyExplicit(20, parameters, key.y, quiet));
    EXPECT_FALSE(Dsa::setPubKeyExplicit(20, parameters, 1, quiet));
    EXPECT_FALSE(Dsa::setPubKeyExplicit(20, parameters, key.y + 1, quiet));
    // Every power of g is now 0 modulo p, so r is 0 whatever the nonce, and drawing another cannot
    // help.
    key.g = key.p;
    EXPECT_FALSE(Dsa::signHashRaw(asBytes("hash"), key, quiet));
}

}  // namespace
}  // namespace vantrel
