/*
 * Makes DSA keys, tests them, and signs and verifies hashes with them, keeping no state between
 * calls. Both ways to generate a key end in generateOver, which draws x and derives y, while the
 * two setters return a key of given numbers only if verifyDsaKey accepts it. Every signature comes
 * from signHashRaw, which tries fresh nonces until one works; the other signing functions encode
 * its result. Verification runs the other way: the outer functions decode r and s, and
 * verifyHashRaw does the arithmetic.
 */
#include "crypto/pubkey/dsa/dsa.h"

#include "asn1/der_reader.h"
#include "core/byte_reader.h"
#include "crypto/pubkey/bignum/modular.h"
#include "crypto/pubkey/bignum/montgomery.h"
#include "crypto/pubkey/bignum/primes.h"
#include "crypto/pubkey/random/prng.h"
#include "crypto/pubkey/rsa/rsa.h"

namespace vantrel::Dsa {
namespace {

constexpr int kMinGroupSize = 16;
constexpr int kMaxGroupSize = 511;
constexpr int kMaxModulusBits = 32'000;
constexpr size_t kMaxOrderBits = 4096;
constexpr size_t kMinNumberBytes = 20;
// With sound parameters the first attempt succeeds; with broken ones none does.
constexpr int kSigningAttempts = 64;

constexpr std::string_view kInvalidSizes = "Invalid group size / modulus size";
constexpr std::string_view kInvalidParameters = "Invalid DSA parameters.";

// The numbers logged under "TestFailed".
enum class KeyTest { GTooSmall = 1, GTooLarge, YOutOfRange, QNotAFactor, OrderOfG, OrderOfY };

bool failTest(KeyTest test, LogBase& log) {
    log.LogDataLong("TestFailed", static_cast<int>(test));
    return false;
}

// Leaves y, x and isPrivate for the caller to set. Only the lower bound of groupSize is tested
// here; genDsaKey and signHashRaw test the upper one.
std::optional<dsa_key> keyOver(const Parameters& parameters, int groupSize, LogBase& log) {
    if (groupSize < kMinGroupSize) {
        log.LogError(kInvalidSizes);
        log.LogDataLong("groupSize", groupSize);
        return std::nullopt;
    }
    return dsa_key{.qord = groupSize, .p = parameters.p, .q = parameters.q, .g = parameters.g};
}

void setPrivateValue(dsa_key& key, mp_int x) {
    key.isPrivate = true;
    key.x = std::move(x);
    // A power that cannot be computed gives y = 0, which no usable key has, and generateOver looks
    // for it.
    key.y = mp_exptmod(key.g, key.x, key.p).value_or(0);
}

std::optional<dsa_key> generateOver(const Parameters& parameters, int groupSize, LogBase& log) {
    auto key = keyOver(parameters, groupSize, log);
    if (!key) return std::nullopt;
    // A groupSize of 20 with a 256-bit q limits x to 160 bits; a groupSize of 32 with a 160-bit q
    // is limited by q itself. Taking the minimum also keeps the power of two small when
    // genDsaKeyFromPQG is given a very large groupSize.
    const size_t bits = std::min(static_cast<size_t>(groupSize) * 8, key->q.bitCount());
    setPrivateValue(*key, randomInRange(2, std::min(key->q, mp_int::powerOfTwo(bits))));
    if (key->x.isZero() || key->y.isZero()) return log.fail(kInvalidParameters);
    return key;
}

// Both factors of p - 1 have their two top bits set, which gives p its full length.
Parameters parametersOver(const mp_int& q, size_t modulusBytes) {
    // A 2048-bit p over a 32-byte q leaves 8 * (256 - 32) = 1792 bits. The modulus must be longer
    // than q, or the subtraction wraps; genDsaKey sees to that.
    const size_t cofactorBits = 8 * (modulusBytes - q.byteCount());
    // The shift by one makes the cofactor even, so q * cofactor + 1 is odd. Steps of 2q then keep
    // a candidate odd and q a factor of p - 1.
    const mp_int cofactor = (mp_int(3) << (cofactorBits - 2)) + (randomBits(cofactorBits - 3) << 1);
    Parameters parameters{firstPrimeFrom(q * cofactor + 1, q << 1), q, 1};
    for (uint64_t seed = 2; parameters.g == 1; ++seed) {
        // p / q drops the remainder 1 and so equals (p - 1) / q. Raising a seed to it gives a
        // number whose q-th power is 1, and as q is prime, any result but 1 has order q. For p =
        // 23 and q = 11 the exponent is 2, and seed 2 gives g = 4.
        parameters.g = mp_exptmod(seed, parameters.p / q, parameters.p).value();
    }
    return parameters;
}

// A 160-bit q gives 20 bytes and a signature of 40, a 256-bit q gives 32 and 64. Signing and
// verifying must both take the width from here.
size_t numberWidth(const dsa_key& key) {
    return std::max(kMinNumberBytes, key.q.byteCount());
}

// Nothing when this nonce will not do. It is inverted by Fermat's theorem, in constant time.
std::optional<DssSignature> signWithNonce(const mp_int& nonce, ByteView hash, const dsa_key& key) {
    const MontgomeryModulus group(key.p);
    const MontgomeryModulus scalars(key.q);
    const size_t bits = key.q.bitCount();
    const auto k = scalars.enter(nonce);
    // k^(q - 2) is the inverse of k when q is prime: for q = 11 and k = 3, 3^9 mod 11 = 4, and 3 *
    // 4 = 12 = 1. The exponent is public, so only the base has to be kept from the timing.
    const auto kInverse = scalars.powerPublic(k, key.q - 2);
    // The length passed is that of q, not of the nonce, so that a short nonce does not show in the
    // work done. Entering `scalars` then takes g^k modulo q.
    const auto r = scalars.enter(group.leave(group.power(group.enter(key.g), nonce, bits)));
    const auto sum = scalars.add(scalars.enter(mp_int::fromBytes(hash)), scalars.multiply(scalars.enter(key.x), r));
    DssSignature signature{scalars.leave(r), scalars.leave(scalars.multiply(sum, kInverse))};
    // A zero r or s is no valid signature and calls for another nonce. The last test catches a q
    // that is not prime, for which the power above need not be an inverse.
    if (signature.r.isZero() || signature.s.isZero() || scalars.multiply(k, kInverse) != scalars.one()) {
        return std::nullopt;
    }
    return signature;
}

}  // namespace

bool checkKeySize(const dsa_key& key, LogBase& log) {
    // The x of a public key is zero and passes, so one test serves both kinds of key.
    const bool fits = key.p.bitCount() <= size_t{kMaxModulusBits} && key.q.bitCount() <= kMaxOrderBits &&
                      key.x.bitCount() <= kMaxOrderBits;
    return fits || log.fail("The DSA key is too large.");
}

std::optional<dsa_key> genDsaKey(int modulusBits, int qBytes, int groupSize, LogBase& log) {
    if (groupSize < kMinGroupSize || groupSize > kMaxGroupSize || groupSize > qBytes) {
        log.LogError(kInvalidSizes);
        log.LogDataLong("groupSize", groupSize);
        log.LogDataLong("modulusSize", qBytes);
        return std::nullopt;
    }
    const auto q = Rsa2::rand_prime(qBytes, log);
    if (!q) return log.fail("Failed to generate prime (Q)");
    // With a qBytes of 20, 160 bits are refused, while 161 are rounded up to 21 bytes and leave
    // parametersOver a cofactor of 8 bits.
    if (modulusBits <= 8 * qBytes || modulusBits > kMaxModulusBits) {
        log.LogError("The key size must be above the size of q, and 32000 bits at most.");
        log.LogDataLong("keySize", modulusBits);
        return std::nullopt;
    }
    return generateOver(parametersOver(*q, static_cast<size_t>(modulusBits + 7) / 8), groupSize, log);
}

std::optional<dsa_key> genDsaKeyFromPQG(int groupSize, const Parameters& parameters, LogBase& log) {
    LogContextExitor context(log, "genDsaKeyFromPQG");
    return generateOver(parameters, groupSize, log);
}

std::optional<dsa_key> setKeyExplicit(int groupSize, const Parameters& parameters, const mp_int& x, LogBase& log) {
    auto key = keyOver(parameters, groupSize, log);
    if (!key) return std::nullopt;
    setPrivateValue(*key, x);
    // verifyDsaKey does not look at the y of a private key, which was just computed from x.
    return verifyDsaKey(*key, log) ? key : std::nullopt;
}

std::optional<dsa_key> setPubKeyExplicit(int groupSize, const Parameters& parameters, const mp_int& y, LogBase& log) {
    auto key = keyOver(parameters, groupSize, log);
    if (!key) return std::nullopt;
    key->y = y;
    // isPrivate is still false, so the range and the order of y are tested too.
    return verifyDsaKey(*key, log) ? key : std::nullopt;
}

bool verifyDsaKey(const dsa_key& key, LogBase& log) {
    log.LogInfo("Verifying key...");
    // Primality comes first because the later tests rest on it: the remainder needs a q that is
    // not zero, and g^q = 1 with g above 1 proves order q only for a prime q.
    if (!mp_prime_is_prime(key.q)) return log.fail("q is not prime");
    log.LogInfo("Good, Q is prime as expected.");
    if (!mp_prime_is_prime(key.p)) return log.fail("p is not prime");
    log.LogInfo("Good, P is prime as expected.");

    const mp_int minusOne = key.p - 1;
    if (key.g <= 1) return failTest(KeyTest::GTooSmall, log);
    if (key.g >= minusOne) return failTest(KeyTest::GTooLarge, log);
    log.LogInfo("Good, G is not -1, 0, or 1, and is less than P");
    if (!key.isPrivate) {
        if (key.y <= 1 || key.y >= minusOne) return failTest(KeyTest::YOutOfRange, log);
        log.LogInfo("Good, Y is between 1 and P-1");
    }

    if (!(minusOne % key.q).isZero()) return failTest(KeyTest::QNotAFactor, log);
    log.LogInfo("Good, P-1/Q has 0 remainder.");
    // mp_exptmod returns an optional, and an empty one differs from 1, so a failed computation
    // fails the test.
    if (mp_exptmod(key.g, key.q, key.p) != mp_int(1)) return failTest(KeyTest::OrderOfG, log);
    log.LogInfo("Good, G^Q = 1");
    if (!key.isPrivate) {
        if (mp_exptmod(key.y, key.q, key.p) != mp_int(1)) return failTest(KeyTest::OrderOfY, log);
        log.LogInfo("Good, Y^Q = 1");
    }
    log.LogInfo("Key is valid.");
    return true;
}

std::optional<DssSignature> signHashRaw(ByteView hash, const dsa_key& key, LogBase& log) {
    if (hash.empty()) return log.fail("null input for DSA sign hash raw");
    if (!key.isPrivate) return log.fail("Must use a private key to create DSA signature.");
    if (key.qord > kMaxGroupSize) return log.fail("DSA group order size out of range");
    if (!checkKeySize(key, log)) return std::nullopt;
    if (MontgomeryModulus::accepts(key.p) && MontgomeryModulus::accepts(key.q)) {
        for (int attempt = 0; attempt < kSigningAttempts; ++attempt) {
            // The nonce must be new for each signature: two hashes signed with the same one would
            // give away x.
            if (auto signature = signWithNonce(randomInRange(2, key.q), hash, key)) return signature;
        }
    }
    return log.fail(kInvalidParameters);
}

std::optional<DataBuffer> signHashAsn(ByteView hash, const dsa_key& key, LogBase& log) {
    const auto signature = signHashRaw(hash, key, log);
    return signature ? std::optional(signature->toDer()) : std::nullopt;
}

std::optional<DataBuffer> dssSignHash(ByteView hash, const dsa_key& key, LogBase& log) {
    const auto signature = signHashRaw(hash, key, log);
    return signature ? std::optional(signature->toRaw(numberWidth(key))) : std::nullopt;
}

SignatureCheck verifyHashRaw(const DssSignature& signature, ByteView hash, const dsa_key& key, LogBase& log) {
    if (hash.empty()) return unusableSignature(log, "null hash input in DSA verify");
    if (!checkKeySize(key, log)) return SignatureCheck::Unusable;
    const auto& [r, s] = signature;
    // Both numbers must lie from 1 to q - 1. This also comes before the inversion, as zero has no
    // inverse.
    if (r.isZero() || s.isZero() || r >= key.q || s >= key.q) {
        return unusableSignature(log, "Invalid r/s in DSA signature validation");
    }
    const auto sInverse = mp_invmod(s, key.q);
    if (!sInverse || !MontgomeryModulus::accepts(key.p)) return unusableSignature(log, kInvalidParameters);
    const MontgomeryModulus group(key.p);
    // Tests that g^(hash / s) * y^(r / s), modulo p and then q, is r. Take p = 23, q = 11, g = 4,
    // y = 18, a hash of 8 and the signature r = 5, s = 6. The inverse of s is 2, the exponents are
    // 5 and 10, the powers 12 and 9, and their product is 16 modulo 23, which is 5 modulo 11.
    const auto ofHash = group.powerPublic(group.enter(key.g), mp_mulmod(mp_int::fromBytes(hash), *sInverse, key.q));
    const auto ofR = group.powerPublic(group.enter(key.y), mp_mulmod(r, *sInverse, key.q));
    return validIf(group.leave(group.multiply(ofHash, ofR)) % key.q == r);
}

SignatureCheck verifyDerSig(ByteView signature, ByteView hash, const dsa_key& key, LogBase& log) {
    if (signature.empty() || hash.empty()) return unusableSignature(log, "null input to DSA verify");
    const auto numbers = DssSignature::fromDer(signature);
    if (!numbers) return unusableSignature(log, "Failed to ASN.1 decode DSA signature");
    return verifyHashRaw(*numbers, hash, key, log);
}

SignatureCheck dssVerifySig(ByteView signature, ByteView hash, const dsa_key& key, LogBase& log) {
    LogContextExitor context(log, "dssVerifySig");
    if (log.verbose()) {
        log.LogDataLong("siglen", signature.size());
        log.LogDataLong("datalen", hash.size());
    }
    const size_t width = numberWidth(key);
    ByteReader in(signature);
    // The length tells the two forms apart. With a width of 20 the bare form has 40 bytes, and the
    // blob has 4 + 7 for the name, 4 for a length and 40 for the numbers, 55 in all.
    if (signature.size() != 2 * width) {
        if (asText(in.prefixed32()) != "ssh-dss") return unusableSignature(log, "Expected ssh-dss");
        in.skip(sizeof(uint32_t));
    }
    const ByteView numbers = in.bytes(2 * width);
    if (!in.ok()) return unusableSignature(log, "Failed to get r/s");
    const SignatureCheck check = verifyHashRaw(DssSignature::fromRaw(numbers, width), hash, key, log);
    if (check == SignatureCheck::Unusable) return unusableSignature(log, "Failed to verify DSS signature hash.");
    if (log.verbose()) log.LogDataLong("dsaSigValid", check == SignatureCheck::Valid ? 1 : 0);
    return check;
}

}  // namespace vantrel::Dsa
