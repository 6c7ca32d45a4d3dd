/*
 * Chooses, reads and writes the algorithm identifiers of CMS and runs the content ciphers they
 * name. For encryption, choose settles the key length and makes the IV, and bulkEncryptData and
 * write must then use that same object, since the recipient needs the IV. For decryption, read
 * keeps even an unknown algorithm, and symmetricDecrypt refuses it. Both directions find the
 * cipher by OID in one constant table. The remaining functions handle RSA padding parameters,
 * where a missing or unknown hash becomes SHA-1.
 */
#include "pki/pkcs/cms_algorithms.h"

#include <algorithm>

#include "asn1/der_writer.h"
#include "core/vantrel_rand.h"
#include "crypto/cipher/crypt.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/cms_report.h"

namespace vantrel {
namespace {

// Ties an OID to the cipher that runs it, the IV size it needs and the names under which logs and
// reports show it.
struct ContentCipher {
    std::string_view oid;
    CipherId id;
    int keyBits;  // as reported; 0 where the message decides
    size_t ivSize;
    std::string_view logName;
    std::string_view reportName;
};

// The key length by which the cipher framework is asked for single DES.
constexpr int kSingleDesBits = 40;
// This counts the parity bits, so that contentKeyBytes gives 192 / 8 = 24 bytes. The table reports
// the same cipher as 168 bits, which leaves the parity bits out.
constexpr int kTripleDesBits = 192;

// The choose method picks the CBC rows for AES, so the GCM row is reached when a message names
// that cipher. A new row also needs its own branch in read and write if its parameters are more
// than a bare IV.
constexpr ContentCipher kContentCiphers[] = {
    {cms::kAes128Cbc, CipherId::Aes, 128, 16, "AES128_CBC", "aes"},
    {cms::kAes192Cbc, CipherId::Aes, 192, 16, "AES192_CBC", "aes"},
    {cms::kAes256Cbc, CipherId::Aes, 256, 16, "AES256_CBC", "aes"},
    {cms::kAes256Gcm, CipherId::Aes, 256, 12, "AES256_GCM", "aes-gcm"},
    {cms::kTripleDesCbc, CipherId::Des, 168, 8, "DES3_CBC", "3des"},
    {cms::kDesCbc, CipherId::Des, kSingleDesBits, 8, "DES", "des"},
    {cms::kRc2Cbc, CipherId::Rc2, 0, 8, "RC2_CBC", "rc2"},
    {cms::kRc4, CipherId::Arc4, 0, 0, "ARC4", "arc4"},
};

// Gives null for an OID that is not in the table. The pointer leads into the constant table and
// stays valid.
const ContentCipher* findCipher(std::string_view oid) {
    const auto* cipher = std::ranges::find(kContentCiphers, oid, &ContentCipher::oid);
    return cipher == std::end(kContentCiphers) ? nullptr : cipher;
}

// RFC 2268 section 6: how the effective key length is written. From 256 bits on it stands for itself.
struct Rc2Version {
    int keyBits;
    int version;
};
constexpr Rc2Version kRc2Versions[] = {{40, 160}, {56, 52}, {64, 120}, {128, 58}};
constexpr int kFirstLiteralRc2Version = 256;
constexpr int kMaxRc2Bits = 1024;
constexpr int kMaxRc4Bits = 2048;

// A length under 256 that has no row takes the last row, 128 bits. For example, 100 gives version
// 58, while 256 gives 256. The 128-bit row must therefore stay last in the table.
int rc2Version(int keyBits) {
    if (keyBits >= kFirstLiteralRc2Version) return keyBits;
    const auto* row = std::ranges::find(kRc2Versions, keyBits, &Rc2Version::keyBits);
    return (row == std::end(kRc2Versions) ? row - 1 : row)->version;
}

// The inverse of rc2Version for the lengths that can be written: 58 gives 128, and 512 gives 512.
// A version that is neither in the table nor between 256 and 1024 gives 0, the same value as for a
// message that does not say.
int rc2KeyBits(int64_t version) {
    if (version >= kFirstLiteralRc2Version && version <= kMaxRc2Bits) return static_cast<int>(version);
    const auto* row = std::ranges::find(kRc2Versions, version, &Rc2Version::version);
    return row == std::end(kRc2Versions) ? 0 : row->keyBits;
}

// The OID must be in the table, because the result of findCipher is used without a test. The IV of
// ARC4 has size 0 and so comes out empty.
ContentEncryptionAlg withFreshIv(std::string_view oid, int keyBits) {
    return {std::string(oid), VantrelRand::randomBytes(findCipher(oid)->ivSize), keyBits};
}

// The key length comes from the key itself, while the effective RC2 length comes from the
// algorithm. The two may differ, as when a 16-byte key is used with 40 effective bits.
_vnSymSettings settingsFor(const ContentEncryptionAlg& algorithm, ByteView key) {
    _vnSymSettings settings;
    settings.key.assign(key);
    settings.keyLengthBits = static_cast<int>(key.size() * 8);
    settings.rc2EffectiveKeyBits = algorithm.keyLengthInBits;
    // ARC4 has no IV, so none is set for it.
    if (!algorithm.iv.empty()) settings.setIv(algorithm.iv);
    return settings;
}

// An EnvelopedData has no field for a tag. Some writers put it after the ciphertext and others drop it, so content
// that does not end in its tag is as unauthenticated as that of any other cipher here.
bool decryptGcm(_vnSymSettings& settings, ByteView encrypted, int64_t tagSize, DataBuffer& out, LogBase& log) {
    const auto aes = _vnCrypt::createNewCrypt(CipherId::Aes);
    settings.cipherMode = CipherMode::Gcm;
    // The tag size comes from the message, so it must be positive and fit into the content before
    // the split. With 100 bytes and a tag of 12, the first 88 are ciphertext and the last 12 the
    // tag.
    if (tagSize > 0 && tagSize <= std::ssize(encrypted)) {
        const size_t textSize = encrypted.size() - static_cast<size_t>(tagSize);
        settings.authTag.assign(encrypted.subspan(textSize));
        // A mismatch here is not yet the final result, so its errors are kept out of the log.
        LogNull quiet;
        // The first attempt decrypts into its own buffer, so that a failed one leaves nothing
        // behind in the caller's output.
        if (DataBuffer content; aes->decryptAll(settings, encrypted.first(textSize), content, quiet)) {
            out.append(content);
            return true;
        }
    }
    log.LogInfo("The content does not end in its GCM tag, and is not authenticated.");
    settings.noTagKnown = true;
    return aes->decryptAll(settings, encrypted, out, log);
}

// Logs the cipher and adds it to the report.
const ContentCipher* getByAlgorithmIdentifier(const ContentEncryptionAlg& algorithm, ByteView key, LogBase& log) {
    LogContextExitor context(log, "getByAlgorithmIdentifier");
    log.LogData("algId_oid", algorithm.oid);
    const ContentCipher* cipher = findCipher(algorithm.oid);
    if (!cipher) {
        log.LogError("Unrecognized OID for symmetric encryption algorithm.");
        log.LogData("oid", algorithm.oid);
        return nullptr;
    }
    log.LogInfo(cipher->logName);
    int64_t keyBits = cipher->keyBits;
    if (keyBits == 0) {
        // For ARC4 the length is that of the key, so 16 bytes are reported as 128 bits. For RC2 it
        // is what the message said, which may be 0.
        keyBits = cipher->id == CipherId::Arc4 ? static_cast<int64_t>(key.size() * 8) : algorithm.keyLengthInBits;
        log.LogDataLong("keyLength", keyBits);
    }
    const CmsReport report = CmsReport(log, "pkcs7").member("decrypt").nextItem().member("alg");
    report.setText("name", cipher->reportName);
    report.setNumber("keySize", keyBits);
    return cipher;
}

HashId hashOrSha1(std::string_view oid) {
    const HashId hash = _vnHash::oidToHashId(oid);
    return hash == HashId::None ? HashId::Sha1 : hash;
}

// Writes the two fields that OAEP and PSS have in common, under tags 0 and 1. The hash of the mask
// generation is a parameter of MGF1, and so is nested one level deeper than the digest. Both
// fields are written even when they hold the SHA-1 default.
void writeHashAndMaskGen(DerWriter& out, HashId hash, HashId maskGenHash, bool includeNull) {
    out.context(0, [&] { writeDigestAlgorithm(out, hash, includeNull); });
    out.context(1, [&] {
        out.sequence([&] {
            out.oid(cms::kMgf1);
            writeDigestAlgorithm(out, maskGenHash, includeNull);
        });
    });
}

}  // namespace

size_t ContentEncryptionAlg::contentKeyBytes() const {
    constexpr size_t kDesKeyBytes = 8;
    // Single DES reports 40 bits, which would give 5 bytes, so its size is fixed. The other sizes
    // rely on the length that choose has set. After read, the length of an AES algorithm is still
    // 0.
    return oid == cms::kDesCbc ? kDesKeyBytes : static_cast<size_t>(keyLengthInBits / 8);
}

std::optional<ContentEncryptionAlg> ContentEncryptionAlg::choose(CipherId cipher, int keyLength, LogBase& log) {
    if (cipher == CipherId::Aes) {
        // AES lengths are rounded up to the next key size, and all above 192 become 256. For
        // example, 129 gives 192 and 512 gives 256.
        if (keyLength <= 128) return withFreshIv(cms::kAes128Cbc, 128);
        return keyLength <= 192 ? withFreshIv(cms::kAes192Cbc, 192) : withFreshIv(cms::kAes256Cbc, 256);
    }
    if (cipher == CipherId::Des) {
        // Just the value 40 selects single DES. Every other length, 56 included, gives triple DES.
        return keyLength == kSingleDesBits ? withFreshIv(cms::kDesCbc, kSingleDesBits)
                                           : withFreshIv(cms::kTripleDesCbc, kTripleDesBits);
    }
    if (cipher != CipherId::Rc2 && cipher != CipherId::Arc4) {
        log.LogError("Unsupported encryption algorithm for PKCS7.");
        log.LogDataLong("encryptionAlgId", static_cast<int>(cipher));
        return std::nullopt;
    }
    // Below 8 bits contentKeyBytes would divide down to a key of no bytes. RC2 and ARC4 have
    // different upper limits, hence the choice.
    if (keyLength < 8 || keyLength > (cipher == CipherId::Rc2 ? kMaxRc2Bits : kMaxRc4Bits)) {
        log.LogError("The cipher has no key of this length.");
        log.LogDataLong("keyLength", keyLength);
        return std::nullopt;
    }
    // The requested length is kept as it is, even one that RC2 parameters cannot express.
    // bulkEncryptData deals with that case.
    return withFreshIv(cipher == CipherId::Rc2 ? cms::kRc2Cbc : cms::kRc4, keyLength);
}

ContentEncryptionAlg ContentEncryptionAlg::read(const AsnAlgorithm& algorithm, LogBase& log) {
    ContentEncryptionAlg result{algorithm.oid};
    if (log.verbose()) log.LogData("oid", algorithm.oid);
    DerReader in(algorithm.parameters);
    if (algorithm.oid == cms::kRc2Cbc) {
        log.LogInfo("RC2_CBC");
        DerReader parameters = in.sequence();
        // The version is optional. Without it, or with one that rc2KeyBits does not know, the
        // length stays 0.
        if (parameters.nextIs(asn::kInteger)) result.keyLengthInBits = rc2KeyBits(parameters.smallInteger());
        result.iv.assign(parameters.octetString());
        log.LogDataHex("IV", result.iv);
        log.LogDataLong("KeyLength", result.keyLengthInBits);
    } else if (algorithm.oid == cms::kAes256Gcm) {
        log.LogInfo("AES GCM.");
        DerReader parameters = in.sequence();
        result.iv.assign(parameters.octetString());
        log.LogDataHex("nonce", result.iv);
        log.LogDataLong("nonce_len", result.iv.size());
        // An absent tag size leaves the default of 12 from the declaration in place.
        if (parameters.nextIs(asn::kInteger)) result.icvLen = parameters.smallInteger();
        log.LogDataLong("icvLen", result.icvLen);
    } else if (const ContentCipher* cipher = findCipher(algorithm.oid)) {
        log.LogData("encryptionAlgorithmOid", algorithm.oid);
        // ARC4 has an IV size of 0, so its parameters are left unread.
        if (cipher->ivSize > 0) {
            result.iv.assign(in.octetString());
            log.LogDataHex("IV", result.iv);
        }
    }
    return result;
}

// The form of the parameters depends on the cipher: NULL for ARC4, a SEQUENCE of version and IV
// for RC2, and the bare IV for the CBC ciphers of AES and DES. It has to match what read expects.
void ContentEncryptionAlg::write(DerWriter& out) const {
    out.sequence([&] {
        out.oid(oid);
        if (oid == cms::kRc4) {
            out.null();
        } else if (oid == cms::kRc2Cbc) {
            out.sequence([&] {
                out.integer(rc2Version(keyLengthInBits));
                out.octetString(iv);
            });
        } else {
            out.octetString(iv);
        }
    });
}

void ContentEncryptionAlg::logAlgorithm(LogBase& log) const {
    LogContextExitor context(log, "AlgorithmIdentifier");
    log.LogData("oid", oid);
    if (keyLengthInBits != 0) log.LogDataLong("keyLengthInBits", keyLengthInBits);
    if (!iv.empty()) log.LogDataHex("iv", iv);
}

bool ContentEncryptionAlg::bulkEncryptData(ByteView key, ByteView content, DataBuffer& out, LogBase& log) const {
    LogContextExitor context(log, "bulkEncryptData");
    const ContentCipher* cipher = findCipher(oid);
    if (!cipher) return log.fail("Invalid cryptAlg");
    // The settings first carry the length as requested, and for RC2 that may be one the message
    // cannot state. A request for 100 bits is written as version 58, so the content must be
    // encrypted with 128 effective bits or the recipient would decrypt it wrongly.
    _vnSymSettings settings = settingsFor(*this, key);
    // Not every length can be written, and the recipient knows only what was.
    settings.rc2EffectiveKeyBits = rc2KeyBits(rc2Version(keyLengthInBits));
    return _vnCrypt::createNewCrypt(cipher->id)->encryptAll(settings, content, out, log);
}

bool ContentEncryptionAlg::symmetricDecrypt(ByteView key, ByteView encrypted, DataBuffer& out, LogBase& log) const {
    LogContextExitor context(log, "symmetricDecrypt");
    // This also writes the cipher into the report, before any decryption, so the report names it
    // even when the key turns out wrong.
    const ContentCipher* cipher = getByAlgorithmIdentifier(*this, key, log);
    if (!cipher) return false;
    if (log.verbose()) {
        log.LogDataLong("symmetricKeySizeInBytes", key.size());
        log.LogDataLong("numBytesToDecrypt", encrypted.size());
    }
    _vnSymSettings settings = settingsFor(*this, key);
    // GCM takes its own path because its tag has to be split from the ciphertext first.
    const bool decrypted = oid == cms::kAes256Gcm
                               ? decryptGcm(settings, encrypted, icvLen, out, log)
                               : _vnCrypt::createNewCrypt(cipher->id)->decryptAll(settings, encrypted, out, log);
    if (!decrypted) return log.fail("Symmetric decryption failed.");
    if (log.verbose()) log.LogDataLong("symmetricDecryptOutputSize", out.size());
    return true;
}

// The fields are optional and are tried in the order of their tags. An absent hash leaves its OID
// empty, which hash and maskGenHash turn into SHA-1.
RsaPaddingParameters RsaPaddingParameters::read(const AsnAlgorithm& algorithm) {
    RsaPaddingParameters result;
    DerReader in = DerReader(algorithm.parameters).sequence();
    if (auto hash = in.optional(asn::context(0))) result.hashOid = hash->algorithm().oid;
    if (auto field = in.optional(asn::context(1))) {
        const AsnAlgorithm maskGen = field->algorithm();
        result.maskGenOid = maskGen.oid;
        // The parameters of the mask generation function are themselves an algorithm identifier,
        // the one of its hash.
        result.maskGenHashOid = DerReader(maskGen.parameters).algorithm().oid;
    }
    if (auto field = in.optional(asn::context(2))) {
        // Tag 2 means different things in the two schemes. In PSS it holds the salt length as an
        // integer, in OAEP an algorithm whose parameters are the label.
        if (algorithm.oid == cms::kRsaPss) {
            result.saltLength = field->smallInteger();
        } else {
            result.label = DerReader(field->algorithm().parameters).octetString();
        }
    }
    return result;
}

HashId RsaPaddingParameters::hash() const {
    return hashOrSha1(hashOid);
}

HashId RsaPaddingParameters::maskGenHash() const {
    return hashOrSha1(maskGenHashOid);
}

void writeDigestAlgorithm(DerWriter& out, HashId hash, bool includeNull) {
    std::string_view oid = _vnHash::hashIdToOidText(hash);
    if (oid.empty()) oid = _vnHash::hashIdToOidText(HashId::Sha1);
    // With includeNull false the parameters are left out altogether, which is a different encoding
    // from an explicit NULL.
    out.algorithm(oid, includeNull ? ByteView(DerWriter::kNullParameters) : ByteView());
}

void writeKeyEncryptionAlgorithm(DerWriter& out, const RsaEncryption& how) {
    // The older RSA padding has no settings, so its parameters are a plain NULL.
    if (!how.useOaep) return out.algorithm(cms::kRsaEncryption, DerWriter::kNullParameters);
    out.sequence([&] {
        out.oid(cms::kRsaOaep);
        out.sequence([&] { writeHashAndMaskGen(out, how.oaep.hash, how.oaep.mgfHash, true); });
    });
}

// One hash serves both the digest and the mask generation, and both are written without NULL. The
// salt length must be the one used for the signature, such as 32, because a verifier takes it from
// here.
void writePssAlgorithm(DerWriter& out, HashId hash, size_t saltLength) {
    out.sequence([&] {
        out.oid(cms::kRsaPss);
        out.sequence([&] {
            writeHashAndMaskGen(out, hash, hash, false);
            out.context(2, [&] { out.integer(static_cast<int64_t>(saltLength)); });
        });
    });
}

}  // namespace vantrel
