/*
 * Checks the elliptic curve code on every curve that _vnEccCurve::all() lists, and X25519 and
 * Ed25519 on known examples. The listed curves are tested through relations that must hold on any
 * of them, such as (n - k) G being the opposite of k G, so a newly listed curve is covered without
 * new data. The tests move from bare point multiplication through the signature equation to whole
 * keys and signatures, so the first failure points to the lowest layer at fault.
 */
#include <gtest/gtest.h>

#include "core/hex.h"
#include "crypto/pubkey/bignum/modular.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "crypto/pubkey/ecc/ecc_engine.h"
#include "crypto/pubkey/ecc/ecdsa.h"
#include "crypto/pubkey/ed25519/curve25519.h"
#include "crypto/pubkey/ed25519/ed25519.h"

namespace vantrel {
namespace {

TEST(Curves, BothMultiplicationsAgreeAtTheEndsOfTheRange) {
    for (const _vnEccCurve& curve : _vnEccCurve::all()) {
        SCOPED_TRACE(curve.name);
        for (uint64_t scalar = 1; scalar <= 34; ++scalar) {
            const _vnEccPoint point = curve.engine->multiplyBase(scalar).value();
            // The opposite of a point has the same x and the y subtracted from p. Since n G is the
            // neutral element, (n - k) G must be the opposite of k G, which gives the expected
            // result for the largest scalars.
            const _vnEccPoint opposite{point.x, curve.p - point.y};
            EXPECT_TRUE(curve.contains(point));
            EXPECT_TRUE(curve.engine->pointMultiply(scalar, curve.base) == point);
            EXPECT_TRUE(curve.engine->multiplyBase(curve.order - scalar) == opposite);
            EXPECT_TRUE(curve.engine->pointMultiply(curve.order - scalar, curve.base) == opposite);
        }
    }
}

// (e G + r G) / s is k G where s = (e + r) / k; its x matches when r is that of k G.
TEST(Curves, VerificationFindsTheSignedPoint) {
    for (const _vnEccCurve& curve : _vnEccCurve::all()) {
        SCOPED_TRACE(curve.name);
        const mp_int& n = curve.order;
        // The public point is the base itself, which means a private key of 1, so s needs no key
        // beyond k and r.
        for (const mp_int& k : {mp_int(1), mp_int(15), mp_int(16), mp_int(17), mp_int(1000), n - 17, n - 1}) {
            SCOPED_TRACE(mp_toHexMin(k));
            const mp_int r = curve.engine->multiplyBase(k).value().x % n;
            const mp_int inverse = mp_invmod(k, n).value();
            // Only the public point's part, then equal parts, which the last addition doubles.
            for (const mp_int& e : {mp_int(0), r}) {
                // With e = 0 the base's own part vanishes. With e = r both parts are the same
                // point, which a plain addition formula cannot add.
                const mp_int s = mp_mulmod(e + r, inverse, n);
                EXPECT_EQ(curve.engine->signatureMatches(e, curve.base, r, s), true);
                EXPECT_EQ(curve.engine->signatureMatches(e, curve.base, r, (s + 1) % n), false);
            }
            // Here e + r = n, so the two parts cancel and there is no x to compare. That is
            // reported as no answer rather than as a mismatch.
            EXPECT_EQ(curve.engine->signatureMatches(n - r, curve.base, r, 1), std::nullopt);  // opposite parts
        }
    }
}

TEST(Curves, BadPointsAndScalarsAreRefused) {
    LogNull log;
    for (const _vnEccCurve& curve : _vnEccCurve::all()) {
        const _vnEccKey key = _vnEccKey::generate(curve);
        const auto& [x, y] = curve.base;
        // The first point is off the curve, the second has an x that is right modulo p but out of
        // range, and the third is a default point.
        for (const _vnEccPoint& bad : {_vnEccPoint{x, y + 1}, _vnEccPoint{x + curve.p, y}, _vnEccPoint{}}) {
            EXPECT_FALSE(key.sharedSecret({.curve = &curve, .point = bad}, log)) << curve.name;
            // One byte more than the field's width leaves room for x + p.
            EXPECT_FALSE(_vnEccKey::fromEncodedPoint(curve, bad.exportEccPoint(curve.fieldBytes + 1), log));
        }
        // Private values end at n - 1; n itself would give the neutral element, which is no public
        // key.
        EXPECT_FALSE(_vnEccKey::genPubKey(curve, curve.order, log)) << curve.name;
    }
}

TEST(Curves, SignaturesHaveTheirPromisedShape) {
    LogNull log;
    // For secp256k1 these 64 bytes must be shortened to 32, and the result is still above the
    // order, so the reduction is exercised too.
    const DataBuffer hash = fromHex(std::string(128, 'F'));
    for (const _vnEccCurve& curve : _vnEccCurve::all()) {
        SCOPED_TRACE(curve.name);
        const _vnEccKey key = _vnEccKey::generate(curve);
        // Nonces may differ between rounds, so one round could meet the shape by luck. For
        // secp256k1 an unadjusted s is low about half the time, so twelve in a row would be 1 in
        // 4096.
        for (int round = 0; round < 12; ++round) {
            DataBuffer raw = eccSignHash(key, hash, EccSignatureForm::Raw, systemPrng(), log).value();
            const auto [r, s] = DssSignature::fromRaw(raw, curve.fieldBytes);
            // On secp256k1 s must lie in the lower half of the range. On the other curves r and s
            // must start with a clear top bit, so that neither needs a leading zero byte in DER.
            EXPECT_TRUE(curve.isSecp256k1() ? s * 2 < curve.order : r.toBytes()[0] < 0x80 && s.toBytes()[0] < 0x80);
            EXPECT_EQ(eccVerifyHash(key, raw, hash, log, curve.fieldBytes), SignatureCheck::Valid);
            EXPECT_EQ(eccVerifyHash(key, DssSignature{s, r}.toDer(), hash, log), SignatureCheck::Invalid);
            // s + n is the same residue as s, so without a range check it would pass as a second
            // form of one signature. Any answer but Valid will do, whereas the swapped pair above
            // must be judged Invalid.
            EXPECT_NE(eccVerifyHash(key, DssSignature{r, s + curve.order}.toDer(), hash, log), SignatureCheck::Valid);
        }
    }
}

TEST(Curves, X25519FollowsRfc7748) {
    const DataBuffer alice = fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    EXPECT_EQ(toHexLower(Curve25519::publicKey(alice).value()),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");

    const DataBuffer scalar = fromHex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d");
    // The last byte, 93, has the top bit set. The number is little endian and that bit lies beyond
    // the field, so RFC 7748 has it ignored.
    const DataBuffer withTopBit = fromHex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493");
    EXPECT_EQ(toHexLower(Curve25519::sharedSecret(scalar, withTopBit).value()),
              "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");

    // The scalar is made a multiple of 8, which takes points of such small order to the neutral
    // element for any private key. No secret is returned for them.
    for (const char* lowOrder : {"0000000000000000000000000000000000000000000000000000000000000000",
                                 "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                                 "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"}) {
        EXPECT_FALSE(Curve25519::sharedSecret(alice, fromHex(lowOrder))) << lowOrder;
    }
}

TEST(Curves, Ed25519FollowsRfc8032) {
    const auto key = Ed25519::genKeyPair(fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    DataBuffer signature = Ed25519::sign({}, key.value()).value();
    EXPECT_EQ(toHexLower(signature),
              "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
              "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(Ed25519::verify(signature, {}, key->publicKey));
    EXPECT_FALSE(Ed25519::verify(signature, asBytes("x"), key->publicKey));
    // A signature is 64 bytes, so a shorter one must be refused rather than read past its end.
    EXPECT_FALSE(Ed25519::verify(signature.view().first(63), {}, key->publicKey));
    // The second flip restores the byte before the next one is tried, so exactly one bit is wrong
    // each time, in both halves of the signature.
    for (uint8_t& byte : signature) {
        byte ^= 0x80;
        EXPECT_FALSE(Ed25519::verify(signature, {}, key->publicKey));
        byte ^= 0x80;
    }
}

}  // namespace
}  // namespace vantrel
