/*
 * Keeps certificates and their private keys in an XML document and finds them again through
 * indexes in memory. Imports write an element and then pass it to indexElement, the same method
 * that takes in a loaded document, so both ways end in the same indexes. Entries live in
 * byThumbprint_, and the other indexes point at them, so they must not move. Keys are held only as
 * text encrypted under masterPassword; handOut decrypts them for each certificate it gives out.
 * The password must therefore be set before keys are imported and be the same when they are
 * fetched.
 */
#include "pki/store/cert_mgr.h"

#include <algorithm>

#include "compress/deflate/vantrel_deflate.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "core/unicode_text.h"
#include "crypto/cipher/password_aes.h"
#include "crypto/keys/key_encoding.h"
#include "fs/temp_file.h"
#include "pki/pkcs/pkcs12.h"
#include "pki/store/store_entry.h"
#include "pki/x509/cert_summary.h"
#include "pki/x509/pem_contents.h"
#include "pki/x509/system_certs.h"
#include "xml/xml_bytes.h"
#include "xml/xml_path.h"

namespace vantrel {
namespace {

// Used for encrypting in encrypt and for decrypting in handOut; vaults already written depend on
// it.
constexpr int kKeyBits = 256;
constexpr std::string_view kCertFiles = "certFiles";
constexpr std::string_view kPfxFiles = "pfxFiles";
constexpr std::string_view kEncryptedKey = "encryptedPrivKey";

std::string contentAt(TreeNode& element, std::string_view path) {
    return getChildContentUtf8(element, path).value_or("");
}

// The DER is the authority on the certificate: indexElement builds its entry from it and not from
// the readable fields beside it. A missing child reads as empty text and so ends in the failure
// below.
Ref<Certificate> readCompressedDer(TreeNode& element, LogBase& log) {
    const DataBuffer deflated = decodeBase64(contentAt(element, "compressedDer"));
    DataBuffer der;
    if (deflated.empty() || !VantrelDeflate::inflateDb(DeflateFormat::Raw, deflated, der, log)) {
        return log.fail("Certificate XML did not contain compressed DER.");
    }
    return Certificate::certCreateFromDer(der, log);
}

// Writes the children that indexElement asks for afterwards, so it must run first. The address is
// stored in lower case because findCertByEmailAddress lowers what it looks for.
bool describe(const VantrelX509& certificate, TreeNode& element, LogBase& log) {
    const std::string subject = certificate.getSubjectDN_noTags();
    const std::string issuer = certificate.getIssuerDN_noTags();
    const std::string address = lowerUtf8(certificate.getEmailAddress());
    if (log.verbose()) {
        log.LogData("x509_cert_subject_dn", subject);
        log.LogData("x509_cert_issuer_dn", issuer);
        if (!address.empty()) log.LogData("x509_cert_email", address);
    }
    element.newChildWithContent("subjectDN", subject);
    element.newChildWithContent("issuerDN", issuer);
    if (!address.empty()) element.newChildWithContent("email", address);
    return x509ToXmlInfo(certificate, element, log);
}

}  // namespace

// Both sections must exist before anything is imported, as the import methods fail without theirs.
CertMgr::CertMgr() : document_("vault") {
    document_->newChild(kCertFiles);
    document_->newChild(kPfxFiles);
}

// Uses masterPassword as it is at the time of the call. Changing it later does not encrypt again
// what is already stored.
std::optional<std::string> CertMgr::encrypt(ByteView secret, LogBase& log) const {
    DataBuffer encrypted;
    const DataBuffer key = keyFromPasswordBytes(asBytes(Text(masterPassword)));
    if (!passwordAesEncrypt(kKeyBits, key, secret, encrypted, log)) return std::nullopt;
    return toBase64(encrypted);
}

bool CertMgr::writeKey(TreeNode& element, const _vnPublicKey& key, LogBase& log) const {
    const std::optional<DataBuffer> der = key.toPrivKeyDer(KeyForm::Traditional, log);
    const std::optional<std::string> encrypted = der ? encrypt(*der, log) : std::nullopt;
    if (!encrypted) return false;
    // The old key is removed only after the new one has been encrypted, so a failure leaves it in
    // place. An element thus has one key at most.
    element.removeChildrenWithTag(kEncryptedKey);
    element.newChildWithContent(kEncryptedKey, *encrypted);
    if (log.verbose()) log.LogInfo("Got encrypted private key.");
    return true;
}

bool CertMgr::importOne(TreeNode& parent, const VantrelX509& certificate, const _vnPublicKey* key, LogBase& log) {
    LogContextExitor context(log, "importVantrelX509");
    const std::string subject = certificate.getSubjectDN_noTags();
    // The vault takes one imported certificate per subject. Another with the same subject is not
    // stored, and that counts as success; only its key is taken over, provided it fits the
    // certificate already held.
    if (const auto held = elementOfSubject_.find(subject); held != elementOfSubject_.end()) {
        log.LogData("certAlreadyCached", subject);
        const auto [node, entry] = held->second;
        if (!key || !entry->fields->isForKey(*key)) return true;
        // Indexing again carries the new encrypted key from the element into the entry. The other
        // indexes already know the certificate and stay as they are.
        return writeKey(*node, *key, log) && indexElement(*node, log);
    }

    log.LogData("cachingCert", subject);
    TreeNode& element = parent.newChild("cert");
    // The order matters: describe supplies the fields that indexElement requires, and the key must
    // be in the element before indexing for the entry to receive it.
    const bool added =
        describe(certificate, element, log) && (!key || writeKey(element, *key, log)) && indexElement(element, log);
    // No index can point at the detached element, because indexElement enters nothing until all
    // its checks have passed.
    if (!added) element.detachFromTree();
    if (log.verbose()) log.LogDataLong("success", int{added});
    return added;
}

bool CertMgr::importCertificate(const Certificate& certificate, LogBase& log) {
    LogContextExitor context(log, "importCertificate");
    TreeNode* parent = document_->getChildWithTag(kCertFiles);
    if (!parent) return log.fail("No certFiles child found.");
    const auto key = certificate.privateKey();
    // A key object with only the public half counts as no key.
    return importOne(*parent, certificate, key && key->isPrivateKey() ? key.get() : nullptr, log);
}

// Files the certificates of one bundle under a new "pfx" element, along with the encrypted
// password. Each certificate gets the first private key that fits it; a key that fits none is not
// stored. A failure ends the import, but certificates imported before it remain.
bool CertMgr::importBundle(const CertList& certificates, std::span<const _vnPublicKey> keys, Text password,
                           LogBase& log) {
    TreeNode* files = document_->getChildWithTag(kPfxFiles);
    if (!files) return log.fail("No pfxFiles child found.");
    // Done before the document is touched, so a failure to encrypt leaves no half-filled element.
    const std::optional<std::string> encryptedPassword = encrypt(asBytes(password), log);
    if (!encryptedPassword) return false;
    TreeNode& file = files->newChild("pfx");
    file.newChildWithContent("encryptedPassword", *encryptedPassword);
    TreeNode& parent = file.newChild("certs");

    log.LogDataLong("numCerts", certificates.size());
    if (log.verbose()) log.LogDataLong("numPrivateKeys", keys.size());
    for (const Ref<Certificate>& certificate : certificates) {
        const auto key = std::ranges::find_if(
            keys, [&](const _vnPublicKey& one) { return one.isPrivateKey() && certificate->isForKey(one); });
        if (!importOne(parent, *certificate, key == keys.end() ? nullptr : &*key, log)) {
            return log.fail("Failed to import X.509 certificate...");
        }
    }
    return true;
}

bool CertMgr::importPkcs12(const Pkcs12& pkcs12, Text password, LogBase& log) {
    LogContextExitor context(log, "importPkcs12");
    if (!importBundle(pkcs12.certificates(), pkcs12.privateKeys(), password, log)) return false;
    log.LogInfo("PFX imported successfully.");
    return true;
}

bool CertMgr::importPfxData(ByteView pfx, Text password, LogBase& log) {
    LogContextExitor context(log, "importPfxData");
    Pkcs12 pkcs12;
    return pkcs12.pkcs12FromDb(pfx, password, log) && importPkcs12(pkcs12, password, log);
}

bool CertMgr::importPfxFile(Text path, Text password, LogBase& log) {
    DataBuffer pfx = secretBuffer();
    return loadFileUtf8(path, pfx, log) && importPfxData(pfx, password, log);
}

bool CertMgr::importPem(Text pem, Text password, LogBase& log) {
    LogContextExitor context(log, "importPemFile");
    if (!hasPemBegin(pem)) return log.fail("The text is not PEM: it has no BEGIN line.");
    PemContents contents;
    if (!contents.loadPem(pem, password, nullptr, log)) return false;
    // Checked before importing because importBundle dereferences every certificate, and so that
    // one unreadable certificate keeps the others out as well.
    if (std::ranges::any_of(contents.certificates, [](const auto& certificate) { return !certificate; })) {
        return log.fail("Failed to import X.509 certificate...");
    }
    return importBundle(contents.certificates, contents.privateKeys, password, log);
}

bool CertMgr::importPemFile(Text path, Text password, LogBase& log) {
    XBurnAfterUsing pem;
    return loadFromFile(pem.getUtf8Sb_rw(), path, log) && importPem(pem, password, log);
}

bool CertMgr::indexElement(TreeNode& element, LogBase& log) {
    LogContextExitor context(log, "hashCert2");
    if (log.verbose()) {
        log.LogData("CommonName", contentAt(element, "subject|CN"));
        log.LogData("ValidFrom", contentAt(element, "validFromUTC"));
        log.LogData("ValidTo", contentAt(element, "validToUTC"));
    }
    if (contentAt(element, "subject|Serial").empty()) return log.fail("Failed to get certificate serial number");
    if (!element.getChildWithTag("subjectDN")) return log.fail("Failed to get certificate subject DN");
    if (!element.getChildWithTag("issuerDN")) return log.fail("Failed to get certificate issuer DN");
    const Ref<Certificate> certificate = readCompressedDer(element, log);
    if (!certificate) return false;

    // A certificate that is already known keeps its first entry, so pointers to it remain valid.
    const auto [place, isNew] = byThumbprint_.try_emplace(certificate->getSha1Thumbprint(), Entry{certificate});
    Entry& entry = place->second;
    const std::string subject = certificate->getSubjectDN_noTags();
    elementOfSubject_.try_emplace(subject, Element{&element, &entry});
    // Only the first certificate of a subject is listed. If a loaded document has two with the
    // same subject, getCert and the searches through listed_ see the first, while findByThumbprint
    // reaches both.
    if (bySubject_.try_emplace(subject, &entry).second) listed_.push_back(&entry);
    // Here the last one wins: of two different certificates with the same address, the one indexed
    // later is found. isNew keeps a repeated indexing from changing that.
    if (const std::string address = contentAt(element, "email"); isNew && !address.empty()) byEmail_[address] = &entry;

    std::string encryptedKey = contentAt(element, kEncryptedKey);
    if (log.verbose()) {
        log.LogInfo(encryptedKey.empty() ? "This certificate does not have a private key."
                                         : "This certificate has a private key.");
    }
    // An element without a key does not erase one that the entry got from another element for the
    // same certificate.
    if (!encryptedKey.empty()) entry.encryptedKey = std::move(encryptedKey);
    return true;
}

// Accepts "cert" elements directly in the section as well as containers with a "certs" child. A
// missing section is no error. One bad element makes the result false but does not keep the rest
// from being indexed.
bool CertMgr::indexSection(Text tag, LogBase& log) {
    LogContextExitor context(log, tag);
    const TreeNode* section = document_->getChildWithTag(tag);
    if (!section) return true;
    bool allIndexed = true;
    for (TreeNode* child : section->children()) {
        if (child->tagEquals("cert")) {
            allIndexed &= indexElement(*child, log);
        } else if (const TreeNode* certs = child->getChildWithTag("certs")) {
            log.LogDataLong("numCerts2", certs->getNumChildren());
            for (TreeNode* element : certs->children()) allIndexed &= indexElement(*element, log);
        } else if (child->tagEquals("pfx")) {
            log.LogError("No certs child found.");
            allIndexed = false;
        }
    }
    return allIndexed;
}

bool CertMgr::takeDocument(XmlHandle document, LogBase& log) {
    // That is the parser's root for a text without any element.
    if (!document || document->tagEquals("empty")) return log.fail("Failed to parse the XML of the vault.");
    // These point at nodes of the old document and must go before it does. The other indexes hold
    // entries instead of nodes and are kept.
    elementOfSubject_.clear();
    document_ = std::move(document);
    LogContextExitor context(log, "initializeHashMaps");
    // Stored in a variable so that the second section is indexed even if the first fails. Bundles
    // come first, so for a subject found in both sections the bundle's element is the one that
    // counts. The new document stays in place even when the result is false.
    const bool bundlesIndexed = indexSection(kPfxFiles, log);
    return indexSection(kCertFiles, log) && bundlesIndexed;
}

bool CertMgr::loadXml(Text xml, LogBase& log) {
    LogContextExitor context(log, "CertMgrLoadXml");
    return takeDocument(parseXmlSb(xml), log);
}

bool CertMgr::loadXmlFile(Text path, LogBase& log) {
    LogContextExitor context(log, "CertMgrLoadXmlFile");
    return takeDocument(parseXmlFile(path, log), log);
}

std::string CertMgr::getXml() const {
    return getXmlUtf8(*document_);
}

bool CertMgr::saveXml(Text path, LogBase& log) const {
    // The master password may well be the initial one, which everybody knows.
    const bool hasKeys =
        std::ranges::any_of(byThumbprint_, [](const auto& held) { return !held.second.encryptedKey.empty(); });
    const uint32_t permissions = hasKeys ? OpenOptions::kOwnerOnly : OpenOptions::kDefaultPermissions;
    // The file may hold the only copy of a key, so a failure must leave it as it was.
    ReplacementFile file;
    return file.open(path, log, permissions) && file.writeBytes(asBytes(getXml()), log) && file.commit(log);
}

// Gives the certificate with its private key if the key can be opened, and without it otherwise. A
// key that stays closed is only noted in the log, so callers must check for it themselves.
Ref<Certificate> CertMgr::handOut(const Entry& entry, LogBase& log) const {
    Ref<Certificate> certificate = Certificate::createFromX509(*entry.fields);
    if (entry.encryptedKey.empty()) return certificate;

    LogNull quiet;
    DataBuffer der = secretBuffer();
    _vnPublicKey key;
    const DataBuffer cipherKey = keyFromPasswordBytes(asBytes(Text(masterPassword)));
    // Decrypting without an error does not prove that the password was right, so the result must
    // also parse as a key and belong to this certificate.
    if (passwordAesDecrypt(kKeyBits, cipherKey, decodeBase64(entry.encryptedKey), der, quiet) &&
        key.loadAnyDer(der, quiet) && certificate->isForKey(key)) {
        if (log.verbose()) log.LogInfo("Key found!");
        certificate->setPrivateKey(std::move(key));
    } else {
        log.LogInfo("The vault has a private key for this certificate, but not under this MasterPassword.");
    }
    return certificate;
}

template <class Predicate>
Ref<Certificate> CertMgr::firstWhere(Predicate matches, LogBase& log) const {
    // Searches in the order in which subjects were first indexed, and decrypts a key only for the
    // match.
    const auto found = std::ranges::find_if(listed_, [&](const Entry* entry) { return matches(*entry->fields); });
    return found == listed_.end() ? nullptr : handOut(**found, log);
}

// Counts from zero; an index past the end gives null.
Ref<Certificate> CertMgr::getCert(size_t index, LogBase& log) const {
    return index < listed_.size() ? handOut(*listed_[index], log) : nullptr;
}

Ref<Certificate> CertMgr::findCertByEmailAddress(Text address, LogBase& log) const {
    LogContextExitor context(log, "findCertByEmailAddress");
    const auto found = byEmail_.find(lowerUtf8(address));
    return found == byEmail_.end() ? nullptr : handOut(*found->second, log);
}

Ref<Certificate> CertMgr::findBySubjectPart(Text part, Text value, LogBase& log) const {
    LogContextExitor context(log, "findBySubjectPart_iter");
    const Text oid = dnOidOfLabel(part);
    // The value must equal the whole attribute, including case.
    return firstWhere([&](const VantrelX509& fields) { return dnValueByOid(fields.subjectDer(), oid) == value; }, log);
}

Ref<Certificate> CertMgr::findBySerial(Text serialHex, LogBase& log) const {
    LogContextExitor context(log, "findBySerial_iter");
    // The serial number is compared as text exactly as given, whereas findByThumbprint normalises
    // its input first.
    return firstWhere([&](const VantrelX509& fields) { return fields.getSerialNumber() == serialHex; }, log);
}

Ref<Certificate> CertMgr::findByThumbprint(Text thumbprintHex, LogBase& log) const {
    LogContextExitor context(log, "findByThumbprint_iter");
    const auto found = byThumbprint_.find(normalizedThumbprint(thumbprintHex));
    return found == byThumbprint_.end() ? nullptr : handOut(found->second, log);
}

void CertMgr::copyTo(SystemCerts& finder, LogBase& log) const {
    LogContextExitor context(log, "addCertVault");
    // The finder receives the certificates with their decrypted keys, wherever masterPassword
    // opens them.
    for (const Entry* entry : listed_) finder.addCertificate(handOut(*entry, log), log);
}

}  // namespace vantrel
