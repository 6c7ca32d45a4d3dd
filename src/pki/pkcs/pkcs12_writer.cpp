/*
 * Writes a PKCS#12 file from the certificates and private keys of a Pkcs12 object. pkcs12ToDb
 * turns the algorithm names into a Protection, which is handed down so that the keys and the
 * encrypted contents share one password and scheme. The SafeContents are wrapped into an
 * AuthenticatedSafe, and the MAC comes last because it covers those finished bytes. A failure
 * further down travels up as an empty optional, so no partial file is returned.
 */
#include <algorithm>

#include "core/ascii.h"
#include "core/string_search.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pkcs8_encryption.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/content_info.h"
#include "pki/pkcs/encrypted_data.h"
#include "pki/pkcs/pkcs12.h"
#include "pki/pkcs/pkcs12_mac.h"
#include "pki/pkcs/pkcs12_oids.h"

namespace vantrel {
namespace {

constexpr int kVersion = 3;
constexpr int kIterations = 2000;

// Gives a pointer into the table itself, so the table must outlive the result, which Protection
// may keep.
template <class Row>
const Row* findRow(std::span<const Row> table, std::string_view Row::*column, std::string_view value) {
    const auto row = std::ranges::find(table, value, column);
    return row == table.end() ? nullptr : &*row;
}

// The two lookups by name give null only for an object identifier that is not known.
const Pbes2Encryption* encryptionNamed(std::string_view name) {
    // AES-256 is the answer for "aes" without a size and for an unknown word without a dot.
    // "AES-128-CBC" enters the first branch and is narrowed to Aes128. The dot is tested last, so
    // only a name with neither "aes" nor "des" in it is searched as an object identifier.
    KeyCipher cipher = KeyCipher::Aes256;
    if (containsSubstringNoCase(name, "aes")) {
        if (containsSubstring(name, "192")) cipher = KeyCipher::Aes192;
        if (containsSubstring(name, "128")) cipher = KeyCipher::Aes128;
    } else if (containsSubstringNoCase(name, "des")) {
        cipher = KeyCipher::TripleDes;
    } else if (containsChar(name, '.')) {
        return findRow(pbes2Encryptions(), &Pbes2Encryption::oid, name);
    }
    return &pbes2EncryptionOf(cipher);
}

const Pbes2Prf* prfNamed(std::string_view name) {
    std::string plainName(name);
    // The separators go so that "HMAC-SHA-256" becomes "HMACSHA256", which matches "Sha256"
    // without regard to case and leads to the row "hmacWithSha256".
    std::erase_if(plainName, [](char c) { return c == '-' || c == '_'; });
    for (const std::string hash : {"Sha256", "Sha384", "Sha512", "Sha1"}) {
        if (containsSubstringNoCase(plainName, hash)) return findRow(pbes2Prfs(), &Pbes2Prf::name, "hmacWith" + hash);
    }
    if (containsChar(name, '.')) return findRow(pbes2Prfs(), &Pbes2Prf::oid, name);
    return findRow(pbes2Prfs(), &Pbes2Prf::name, "hmacWithSha256");
}

// The scheme and the password under which one file is written.
struct Protection {
    PbePassword password;
    const Pbes2Encryption* encryption = nullptr;  // none for the triple DES of PKCS#12
    const Pbes2Prf* prf = nullptr;

    // Each use has a salt of its own, so that no two share key and IV.
    PbeAlgorithm freshAlgorithm() const {
        // pkcs12ToDb sets encryption and prf together and rejects a null in either, so prf can be
        // dereferenced once encryption is set.
        if (encryption) return PbeAlgorithm::freshPbes2(*encryption, kIterations, kSaltBytes, *prf);
        return PbeAlgorithm::fresh(*findRow(pbeSchemes(), &PbeScheme::oid, pkcs12::kTripleDesScheme), kIterations);
    }

    static constexpr size_t kSaltBytes = 8;
};

// Nests the DER of the certificate as an OCTET STRING in a CertBag, and that in the bag's [0]. The
// attribute SET is optional in a SafeBag and is left out when the certificate has none.
void makeCertSafeBag(const Certificate& certificate, DerWriter& out) {
    const SafeBagAttributes attributes = certificate.bagAttributes();
    out.sequence([&] {
        out.oid(pkcs12::kCertBag);
        out.context(0, [&] {
            out.sequence([&] {
                out.oid(pkcs12::kX509Certificate);
                out.context(0, [&] { out.octetString(certificate.der()); });
            });
        });
        if (attributes.hasAny()) out.set([&] { attributes.addSafeBagAttrsToAsn(out); });
    });
}

// Both steps that can fail come before the first write to out, so a failure adds no half-written
// bag. Each key is encrypted on its own here, whatever happens later to the SafeContents around
// it.
bool makePrivateKeySafeBag(const _vnPublicKey& key, const Protection& protection, DerWriter& out, LogBase& log) {
    const auto plain = key.toPrivKeyDer(KeyForm::Pkcs8, log);
    if (!plain) return log.fail("Failed to create PKCS8 formatted private key.");
    const auto shrouded = encapsulate(*plain, protection.freshAlgorithm(), protection.password, log);
    if (!shrouded) return log.fail("Failed to encrypt PKCS8 private key.");
    out.sequence([&] {
        out.oid(pkcs12::kShroudedKeyBag);
        out.context(0, [&] { out.raw(*shrouded); });
        out.set([&] { key.bagAttributes.addSafeBagAttrsToAsn(out); });
    });
    return true;
}

DataBuffer writeCertSafeContents(CertList certificates, bool lastFirst) {
    if (lastFirst) std::ranges::reverse(certificates);
    DerWriter out;
    out.sequence([&] {
        for (const Ref<Certificate>& certificate : certificates) makeCertSafeBag(*certificate, out);
    });
    return out.take();
}

// Empty without keys.
std::optional<DataBuffer> writePrivateKeySafeContents(std::span<const _vnPublicKey> keys, const Protection& protection,
                                                      LogBase& log) {
    log.LogDataLong("numPrivateKeySafeBags", keys.size());
    // An empty buffer is not a failure: writeAuthenticatedSafe takes it as a sign to leave out the
    // ContentInfo.
    if (keys.empty()) return DataBuffer();
    DerWriter out;
    out.begin(asn::kSequence);
    for (const _vnPublicKey& key : keys) {
        if (!makePrivateKeySafeBag(key, protection, out, log)) return std::nullopt;
    }
    out.end();
    return out.take();
}

std::optional<DataBuffer> writeAuthenticatedSafe(const Pkcs12& model, const Protection& protection, LogBase& log) {
    LogContextExitor context(log, "writeAuthenticatedSafe");
    const bool legacy = log.hasUncommonOption("LegacyOrder");
    const DataBuffer certificates = writeCertSafeContents(model.certificates(), legacy);
    const auto keys = writePrivateKeySafeContents(model.privateKeys(), protection, log);
    if (!keys) return log.fail("Failed to create private key SafeContents");

    // By default the SafeContents of the keys goes unencrypted, since each key in it is already
    // shrouded, and the certificates are encrypted. LegacyOrder swaps the two, and the shrouded
    // keys are then encrypted a second time.
    const DataBuffer& inTheClear = legacy ? certificates : *keys;
    const DataBuffer& toEncrypt = legacy ? *keys : certificates;
    DerWriter out;
    out.begin(asn::kSequence);
    if (!inTheClear.empty()) out.raw(buildContentInfo(inTheClear));
    if (!toEncrypt.empty()) {
        const auto encrypted =
            Pkcs7_EncryptedData::buildEncryptedData(protection.password, protection.freshAlgorithm(), toEncrypt, log);
        if (!encrypted) return std::nullopt;
        out.raw(*encrypted);
    }
    out.end();
    return out.take();
}

}  // namespace

std::optional<DataBuffer> Pkcs12::pkcs12ToDb(std::string_view password, LogBase& log) const {
    LogContextExitor context(log, "pkcs12ToDb");
    if (certificates_.empty()) return log.fail("No certificates are contained within this PKCS12.");
    Protection protection{{password, truncate64_}};
    // Without "pbes2" in the algorithm name, encryption stays null and freshAlgorithm uses triple
    // DES; the other two names are then not looked at.
    if (containsSubstringNoCase(AlgorithmId, "pbes2")) {
        protection.encryption = encryptionNamed(Pbes2CryptAlg);
        protection.prf = prfNamed(Pbes2HmacAlg);
        if (!protection.encryption) return log.fail("Unrecognized Encryption OID");
        if (!protection.prf) return log.fail("Unsupported HMAC-hash OID");
    }
    const auto authenticatedSafe = writeAuthenticatedSafe(*this, protection, log);
    if (!authenticatedSafe) return log.fail("Failed to write AuthenticatedSafe");

    DerWriter out;
    out.sequence([&] {
        out.integer(kVersion);
        out.sequence([&] {
            out.oid(cms::kData);
            out.context(0, [&] { out.octetString(*authenticatedSafe); });
        });
        // The MAC covers the content of the OCTET STRING without its header, so it gets the same
        // buffer that was written above.
        writeMacData(*authenticatedSafe, protection.password, kIterations, out);
    });
    return out.take();
}

}  // namespace vantrel
