/*
 * Wraps private key DER in a password-encrypted SEQUENCE of algorithm identifier and ciphertext,
 * and unwraps it again. Decryption goes in stages, and the report is given a stage's number before
 * its result is tested, so after a failure it shows where things stopped. The two writers differ
 * in the PbeAlgorithm they build; both leave the encryption and the DER to encapsulate.
 */
#include "crypto/keys/pkcs8_encryption.h"

#include <algorithm>

#include "crypto/keys/key_encoding.h"

namespace vantrel {
namespace {

constexpr std::string_view kDataOid = "1.2.840.113549.1.7.1";
constexpr int kIterations = 2048;

constexpr int kBadIdentifier = 3;

struct FailPoints {
    int parameters;
    int content;
    int decryption;
    int decoding;
    int done;
};

// PBES2 has its own row. An identifier that is not in the scheme table still gets one, so its
// failed parse reports 48; the comparison with end() must come before `scheme` is dereferenced.
// The other schemes differ in the decryption number alone: 80 for the JKS protector, 60 for the
// PKCS#12 family, 61 for the rest.
FailPoints failPointsOf(std::string_view schemeOid) {
    if (schemeOid == kPbes2Oid) return {9, 45, 46, 47, 64};
    const auto scheme = std::ranges::find(pbeSchemes(), schemeOid, &PbeScheme::oid);
    const bool isPkcs12 = scheme != pbeSchemes().end() && scheme->family == PbeFamily::Pkcs12;
    return {48, 58, schemeOid == kJksProtectorOid ? 80 : isPkcs12 ? 60 : 61, 62, 63};
}

}  // namespace

bool isPkcs8Encrypted(ByteView der) {
    const DerElements elements = sequenceElements(der);
    if (elements.size() != 2 && elements.size() != 3) return false;
    if (elements[0].tag != asn::kSequence) return oidOf(elements[0]) == kDataOid && elements[1].tag == asn::kSequence;
    return elements[1].tag != asn::kBitString;  // that is a public key
}

std::optional<DataBuffer> pkcs8_decrypt(ByteView der, const PbePassword& password, Pkcs8Report& report, LogBase& log) {
    LogContextExitor context(log, "pkcs8_decrypt");
    // A report that is used again must not keep names or a number from an earlier call. The
    // failures up to the identifier leave failPoint at 0.
    report = {};
    if (!DerReader(der).nextIs(asn::kSequence)) return log.fail("Invalid ASN.1 for PKCS8");
    if (sequenceElements(der).empty()) return log.fail("Invalid ASN.1 for PKCS8.");
    if (!isPkcs8Encrypted(der)) {
        if (log.verbose()) log.LogInfo("PKCS8 is not encrypted.");
        return std::nullopt;
    }
    DerReader in = DerReader(der).sequence();
    // Steps over the id-data identifier of an EncryptedContentInfo; an EncryptedPrivateKeyInfo
    // starts with the algorithm.
    in.optionalElement(asn::kOid);
    const AsnAlgorithm identifier = in.algorithm();
    report.failPoint = kBadIdentifier;
    if (!in.ok()) return std::nullopt;

    const FailPoints points = failPointsOf(identifier.oid);
    report.failPoint = points.parameters;
    const auto algorithm = PbeAlgorithm::parse(identifier, log);
    if (!algorithm) return std::nullopt;
    // This assignment also sets failPoint back to 0, so the number of the next stage has to be
    // stored after it.
    if (algorithm->prf) report = {algorithm->prf->name, algorithm->encryption->name};

    report.failPoint = points.content;
    DataBuffer joined;
    // The tag found is passed as the tag expected, so the ciphertext may stand under the context
    // tag of CMS as well as in an OCTET STRING. The result is a view, so `joined` must live until
    // decrypt is done.
    const ByteView encrypted = in.berOctetString(joined, in.peekTag().value_or(asn::kOctetString));
    if (!in.ok()) return std::nullopt;
    if (log.verbose()) log.LogDataLong("toBeDecryptedSize", encrypted.size());

    report.failPoint = points.decryption;
    auto plain = algorithm->decrypt(encrypted, password, log);
    if (!plain) return std::nullopt;
    if (log.verbose()) log.LogDataLong("decryptedAsnSize", plain->size());

    report.failPoint = points.decoding;
    // A wrong password can get through decrypt and yield garbage, which is caught here; failPoint
    // then stays at 47 for PBES2 and at 62 for the others.
    if (!looksDecrypted(*plain)) return log.fail("Password may be incorrect.");
    report.failPoint = points.done;
    return plain;
}

std::optional<DataBuffer> encapsulate(ByteView plainDer, const PbeAlgorithm& algorithm, const PbePassword& password,
                                      LogBase& log) {
    const auto encrypted = algorithm.encrypt(plainDer, password, log);
    if (!encrypted) return std::nullopt;
    DerWriter out;
    out.sequence([&] {
        // The identifier comes from the same object that did the encrypting, so the parameters
        // written are the ones a reader needs to derive the key again.
        out.raw(algorithm.toDer());
        out.octetString(*encrypted);
    });
    return out.take();
}

std::optional<DataBuffer> getPkcs8Encrypted(ByteView plainDer, std::string_view password, KeyCipher cipher,
                                            LogBase& log) {
    LogContextExitor context(log, "getPkcs8Encrypted");
    const auto algorithm = PbeAlgorithm::freshPbes2(pbes2EncryptionOf(cipher), kIterations);
    if (log.verbose()) {
        log.LogDataLong("algorithmId", static_cast<int>(algorithm.encryption->cipher));
        log.LogDataLong("numBits", 8 * algorithm.keyBytes);
        log.LogDataLong("iterationCount", algorithm.iterations);
        log.LogDataLong("ivLen", algorithm.iv.size());
        log.LogDataLong("saltLen", algorithm.salt.size());
        log.LogDataLong("dbDerInSize", plainDer.size());
    }
    return encapsulate(plainDer, algorithm, {password}, log);
}

std::optional<DataBuffer> encapsulateJks(ByteView plainDer, std::string_view password, LogBase& log) {
    // The result of find is dereferenced at once, so the protector has to stay listed in
    // pbeSchemes().
    const PbeScheme& protector = *std::ranges::find(pbeSchemes(), kJksProtectorOid, &PbeScheme::oid);
    auto der = encapsulate(plainDer, PbeAlgorithm::fresh(protector, 0, 0), {password}, log);
    if (!der) log.LogError("JKS encrypt failed.");
    return der;
}

}  // namespace vantrel
