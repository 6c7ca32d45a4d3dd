/*
 * Raises numbers to either exponent of an RSA key, makes and checks such keys, and encrypts or
 * decrypts one block at a time. Encryption pads, exponentiates and then puts the ciphertext into
 * the wanted byte order; decryption walks the same path backwards. Both go through rsa_exptmod,
 * which turns away oversized keys before it does arithmetic and tests private results with the
 * public exponent. Nothing is kept between calls, and `out` is appended to only after the steps
 * before it have succeeded.
 */
#include "crypto/pubkey/rsa/rsa.h"

#include <algorithm>

#include "crypto/hash/hash.h"
#include "crypto/pubkey/bignum/modular.h"
#include "crypto/pubkey/bignum/power_pair.h"
#include "crypto/pubkey/bignum/primes.h"
#include "crypto/pubkey/random/prng.h"

namespace vantrel::Rsa2 {
namespace {

constexpr int kMinPrimeBytes = 2;
constexpr int kMaxPrimeBytes = 512;
constexpr int kMinModulusBytes = 64;
constexpr int kMaxModulusBytes = 1024;
// A key may come from a stranger. With longer numbers one operation could take minutes.
constexpr size_t kMaxUsableModulusBits = 32'768;
constexpr size_t kMaxPublicExponentBits = 8192;
// How many leading zeros a sender may have dropped from a ciphertext.
constexpr size_t kMaxDroppedZeros = 2;
constexpr HashId kOaepHashes[] = {HashId::Sha256, HashId::Sha1, HashId::Sha512, HashId::Sha384};

// Two half-size powers, joined by the Chinese remainder theorem (RFC 8017 5.1.2).
std::optional<mp_int> applyPrivate(const mp_int& value, const rsa_key& key, LogBase& log) {
    if (!MontgomeryModulus::accepts(key.p)) return log.fail("Modular exponentiation (1) failed");
    if (!MontgomeryModulus::accepts(key.q)) return log.fail("Modular exponentiation (2) failed");
    const MontgomeryModulus p(key.p);
    const MontgomeryModulus q(key.q);
    // With p = 11, q = 3, e = 3 and d = 7, dP is 7, dQ is 1 and qInv is 4. For the value 26 the
    // powers are 5 and 2, and (5 - 2) * 4 mod 11 = 1 gives 1 * 3 + 2 = 5. Indeed 5 cubed is 125,
    // which is 26 mod 33.
    const auto [underP, residueOfQ] = powerPair({p, value, key.dP}, {q, value, key.dQ});
    const mp_int underQ = q.leave(residueOfQ);
    return p.leave(p.multiply(p.subtract(underP, p.enter(underQ)), p.enter(key.qInv))) * key.q + underQ;
}

std::optional<mp_int> applyPublic(const mp_int& value, const rsa_key& key, LogBase& log) {
    // An exponent of 0 makes every message 1, one of 1 leaves it in the clear, and an even one cannot be undone.
    if (key.e < 3 || !key.e.isOdd()) return log.fail("The RSA public exponent must be odd and at least 3.");
    if (!MontgomeryModulus::accepts(key.n)) return log.fail("Modular exponentiation (A) failed");
    const MontgomeryModulus n(key.n);
    return n.leave(n.powerPublic(n.enter(value), key.e));
}

// A result that is wrong modulo only one prime, as from a damaged key file, would give the other prime away.
std::optional<mp_int> applyPrivateChecked(const mp_int& value, const rsa_key& key, LogBase& log) {
    auto result = applyPrivate(value, key, log);
    // An empty optional equals no number, so a public exponent that applyPublic refuses makes the
    // private operation fail too.
    if (!result || applyPublic(*result, key, log) == value % key.n) return result;
    return log.fail("The numbers of the RSA private key do not belong together.");
}

mp_int randomPrime(size_t bits) {
    for (;;) {
        // For 16 bits this gives an odd start from 0xC001 to 0xFFFF. With both top bits set, the
        // product of two such primes has its full length: 0xC000 squared is 0x90000000, which
        // takes all 32 bits.
        const mp_int start = (mp_int(3) << (bits - 2)) + (randomBits(bits - 3) << 1) + 1;
        // The search can run past the top of the range and end at a longer prime, and then a new
        // start is drawn.
        if (mp_int prime = firstPrimeFrom(start, 2); prime.bitCount() == bits) return prime;
    }
}

// The exponent has an inverse only if it shares no factor with p - 1 or q - 1. For the exponent 3,
// a prime such as 7 is passed over, since 6 is divisible by 3.
mp_int randomFactor(size_t bits, const mp_int& exponent) {
    for (;;) {
        if (mp_int prime = randomPrime(bits); mp_gcd(prime - 1, exponent) == 1) return prime;
    }
}

// A shorter last group is reversed within itself: 1 2 3 4 5 6 becomes 4 3 2 1 6 5. Doing it twice
// restores the bytes, so encryption and decryption share it.
void reverseGroupsOfFour(DataBuffer& bytes, LogBase& log) {
    constexpr size_t kGroup = 4;
    if (log.verbose()) log.LogInfo("Byte swapping from big-endian to little-endian");
    for (size_t start = 0; start < bytes.size(); start += kGroup) {
        std::reverse(bytes.begin() + start, bytes.begin() + std::min(start + kGroup, bytes.size()));
    }
}

void logSettings(const RsaEncryption& how, const rsa_key& key, LogBase& log) {
    if (!log.verbose()) return;
    log.LogDataLong("modulus_bitlen", key.get_ModulusBitLen());
    log.LogDataLong("bigEndian", how.bigEndian ? 1 : 0);
    log.LogData("padding", how.useOaep ? "OAEP" : "PKCS 1.5");
}

std::optional<DataBuffer> unpadOaep(ByteView block, const Pkcs1::OaepSettings& given, size_t bits, LogBase& log) {
    if (auto message = Pkcs1::oaep_decode(block, given, bits, log)) return message;
    for (const HashId hash : kOaepHashes) {
        for (const HashId mgfHash : kOaepHashes) {
            if (hash == given.hash && mgfHash == given.mgfHash) continue;
            if (log.verbose()) {
                log.LogData("try_oaepHash", _vnHash::hashName(hash));
                log.LogData("try_oaepMgfHash", _vnHash::hashName(mgfHash));
            }
            if (auto message = Pkcs1::oaep_decode(block, {hash, mgfHash, given.label}, bits, log)) return message;
        }
    }
    return log.fail("OAEP decoding failed.");
}

// What other programs encrypt with a private key has the padding of a signature.
std::optional<ByteView> unpadPkcs1(ByteView block, KeyHalf half, size_t bits, LogBase& log) {
    using Pkcs1::BlockType;
    // The type is in the second byte, after a zero. With the private half it is taken to be
    // Encryption whatever the byte says, and the decoder judges it.
    const bool isSigned = half == KeyHalf::Public && block.size() > 1 && BlockType{block[1]} == BlockType::Signature;
    const auto message =
        Pkcs1::Pkcs1_5_decode(block, isSigned ? BlockType::Signature : BlockType::Encryption, bits, log);
    if (message && log.verbose()) log.LogDataLong("sizeAfterPkcs15_decode", message->size());
    return message;
}

}  // namespace

bool isTooLarge(const rsa_key& key) {
    for (const mp_int* number : {&key.n, &key.p, &key.q, &key.dP, &key.dQ}) {
        if (number->bitCount() > kMaxUsableModulusBits) return true;
    }
    return key.e.bitCount() > kMaxPublicExponentBits;
}

std::optional<DataBuffer> rsa_exptmod(ByteView input, KeyHalf half, const rsa_key& key, LogBase& log) {
    if (half == KeyHalf::Private && !key.isPrivate) return log.fail("Private key required, but not provided");
    if (isTooLarge(key)) return log.fail("The RSA key is too large.");
    const mp_int value = mp_int::fromBytes(input);
    // Numbers from the modulus up have no result of their own. No line is logged, because callers
    // that try a second byte order meet this case in the normal course.
    if (value >= key.n) return std::nullopt;
    const auto result = half == KeyHalf::Private ? applyPrivateChecked(value, key, log) : applyPublic(value, key, log);
    if (!result) return std::nullopt;
    if (result->byteCount() > key.modulusBytes()) return log.fail("Modular exponentiation output size is invalid");
    return result->toBytes(key.modulusBytes());
}

std::optional<mp_int> rand_prime(int bytes, LogBase& log) {
    if (bytes < kMinPrimeBytes || bytes > kMaxPrimeBytes) {
        return log.fail("length in bytes must be between 2 and 512 inclusive.");
    }
    return randomPrime(8 * static_cast<size_t>(bytes));
}

std::optional<rsa_key> make_key(int modulusBytes, int exponent, LogBase& log) {
    if (modulusBytes < kMinModulusBytes || modulusBytes > kMaxModulusBytes) {
        log.LogError("invalid modulus size");
        log.LogDataLong("modulusSize", modulusBytes);
        return std::nullopt;
    }
    // An even exponent shares the factor 2 with p - 1 for every odd prime p, and randomFactor
    // would never return.
    if (exponent < 3 || exponent % 2 == 0) {
        log.LogError("invalid exponent");
        log.LogDataLong("exponent", exponent);
        return std::nullopt;
    }
    const mp_int e(static_cast<uint64_t>(exponent));
    const size_t primeBits = 8 * static_cast<size_t>(modulusBytes / 2);
    return keyFromPrimes(randomFactor(primeBits, e), randomFactor(primeBits, e), e);
}

rsa_key keyFromPrimes(const mp_int& p, const mp_int& q, const mp_int& e) {
    const mp_int d = mp_invmod(e, (p - 1) * (q - 1)).value_or(0);
    // By Fermat's little theorem q^(p - 2) is the inverse of q modulo a prime p: 3^9 mod 11 is 4,
    // and 3 * 4 = 12 is 1 mod 11. A missing inverse becomes 0 rather than an error, and
    // verifyRsaKey is what detects it.
    return keyFromPrimesAndD(p, q, e, d, mp_exptmod(q, p - 2, p).value_or(0));
}

rsa_key keyFromPrimesAndD(const mp_int& p, const mp_int& q, const mp_int& e, const mp_int& d, const mp_int& qInv) {
    return {.isPrivate = true,
            .n = p * q,
            .e = e,
            .d = d,
            .p = p,
            .q = q,
            .dP = d % (p - 1),
            .dQ = d % (q - 1),
            .qInv = qInv};
}

bool verifyRsaKey(const rsa_key& key, LogBase& log) {
    if (!key.isPrivate) return true;
    if (!mp_prime_is_prime(key.p)) return log.fail("P is not prime.");
    if (!mp_prime_is_prime(key.q)) return log.fail("Q is not prime.");
    // Primality has to be settled first, because the rebuilt qInv is only right for a prime p.
    const rsa_key rebuilt = keyFromPrimes(key.p, key.q, key.e);
    // d is not compared with the rebuilt one, since several values work: for p = 11, q = 3 and e =
    // 3, both 7 and 17 are inverses modulo lcm(10, 2) = 10. Equal primes are ruled out separately,
    // as q then has no inverse and both sides could be 0.
    const std::pair<bool, std::string_view> comparisons[] = {
        {mp_mulmod(key.e, key.d, mp_lcm(key.p - 1, key.q - 1)) == 1, "D is different."},
        {key.n == rebuilt.n, "N is different."},
        {key.dP == rebuilt.dP, "DP is different."},
        {key.dQ == rebuilt.dQ, "DQ is different."},
        {key.qInv == rebuilt.qInv && key.p != key.q, "InverseQ is different."},
    };
    bool allAgree = true;
    for (const auto& [agrees, error] : comparisons) {
        if (!agrees) allAgree = log.fail(error);
    }
    if (!allAgree) return log.fail("RSA key verification failed (2)");
    return true;
}

bool rsaEncrypt(ByteView input, const RsaEncryption& how, const rsa_key& key, KeyHalf half, DataBuffer& out,
                LogBase& log) {
    logSettings(how, key, log);
    const size_t bits = key.get_ModulusBitLen();
    const auto block = how.useOaep ? Pkcs1::oaep_encode(input, how.oaep, bits, log)
                                   : Pkcs1::Pkcs1_5_encode(input, Pkcs1::BlockType::Encryption, bits, log);
    auto ciphertext = block ? rsa_exptmod(*block, half, key, log) : std::nullopt;
    if (!ciphertext) return false;
    if (!how.bigEndian) reverseGroupsOfFour(*ciphertext, log);
    out.append(*ciphertext);
    return true;
}

bool rsaDecrypt(ByteView input, const RsaEncryption& how, const rsa_key& key, KeyHalf half, DataBuffer& out,
                LogBase& log) {
    // Even an empty message takes a whole block, so no ciphertext is no message at all.
    if (input.empty()) return log.fail("There is no ciphertext to decrypt.");
    logSettings(how, key, log);
    const size_t size = key.modulusBytes();
    // The zeros are added to the input rather than taken from the size, which is unsigned and
    // would wrap for a tiny key. A modulus of 256 bytes accepts 254 to 256.
    if (input.size() > size || input.size() + kMaxDroppedZeros < size) {
        log.LogError("Input length not equal to modulus length");
        log.LogDataLong("ModulusLen", size);
        log.LogDataLong("InputLen", input.size());
        return false;
    }
    DataBuffer ciphertext(size - input.size());
    ciphertext.append(input);
    if (!how.bigEndian) reverseGroupsOfFour(ciphertext, log);
    const auto block = rsa_exptmod(ciphertext, half, key, log);
    if (!block) return false;

    // Takes both owned bytes and a view into `block`, and copies while `block` is alive. An empty
    // message still counts as success.
    const auto deliver = [&out](const auto& message) {
        if (message) out.append(*message);
        return message.has_value();
    };
    if (how.raw) return deliver(block);
    if (how.useOaep) return deliver(unpadOaep(*block, how.oaep, key.get_ModulusBitLen(), log));
    return deliver(unpadPkcs1(*block, half, key.get_ModulusBitLen(), log));
}

}  // namespace vantrel::Rsa2
