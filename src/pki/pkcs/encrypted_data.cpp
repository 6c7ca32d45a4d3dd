/*
 * Wraps password-encrypted bytes in a complete EncryptedData message, and opens such a message
 * again. Both directions put the scheme's OID through the same check before any encryption or
 * decryption, so they accept the same families. Building keeps no state, while loading leaves the
 * algorithm and the plaintext in the object for its accessors.
 */
#include "pki/pkcs/encrypted_data.h"

#include "asn1/der_writer.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/content_info.h"

namespace vantrel {
namespace {

// A scheme that is in the table can still be refused, as its family must also be Pkcs12 or Pbes2.
bool checkScheme(std::string_view oid, std::string_view verb, LogBase& log) {
    for (const PbeScheme& scheme : pbeSchemes()) {
        if (scheme.oid == oid && (scheme.family == PbeFamily::Pkcs12 || scheme.family == PbeFamily::Pbes2)) return true;
    }
    log.LogError("Cannot password " + std::string(verb) + " using this algorithm");
    log.LogData("oid", oid);
    return false;
}

}  // namespace

std::optional<DataBuffer> Pkcs7_EncryptedData::buildEncryptedData(const PbePassword& password,
                                                                  const PbeAlgorithm& algorithm, ByteView data,
                                                                  LogBase& log) {
    std::optional<DataBuffer> encrypted;
    if (checkScheme(algorithm.scheme->oid, "encrypt", log)) encrypted = algorithm.encrypt(data, password, log);
    if (!encrypted) return log.fail("Failed to PBE encrypt data for PCKS7 EncryptedData.");

    DerWriter description;
    description.oid(cms::kData);
    description.raw(algorithm.toDer());
    DerWriter version;
    version.integer(0);
    EnclosedContent message(*encrypted, EnclosedContent::Form::Implicit);
    // Built from the inside out: the description joins the ciphertext in the inner SEQUENCE, and
    // the version then goes ahead of that in the outer one. Swapping the two calls would swap the
    // levels.
    message.enclose(asn::kSequence, description.bytes());
    message.enclose(asn::kSequence, version.bytes());
    return message.finish(cms::kEncryptedData);
}

bool Pkcs7_EncryptedData::load(DerReader in, const PbePassword& password, LogBase& log) {
    LogContextExitor context(log, "pkcs7_passwordDecrypt");
    in.integer();  // version
    DerReader info = in.sequence();
    info.oid();
    const AsnAlgorithm identifier = info.algorithm();
    if (!in.ok()) return log.fail("Failed to navigate to AlgorithmIdentifier in PKCS7 EncryptedData.");
    CmsOctets encrypted;
    if (!encrypted.readImplicit(info)) return log.fail("Failed to get encrypted data from PKCS7 EncryptedData");
    log.LogDataLong("numEncryptedBytes", encrypted.bytes().size());

    if (!checkScheme(identifier.oid, "decrypt", log)) return false;
    std::optional<PbeAlgorithm> algorithm = PbeAlgorithm::parse(identifier, log);
    if (!algorithm) return false;
    // Stored before decrypting, so algorithm() tells the scheme even when the decryption fails.
    algorithm_ = std::move(*algorithm);
    std::optional<DataBuffer> plain = algorithm_.decrypt(encrypted.bytes(), password, log);
    if (identifier.oid == kPbes2Oid) log.LogDataBool("pkcs8_decrypt_success", plain.has_value());
    if (plain) content_ = std::move(*plain);
    // Moving from *plain leaves the optional engaged, so this still reports success.
    return plain.has_value();
}

}  // namespace vantrel
