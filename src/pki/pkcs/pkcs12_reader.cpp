/*
 * Reads PFX bytes into a Pkcs12, with one Reader for one load. After the MAC check, the
 * authenticated safe is split into ContentInfos, Pkcs7 decrypts these, and their bags go through a
 * table to handlers that append keys and certificates to the model. The MAC check comes first
 * because it finds out which form of the password works, and keyPassword hands that form to the
 * decryption. Keys are matched to certificates after the whole file is read, since a key's bag may
 * come before its certificate's.
 */
#include <algorithm>

#include "core/ascii.h"
#include "core/string_edit.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pkcs8_encryption.h"
#include "json/last_json_data.h"
#include "pki/pkcs/cms_oids.h"
#include "pki/pkcs/pkcs12.h"
#include "pki/pkcs/pkcs12_mac.h"
#include "pki/pkcs/pkcs12_oids.h"
#include "pki/pkcs/pkcs12_report.h"
#include "pki/pkcs/pkcs7.h"

namespace vantrel {
namespace {

struct ContentKind {
    std::string_view oid;
    std::string_view reportName;
    std::string_view logName;
};

// A ContentInfo of a type that is not listed here ends the load with an error.
constexpr ContentKind kContentKinds[] = {
    {cms::kData, "Data", "PKCS7_DATA"},
    {cms::kEncryptedData, "EncryptedData", "PKCS7_ENCRYPTED_DATA"},
    {cms::kEnvelopedData, "EnvelopedData", "PKCS7_ENVELOPED_DATA"},
};

// What the password argument of a load stands for.
struct LoadPasswords {
    std::optional<XBurnAfterUsing> integrity;  // without one the MAC is not checked
    XBurnAfterUsing privKeys;
    bool skipPrivateKeys = false;
};

// Both forms of a long password are tried in any case, so the suffix that once chose between them is only dropped.
std::string_view withoutSuffix(std::string_view password) {
    constexpr std::string_view kSuffix = ".NO_TRUNCATE_64";
    if (password.ends_with(kSuffix)) password.remove_suffix(kSuffix.size());
    return password;
}

std::optional<LoadPasswords> parseJsonPasswords(std::string_view text) {
    JsonObject json;
    // A real password may have braces too. Text such as {abc} is not JSON, and an object with none
    // of the three members is not meant for this; both are then used as a plain password.
    if (!text.starts_with('{') || !text.ends_with('}') || !json.loadJson(text)) return std::nullopt;
    const auto integrity = json.stringOfPath("integrity");
    const auto privKeys = json.stringOfPath("privKeys");
    const auto skipPrivateKeys = json.stringOfPath("skipPrivateKeys");
    if (!integrity && !privKeys && !skipPrivateKeys) return std::nullopt;

    LoadPasswords passwords;
    // Left unset when the member is missing: {"privKeys":"x"} loads with x for the keys and skips
    // the MAC check.
    if (integrity) passwords.integrity.emplace(withoutSuffix(*integrity));
    if (privKeys) passwords.privKeys.setFromUtf8(withoutSuffix(*privKeys));
    // The case does not matter, so "TRUE" counts; other text, such as "1", is false.
    passwords.skipPrivateKeys = skipPrivateKeys && equalsIgnoreCase(*skipPrivateKeys, "true");
    return passwords;
}

LoadPasswords parsePasswords(std::string_view argument) {
    const XBurnAfterUsing password(withoutSuffix(argument));
    // Spaces are trimmed just for the JSON test. A plain password keeps them and serves for both
    // the MAC and the keys.
    return parseJsonPasswords(trimmed(password)).value_or(LoadPasswords{password, password});
}

}  // namespace

/// One load.
class Pkcs12::Reader {
public:
    Reader(Pkcs12& model, std::string_view password, LogBase& log)
        : model_(model), passwords_(parsePasswords(password)), log_(log) {}

    bool loadPkcs12Inner(ByteView pfx);
    /// Why a load may have failed.
    bool isCertificateDer() const { return isCertificateDer_; }

private:
    // What a handler gets. value is a view into the decrypted content and report belongs to
    // processSafeBag, so a Bag must not outlive that call. Handlers move the attributes out.
    struct Bag {
        ByteView value;
        SafeBagAttributes attributes;
        SafeBagReport& report;
    };
    struct BagKind {
        std::string_view oid;
        std::string_view reportName;
        std::string_view logName;
        bool (Reader::*process)(Bag&) = nullptr;  // none for a bag that is passed over
    };
    static const BagKind* findBagKind(std::string_view oid);

    bool checkMac(ByteView pfx);
    bool readAuthenticatedSafe(ByteView der);
    bool readContentInfo(ByteView der, const std::string& reportPath);
    bool processSafeContents(ByteView der, const std::string& reportPath);
    bool processSafeBag(ByteView der, SafeBagReport report);
    bool processKeyBag(Bag& bag);
    bool processPkcs8ShroudedKeyBag(Bag& bag);
    bool processCertBag(Bag& bag);
    bool addKey(ByteView der, Bag& bag);
    // Built anew for each use, because checkMac can change both parts.
    PbePassword keyPassword() const { return {passwords_.privKeys, model_.truncate64_}; }

    Pkcs12& model_;
    LoadPasswords passwords_;
    LogBase& log_;
    bool isCertificateDer_ = false;
};

bool Pkcs12::pkcs12FromDb(ByteView pfx, std::string_view password, LogBase& log) {
    LogContextExitor context(log, "pkcs12FromDb");
    // Done before anything is read, so a failed load leaves at most its own partial content and
    // nothing from an earlier one.
    clearAll();
    Reader reader(*this, password, log);
    bool success = reader.loadPkcs12Inner(pfx);
    if (success) {
        // Left out after a failure: keys read until then stay in the list but are not given to
        // certificates.
        populateWithKeys(log);
    } else if (reader.isCertificateDer()) {
        if (auto certificate = Certificate::certCreateFromDer(pfx, log)) certificates_.push_back(certificate);
        // The list was cleared above and the reader stops before any bag when it sees a
        // certificate, so a non-empty list means that this one was parsed.
        success = !certificates_.empty();
    }
    // Set after a failure as well, so that the count agrees with whatever is in the list.
    numLoadedCerts_ = certificates_.size();
    return success;
}

bool Pkcs12::Reader::loadPkcs12Inner(ByteView pfx) {
    LogContextExitor context(log_, "loadPkcs12Inner");
    if (passwords_.integrity && !checkMac(pfx)) return false;

    const DerElements elements = sequenceElements(pfx);
    if (elements.empty()) return log_.fail("Not PKCS12...");
    // The same test as in the MAC check, repeated because that check does not run without an
    // integrity password.
    isCertificateDer_ = elements[0].tag == asn::kSequence;
    if (isCertificateDer_) return log_.fail("This is a DER certificate, not PKCS12.");

    // With a single element an empty view is read instead, which ends in the error below and not
    // in an access past the end.
    DerReader authSafe = DerReader(elements.size() > 1 ? elements[1].raw : ByteView()).sequence();
    // The content may also be signed data by the standard, with a signature in place of a
    // password; that form is not accepted.
    const bool isData = authSafe.oid() == cms::kData;
    // content may point into this buffer, so it has to live until the safe has been read.
    DataBuffer joined = secretBuffer();
    const ByteView content = authSafe.context(0).berOctetString(joined);
    if (!isData || !authSafe.ok()) return log_.fail("Failed to get authenticated safe.");
    return readAuthenticatedSafe(content);
}

bool Pkcs12::Reader::checkMac(ByteView pfx) {
    const MacCheck check = verifyMacWithNullRetry(pfx, *passwords_.integrity, log_);
    model_.truncate64_ = check.truncate64;
    isCertificateDer_ = check.outcome == MacCheck::Outcome::IsCertificate;
    // Returns false without an error in the log, since pkcs12FromDb goes on to load the bytes as a
    // certificate.
    if (isCertificateDer_) return false;
    if (check.outcome == MacCheck::Outcome::Failed) return log_.fail("PFX/PKCS12 integrity verification failed.");
    // The null form found for the MAC is carried over to the keys, unless the caller gave them a
    // password of their own.
    if (check.usedNullPassword && passwords_.privKeys.isEmpty()) {
        if (log_.verbose()) log_.LogInfo("It was found that we needed a NULL password, not a zero-length password...");
        passwords_.privKeys.setFromUtf8(kNullPassword);
    }
    return true;
}

bool Pkcs12::Reader::readAuthenticatedSafe(ByteView der) {
    LogContextExitor context(log_, "authenticatedSafe");
    const DerElements contentInfos = sequenceElements(der);
    // No elements can mean broken DER or a proper empty sequence. The latter is accepted and loads
    // nothing.
    if (contentInfos.empty() && !DerReader(der).sequence().finished()) {
        return log_.fail("Failed to get authenticated safe.");
    }
    if (log_.verbose()) log_.LogDataLong("nContentInfos", contentInfos.size());
    for (size_t i = 0; i < contentInfos.size(); ++i) {
        const std::string reportPath = "authenticatedSafe.contentInfo[" + std::to_string(i) + ']';
        // The first ContentInfo that fails ends the load; what came before it stays in the model.
        if (!readContentInfo(contentInfos[i].raw, reportPath)) return false;
    }
    return true;
}

bool Pkcs12::Reader::readContentInfo(ByteView der, const std::string& reportPath) {
    LogContextExitor context(log_, "ContentInfo");
    Pkcs7 contentInfo;
    // Not fatal at this point: the type is still reported, and whether the load goes on is decided
    // by how the bags are processed below.
    if (!contentInfo.loadPkcs7Der(der, {.password = keyPassword()}, log_)) {
        log_.LogError("Failed to load PKCS7 and convert to XML");
    }
    // The type is read from the DER itself, so it is known even when contentInfo failed to load.
    const auto* kind = std::ranges::find(kContentKinds, DerReader(der).sequence().oid(), &ContentKind::oid);
    if (kind == std::end(kContentKinds)) {
        log_.LogError("Unanticipated PKCS7 type.");
        log_.LogDataLong("Pkcs7_type", static_cast<int>(contentInfo.type()));
        return false;
    }
    log_.LogInfo(kind->logName);
    lastJsonData(log_).updateString(reportPath + ".type", kind->reportName);
    // With skipPrivateKeys a failure is passed over, so keys that cannot be decrypted do not keep
    // the certificates in other ContentInfos from loading.
    if (processSafeContents(contentInfo.getData(log_), reportPath) || passwords_.skipPrivateKeys) return true;
    return log_.fail("Failed to process " + std::string(kind->logName));
}

bool Pkcs12::Reader::processSafeContents(ByteView der, const std::string& reportPath) {
    LogContextExitor context(log_, "processSafeContents");
    // A bad bag makes the result false but does not stop the loop, so the bags after it are still
    // read.
    bool success = true;
    DerReader bags = DerReader(der).sequence();
    for (int index = 0; bags.hasMore(); ++index) {
        const ByteView bag = bags.element().raw;
        // The path grows by level: the third bag of the first ContentInfo is
        // authenticatedSafe.contentInfo[0].safeBag[2].
        SafeBagReport report(reportPath + ".safeBag[" + std::to_string(index) + ']', log_);
        if (bags.ok() && !processSafeBag(bag, std::move(report))) success = false;
    }
    return bags.ok() ? success : log_.fail("Failed to decode SafeContents DER");
}

// Null for an unknown OID. The last three kinds have no handler: they are named in the log and the
// report, and then passed over.
const Pkcs12::Reader::BagKind* Pkcs12::Reader::findBagKind(std::string_view oid) {
    static constexpr BagKind kKinds[] = {
        {pkcs12::kKeyBag, "keyBag", "KeyBag", &Reader::processKeyBag},
        {pkcs12::kShroudedKeyBag, "pkcs8ShroudedKeyBag", "Pkcs8ShroudedKeyBag", &Reader::processPkcs8ShroudedKeyBag},
        {pkcs12::kCertBag, "certBag", "CertBag", &Reader::processCertBag},
        {pkcs12::kCrlBag, "crlBag", "CrlBag"},
        {pkcs12::kSecretBag, "secretBag", "SecretBag"},
        {pkcs12::kSafeContentsBag, "safeContentsBag", "SaveContentsBag"},
    };
    const BagKind* kind = std::ranges::find(kKinds, oid, &BagKind::oid);
    return kind == std::end(kKinds) ? nullptr : kind;
}

bool Pkcs12::Reader::processSafeBag(ByteView der, SafeBagReport report) {
    LogContextExitor context(log_, "SafeBag");
    DerReader in = DerReader(der).sequence();
    const std::string oid = in.oid();
    if (!in.ok()) return log_.fail("Failed to decode SafeContents DER");
    log_.LogData("SafeBagOid", oid);
    const BagKind* kind = findBagKind(oid);
    LogContextExitor kindContext(log_, kind ? kind->logName : "Unrecognized");
    if (!kind) {
        log_.LogError("Unrecognized SafeBag OID");
        // True, so that a bag of an unknown type does not fail the load.
        return true;
    }
    log_.LogInfo(kind->logName);
    report.type(kind->reportName);
    if (!kind->process) return true;

    const ByteView value = in.context(0).element().raw;
    // The attributes are optional; when they are absent, an empty view gives an empty attribute
    // list.
    const ByteView attributes = in.optionalElement(asn::kSet).value_or(DerElement()).content;
    // The flag is true for all but certificate bags. Bags without a handler have returned above,
    // so here that means the two key bags.
    Bag bag{value, report.getSafeBagAttributes(attributes, oid != pkcs12::kCertBag), report};
    return (this->*kind->process)(bag) || log_.fail("Failed to process " + std::string(kind->logName) + '.');
}

// Takes the attributes out of the bag, but not before the key has loaded.
bool Pkcs12::Reader::addKey(ByteView der, Bag& bag) {
    _vnPublicKey key;
    if (!key.loadAnyDer(der, log_)) return false;
    key.bagAttributes = std::move(bag.attributes);
    model_.privateKeys_.push_back(std::move(key));
    return true;
}

// Walks through the structure just to report where it is broken and to log the size; the key
// itself is loaded from the whole bag.
bool Pkcs12::Reader::processKeyBag(Bag& bag) {
    DerReader keyInfo = DerReader(bag.value).sequence();
    keyInfo.integer();  // version
    keyInfo.algorithm();
    if (!keyInfo.ok()) return log_.fail("Failed to navigate to AlgorithmIdentifier in KeyBag.");
    const ByteView key = keyInfo.octetString();
    if (!keyInfo.ok()) return log_.fail("Failed to get unencrypted data from KeyBag");
    log_.LogDataLong("numPkcs8Bytes", key.size());
    return addKey(bag.value, bag);  // all of it: only an RSA key is complete without its identifier
}

bool Pkcs12::Reader::processPkcs8ShroudedKeyBag(Bag& bag) {
    LogContextExitor context(log_, "processPkcs8ShroudedKeyBag");
    DerReader in = DerReader(bag.value).sequence();
    const std::string scheme = in.algorithm().oid;
    if (!in.ok()) return log_.fail("Failed to navigate to AlgorithmIdentifier in Pkcs8ShroudedKeyBag.");
    const bool isPbes2 = scheme == kPbes2Oid;
    // An unknown scheme keeps its dotted OID as the name; the next two lines replace it for PBES2
    // and Triple DES. This happens before decryption, so it does not depend on the password.
    model_.AlgorithmId = scheme;
    if (isPbes2) model_.AlgorithmId = "pbes2";
    if (scheme == pkcs12::kTripleDesScheme) model_.AlgorithmId = kTripleDesSchemeName;

    LogContextExitor schemeContext(log_, "pkcs5_pbes2", isPbes2);
    DataBuffer joined;
    // Read for the check and the logged size only; pkcs8_decrypt gets the whole bag.
    const size_t encryptedSize = in.berOctetString(joined).size();
    if (!in.ok()) return log_.fail("Failed to get encrypted data from Pkcs8ShroudedKeyBag");
    if (!isPbes2) log_.LogDataLong("numEncryptedBytes", encryptedSize);

    Pkcs8Report found;
    const std::optional<DataBuffer> plain = pkcs8_decrypt(bag.value, keyPassword(), found, log_);
    if (isPbes2) log_.LogDataBool("pkcs8_decrypt_success", plain.has_value());
    // The names in found are taken over just when decryption succeeded, so a wrong password does
    // not change the PBES2 settings for writing.
    if (isPbes2 && plain) {
        model_.Pbes2CryptAlg = found.cipherName;
        model_.Pbes2HmacAlg = found.prfName;
    }
    // A wrong password can by chance leave valid padding, and it then shows only when the plain
    // bytes do not parse as a key. Hence both failures give the same message.
    if (plain && addKey(*plain, bag)) return true;
    return log_.fail(isPbes2 ? "Decrypted DER is invalid. The PFX password is most likely invalid."
                             : "Decrypted DER is invalid.  The PFX password is likely incorrect..");
}

bool Pkcs12::Reader::processCertBag(Bag& bag) {
    LogContextExitor context(log_, "processCertBag");
    DerReader in = DerReader(bag.value).sequence();
    in.skip();  // the kind of certificate
    DataBuffer joined;
    const ByteView der = in.context(0).berOctetString(joined);
    // Null both for a broken bag and for bytes that are not a certificate.
    const Ref<Certificate> certificate = in.ok() ? Certificate::certCreateFromDer(der, log_) : nullptr;
    if (!certificate) return false;
    certificate->setBagAttributes(std::move(bag.attributes));
    bag.report.certificate(*certificate);
    // Added in file order, which decides what getPrimaryCert takes as the first.
    model_.certificates_.push_back(certificate);
    return true;
}

}  // namespace vantrel
