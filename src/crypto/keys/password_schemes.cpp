#include "crypto/keys/password_schemes.h"

#include <algorithm>
#include <climits>

#include "core/cp1252.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/pkcs5.h"
#include "crypto/cipher/rc5.h"
#include "crypto/keys/key_encoding.h"

namespace vantrel {
namespace {

using enum PbeFamily;

constexpr std::string_view kPbkdf2Oid = "1.2.840.113549.1.5.12";
constexpr std::string_view kRc5Oid = "1.2.840.113549.3.9";
constexpr std::string_view kMalformed = "Invalid parameters for password-based encryption.";
constexpr size_t kLeastPbes2SaltBytes = 8;

constexpr PbeScheme kSchemes[] = {
    {kPbes2Oid, Pbes2},
    {"1.2.840.113549.1.5.1", Pbes1, HashId::Md2, CipherId::Des, 56},
    {"1.2.840.113549.1.5.3", Pbes1, HashId::Md5, CipherId::Des, 56},
    {"1.2.840.113549.1.5.4", Pbes1, HashId::Md2, CipherId::Rc2, 64},
    {"1.2.840.113549.1.5.6", Pbes1, HashId::Md5, CipherId::Rc2, 64},
    {"1.2.840.113549.1.5.10", Pbes1, HashId::Sha1, CipherId::Des, 56},
    {"1.2.840.113549.1.5.11", Pbes1, HashId::Sha1, CipherId::Rc2, 64},
    {"1.2.840.113549.1.12.1.1", Pkcs12, HashId::Sha1, CipherId::Arc4, 128, "SHA1 and 128-bit RC4"},
    {"1.2.840.113549.1.12.1.2", Pkcs12, HashId::Sha1, CipherId::Arc4, 40, "SHA1 and 40-bit RC4"},
    {"1.2.840.113549.1.12.1.3", Pkcs12, HashId::Sha1, CipherId::Des, 192, "SHA1 and 3 key triple DES"},
    {"1.2.840.113549.1.12.1.4", Pkcs12, HashId::Sha1, CipherId::Des, 128, "SHA1 and 2 key triple DES"},
    {"1.2.840.113549.1.12.1.5", Pkcs12, HashId::Sha1, CipherId::Rc2, 128, "SHA1 and 128-bit RC2"},
    {"1.2.840.113549.1.12.1.6", Pkcs12, HashId::Sha1, CipherId::Rc2, 40, "SHA1 and 40-bit RC2"},
    {kJksProtectorOid, JksProtector},
    {"1.3.6.1.4.1.42.2.19.1", JavaTripleDes, HashId::Md5, CipherId::Des, 192},
};

// The first is the default.
constexpr Pbes2Prf kPrfs[] = {
    {"1.2.840.113549.2.7", "hmacWithSha1", HashId::Sha1},
    {"1.2.840.113549.2.8", "hmacWithSha224", HashId::Sha224},
    {"1.2.840.113549.2.9", "hmacWithSha256", HashId::Sha256},
    {"1.2.840.113549.2.10", "hmacWithSha384", HashId::Sha384},
    {"1.2.840.113549.2.11", "hmacWithSha512", HashId::Sha512},
    {"1.2.840.113549.2.2", "hmacWithMd2", HashId::Md2},
    {"1.2.840.113549.2.4", "hmacWithMd4", HashId::Md4},
    {"1.2.840.113549.2.5", "hmacWithMd5", HashId::Md5},
};

// The first four are in the order of KeyCipher.
constexpr Pbes2Encryption kEncryptions[] = {
    {"1.2.840.113549.3.7", "3des-cbc", CipherId::TripleDes, 24, 8},
    {"2.16.840.1.101.3.4.1.2", "aes128-cbc", CipherId::Aes, 16, 16},
    {"2.16.840.1.101.3.4.1.22", "aes192-cbc", CipherId::Aes, 24, 16},
    {"2.16.840.1.101.3.4.1.42", "aes256-cbc", CipherId::Aes, 32, 16},
    {"1.3.14.3.2.7", "des-cbc", CipherId::Des, 8, 8},
    {"1.2.840.113549.3.2", "rc2-cbc", CipherId::Rc2, 16, 8},
    {kRc5Oid, "rc5-cbc", CipherId::Rc5, 16, 8},
};

// RC5-CBC-Parameters: the one version, the rounds allowed, and the one block size offered.
constexpr int kRc5Version = 16;
constexpr int kLeastRc5Rounds = 8;
constexpr int kMostRc5Rounds = 127;
constexpr int kRc5BlockBits = 64;

struct Rc2Version {
    int version;
    int effectiveBits;
};

// RFC 2268 section 6. Any other number stands for itself.
constexpr Rc2Version kRc2Versions[] = {{58, 128}, {52, 56}, {120, 64}, {160, 40}};

int mapRc2(int value, int Rc2Version::*from, int Rc2Version::*to) {
    const auto* row = std::ranges::find(kRc2Versions, value, from);
    return row == std::end(kRc2Versions) ? value : row->*to;
}

template <class Row, size_t count>
const Row* findByOid(const Row (&rows)[count], std::string_view oid, std::string_view error, LogBase& log) {
    const Row* const row = std::ranges::find(rows, oid, &Row::oid);
    if (row != std::end(rows)) return row;
    log.LogError(error);
    log.LogData("oid", oid);
    return nullptr;
}

int readCount(DerReader& in, int64_t limit = INT_MAX) {
    const int64_t count = in.smallInteger();
    if (count < 0 || count > limit) in.fail();
    return in.ok() ? static_cast<int>(count) : 0;
}

bool readKeyDerivation(const AsnAlgorithm& derivation, PbeAlgorithm& algorithm, LogBase& log) {
    if (derivation.oid != kPbkdf2Oid) {
        log.LogError("Expected PBKDF2 OID (1.2.840.113549.1.5.12)");
        log.LogData("oid", derivation.oid);
        return false;
    }
    DerReader in = DerReader(derivation.parameters).sequence();
    algorithm.salt.assign(in.octetString());
    algorithm.iterations = readCount(in, kMaxPbeIterations);
    if (in.nextIs(asn::kInteger)) algorithm.keyBytes = readCount(in, INT_MAX / 8);
    const std::string prfOid = in.hasMore() ? in.algorithm().oid : std::string(kPrfs[0].oid);
    if (!in.ok()) return log.fail(kMalformed);
    if (log.verbose()) {
        log.LogData("hashOid", prfOid);
        log.LogDataLong("saltSize", algorithm.salt.size());
        log.LogDataHex("salt", algorithm.salt);
        log.LogDataLong("iterationCount", algorithm.iterations);
    }
    algorithm.salt.resize(std::max(algorithm.salt.size(), kLeastPbes2SaltBytes));
    algorithm.prf = findByOid(kPrfs, prfOid, "Unsupported HMAC-hash OID", log);
    return algorithm.prf != nullptr;
}

// RC5 takes its key length from the derivation, where it must then be given.
bool readRc5(const AsnAlgorithm& encryption, PbeAlgorithm& algorithm, LogBase& log) {
    if (algorithm.keyBytes < 1 || algorithm.keyBytes > static_cast<int>(Rc5::kMaxKeySize))
        return log.fail("RC5 needs a key length of 1 to 255 bytes in the PBKDF2 parameters.");
    DerReader in = DerReader(encryption.parameters).sequence();
    const int version = readCount(in);
    algorithm.rc5Rounds = readCount(in);
    const int blockBits = readCount(in);
    if (in.hasMore()) algorithm.iv.assign(in.octetString());
    if (!in.ok()) return log.fail(kMalformed);
    if (log.verbose()) {
        log.LogDataLong("rc5Rounds", algorithm.rc5Rounds);
        log.LogDataLong("rc5BlockSizeInBits", blockBits);
    }
    if (version != kRc5Version) {
        log.LogDataLong("rc5Version", version);
        return log.fail("Unsupported RC5 version.");
    }
    if (algorithm.rc5Rounds < kLeastRc5Rounds || algorithm.rc5Rounds > kMostRc5Rounds) {
        log.LogDataLong("rc5Rounds", algorithm.rc5Rounds);
        return log.fail("RC5 rounds must be 8 to 127.");
    }
    if (blockBits != kRc5BlockBits) {
        log.LogDataLong("rc5BlockSizeInBits", blockBits);
        return log.fail("Only 64-bit blocks are supported for RC5.");
    }
    if (!algorithm.iv.empty() && algorithm.iv.size() != algorithm.encryption->ivBytes)
        return log.fail("The RC5 IV must be one block long.");
    return true;
}

bool readEncryption(const AsnAlgorithm& encryption, PbeAlgorithm& algorithm, LogBase& log) {
    if (log.verbose()) log.LogData("encOid", encryption.oid);
    algorithm.encryption = findByOid(kEncryptions, encryption.oid, "Unrecognized Encryption OID", log);
    if (!algorithm.encryption) return false;
    if (log.verbose()) log.LogData("cryptAlg", algorithm.encryption->name);

    const CipherId cipher = algorithm.encryption->cipher;
    if (cipher == CipherId::Rc5) return readRc5(encryption, algorithm, log);
    if (algorithm.keyBytes == 0 || cipher == CipherId::Aes) algorithm.keyBytes = algorithm.encryption->keyBytes;
    DerReader in(encryption.parameters);
    if (cipher == CipherId::Rc2) {
        in = in.sequence();
        algorithm.rc2EffectiveBits = mapRc2(readCount(in), &Rc2Version::version, &Rc2Version::effectiveBits);
    }
    algorithm.iv.assign(in.octetString());
    return in.ok() || log.fail(kMalformed);
}

void writeSaltAndCount(const PbeAlgorithm& algorithm, DerWriter& out) {
    out.octetString(algorithm.salt);
    out.integer(algorithm.iterations);
}

void writePbes2Parameters(const PbeAlgorithm& algorithm, DerWriter& out) {
    const bool isRc2 = algorithm.encryption->cipher == CipherId::Rc2;
    const bool isRc5 = algorithm.encryption->cipher == CipherId::Rc5;
    out.sequence([&] {
        out.oid(kPbkdf2Oid);
        out.sequence([&] {
            writeSaltAndCount(algorithm, out);
            if (isRc2 || isRc5) out.integer(algorithm.keyBytes);
            if (algorithm.prf != kPrfs) out.algorithm(algorithm.prf->oid, DerWriter::kNullParameters);
        });
    });
    out.sequence([&] {
        out.oid(algorithm.encryption->oid);
        if (isRc5) {
            return out.sequence([&] {
                out.integer(kRc5Version);
                out.integer(algorithm.rc5Rounds);
                out.integer(kRc5BlockBits);
                if (!algorithm.iv.empty()) out.octetString(algorithm.iv);
            });
        }
        if (!isRc2) return out.octetString(algorithm.iv);
        out.sequence([&] {
            out.integer(mapRc2(algorithm.rc2EffectiveBits, &Rc2Version::effectiveBits, &Rc2Version::version));
            out.octetString(algorithm.iv);
        });
    });
}

}  // namespace

std::vector<DataBuffer> passwordForms(std::string_view password) {
    std::vector<DataBuffer> forms{secretBuffer(asBytes(password))};
    if (!is7bit(password)) forms.push_back(takeSecret(utf8ToAnsi(password)));
    return forms;
}

bool looksDecrypted(ByteView plain) {
    DerReader in = DerReader(plain).sequence();
    while (in.hasMore()) in.skip();
    return in.ok();
}

std::span<const PbeScheme> pbeSchemes() {
    return kSchemes;
}

std::span<const Pbes2Prf> pbes2Prfs() {
    return kPrfs;
}

std::span<const Pbes2Encryption> pbes2Encryptions() {
    return kEncryptions;
}

KeyCipher normalizeEncryptAlg(std::string_view name) {
    const std::string lowerName = lowerAscii(trimmed(name));
    if (lowerName == "aes128") return KeyCipher::Aes128;
    if (lowerName == "aes192") return KeyCipher::Aes192;
    return lowerName == "aes256" ? KeyCipher::Aes256 : KeyCipher::TripleDes;
}

const Pbes2Encryption& pbes2EncryptionOf(KeyCipher cipher) {
    return kEncryptions[static_cast<size_t>(cipher)];
}

std::optional<PbeAlgorithm> PbeAlgorithm::parse(const AsnAlgorithm& identifier, LogBase& log) {
    if (log.verbose()) log.LogInfo(identifier.oid == kPbes2Oid ? "pbes2..." : "pbes1...");
    PbeAlgorithm algorithm;
    algorithm.scheme = findByOid(kSchemes, identifier.oid, "Unrecognized OID", log);
    if (!algorithm.scheme) return std::nullopt;
    if (log.verbose()) log.LogData("oid", identifier.oid);
    if (algorithm.scheme->family == JksProtector) return algorithm;

    DerReader in = DerReader(identifier.parameters).sequence();
    if (algorithm.scheme->family != Pbes2) {
        algorithm.salt.assign(in.octetString());
        algorithm.iterations = readCount(in, kMaxPbeIterations);
        if (!in.ok()) return log.fail(kMalformed);
        return algorithm;
    }
    const AsnAlgorithm derivation = in.algorithm();
    const AsnAlgorithm encryption = in.algorithm();
    if (!in.ok()) return log.fail(kMalformed);
    if (!readKeyDerivation(derivation, algorithm, log) || !readEncryption(encryption, algorithm, log))
        return std::nullopt;
    return algorithm;
}

PbeAlgorithm PbeAlgorithm::fresh(const PbeScheme& scheme, int iterations, size_t saltBytes) {
    if (scheme.family == Pbes2) return freshPbes2(kEncryptions[0], iterations, saltBytes);
    PbeAlgorithm algorithm;
    algorithm.scheme = &scheme;
    algorithm.salt = VantrelRand::randomBytes(saltBytes);
    algorithm.iterations = iterations;
    return algorithm;
}

PbeAlgorithm PbeAlgorithm::freshPbes2(const Pbes2Encryption& encryption, int iterations, size_t saltBytes,
                                      const Pbes2Prf& prf) {
    return {.scheme = &kSchemes[0],
            .salt = VantrelRand::randomBytes(saltBytes),
            .iterations = iterations,
            .prf = &prf,
            .encryption = &encryption,
            .keyBytes = encryption.keyBytes,
            .rc2EffectiveBits = 8 * encryption.keyBytes,
            .rc5Rounds = 12,
            .iv = VantrelRand::randomBytes(encryption.ivBytes)};
}

DataBuffer PbeAlgorithm::toDer() const {
    DerWriter out;
    out.sequence([&] {
        out.oid(scheme->oid);
        if (scheme->family == JksProtector) return out.null();
        out.sequence(
            [&] { scheme->family == Pbes2 ? writePbes2Parameters(*this, out) : writeSaltAndCount(*this, out); });
    });
    return out.take();
}

}  // namespace vantrel
