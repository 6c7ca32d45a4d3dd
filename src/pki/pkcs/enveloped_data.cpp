/*
 * Encrypts content once under a fresh symmetric key, wraps that key for each RSA recipient, and
 * opens such messages again. Creation checks the recipients, builds their RecipientInfos, encrypts
 * the content and then encloses the parts from the inside out. Opening takes two stages: load()
 * fills the recipient list, the content algorithm and the ciphertext, and an unEnvelope method
 * then picks a recipient and a key. Both of these methods end in decryptFor(), which unwraps the
 * content key and decrypts the content with it. They are const, so a loaded message can be opened
 * again with another key.
 */
#include "pki/pkcs/enveloped_data.h"

#include "asn1/der_writer.h"
#include "core/vantrel_rand.h"
#include "crypto/hash/hash.h"
#include "pki/pkcs/cms_oids.h"

namespace vantrel {
namespace {

// Has to pass before any RecipientInfo is built, because buildOneRecipientInfo() uses the
// certificate's public key without testing it for null. The first certificate with a missing or
// non-RSA key ends the check and is named in the log.
bool checkRsaRecipients(const CertList& recipients, LogBase& log) {
    for (const Ref<Certificate>& certificate : recipients) {
        const _vnPublicKey* key = certificate->getCertPublicKey(log);
        if (key && key->isRsa()) continue;
        log.LogError("This certificate is not RSA-based.  Only RSA certificates can be used for encryption.");
        log.LogData("certDN", certificate->getSubjectDN(log));
        log.LogData("certKeyType", key ? key->keyTypeName() : "NONE");
        return false;
    }
    return true;
}

// The identifier and the encrypted key are both made before the first write to `out`, so a
// recipient that fails leaves no partial entry there.
bool buildOneRecipientInfo(DerWriter& out, ByteView contentKey, const Certificate& certificate,
                           const RsaEncryption& how, LogBase& log) {
    LogContextExitor context(log, "buildOneRecipientInfo");
    DerWriter identifier;
    if (!buildIssuerAndSerial(identifier, certificate, log)) return false;
    const std::optional<DataBuffer> encryptedKey = certificate.getCertPublicKey(log)->encrypt(contentKey, how, log);
    if (!encryptedKey) {
        log.LogInfo("Failed to RSA encrypt symmetric key.");
        return false;
    }
    out.sequence([&] {
        // RFC 5652 ties version 0 to a recipient named by issuer and serial number, which is the
        // form built above. A subject key identifier would need version 2.
        out.integer(0);
        out.raw(identifier.bytes());
        writeKeyEncryptionAlgorithm(out, how);
        out.octetString(*encryptedKey);
    });
    return true;
}

bool buildRecipientInfos(DerWriter& out, ByteView contentKey, const CertList& recipients, const RsaEncryption& how,
                         LogBase& log) {
    // Both OAEP hashes are written into the message as algorithm identifiers, so a hash without
    // one is refused before any key is encrypted. Without OAEP the two settings do not matter.
    const auto canBeNamed = [](HashId hash) { return !_vnHash::hashIdToAlgId(hash).empty(); };
    if (how.useOaep && !(canBeNamed(how.oaep.hash) && canBeNamed(how.oaep.mgfHash))) {
        return log.fail("The OAEP hash algorithm cannot be used in CMS.");
    }
    bool allBuilt = true;
    out.set([&] {
        for (const Ref<Certificate>& certificate : recipients) {
            if (buildOneRecipientInfo(out, contentKey, *certificate, how, log)) continue;
            // The loop goes on after a failure, so the log shows each certificate that cannot be
            // used. Nothing sets the flag back to true, and one failure is enough to reject the
            // whole set.
            allBuilt = log.fail("Failed to build RecipientInfo ASN.1");
        }
    });
    return allBuilt;
}

void logIssuer(const CertIdentifier& identifier, LogBase& log) {
    static constexpr std::pair<std::string_view, std::string_view> kParts[] = {
        {"issuerCommonName", dnOid::kCommonName},
        {"issuerCountry", dnOid::kCountry},
        {"issuerState", dnOid::kState},
        {"issuerLocality", dnOid::kLocality},
        {"issuerOrganization", dnOid::kOrganization},
    };
    LogContextExitor context(log, "IssuerAndSerialNumber");
    if (log.verbose()) log.LogData("serialNumber1", identifier.serialNumber);
    // A part that the issuer name lacks is logged as an empty value, so the same five tags appear
    // for each issuer.
    for (const auto& [tag, oid] : kParts) log.LogData(tag, dnValueByOid(identifier.issuer, oid).value_or(""));
    log.LogData("issuerDN", identifier.issuerDN(log));
}

// The subject key identifier decides when there is one; otherwise the issuer and serial number do.
// The caller has to test the result for null.
Ref<Certificate> findKeyOf(const CertIdentifier& identifier, SystemCerts& sysCerts, LogBase& log) {
    if (!identifier.subjectKeyIdentifier.empty()) {
        log.LogData("subjectKeyIdentifier", identifier.subjectKeyIdentifier);
        return sysCerts.findPrivateKeyBySubjectKeyId(identifier.subjectKeyIdentifier, log);
    }
    log.LogData("certSerialNumber", identifier.serialNumber);
    log.LogData("certIssuerCN", identifier.issuerCN);
    log.LogData("certIssuerDN", identifier.issuerDN(log));
    if (log.verbose()) log.LogInfo("No SubjectKeyIdentifier is contained in the RecipientInfo.");
    return identifier.findPrivateKey(sysCerts, log);
}

// DER puts a zero byte before an integer whose top bit is set, and some sources of a serial number
// keep it while others do not. Dropping one leading "00" makes "00C3" and "C3" equal, while "7A01"
// stays as it is. Both sides of a comparison must go through this.
std::string_view withoutSignByte(std::string_view serialHex) {
    return serialHex.substr(serialHex.starts_with("00") ? 2 : 0);
}

// An empty result means that the key transport is not supported. For OAEP, the hash, the mask hash
// and the label are taken from the message, since decryption must use the same values as
// encryption did.
std::optional<RsaEncryption> readKeyTransport(const AsnAlgorithm& algorithm, LogBase& log) {
    LogContextExitor context(log, "AlgorithmIdentifier");
    log.LogData("oid", algorithm.oid);
    if (algorithm.oid == cms::kRsaEncryption) return RsaEncryption();
    if (algorithm.oid != cms::kRsaOaep) return std::nullopt;
    const auto parameters = RsaPaddingParameters::read(algorithm);
    log.LogData("rsaPaddingHashAlg", _vnHash::hashName(parameters.hash()));
    log.LogData("mgfHashAlg", _vnHash::hashName(parameters.maskGenHash()));
    return RsaEncryption{.useOaep = true, .oaep = {parameters.hash(), parameters.maskGenHash(), parameters.label}};
}

}  // namespace

std::optional<DataBuffer> createPkcs7Enveloped(ByteView content, const CertList& recipients, const CmsEncryption& how,
                                               LogBase& log) {
    LogContextExitor context(log, "createPkcs7Enveloped");
    if (!checkRsaRecipients(recipients, log)) return std::nullopt;
    const auto algorithm = ContentEncryptionAlg::choose(how.cipher, how.keyLength, log);
    if (!algorithm) return log.fail("Unsupported PKCS7 encryption algorithm");
    if (log.verbose()) algorithm->logAlgorithm(log);

    // One key serves the whole message: each recipient gets this same key, encrypted with their
    // own RSA key. Its length follows from the chosen cipher and key length.
    const DataBuffer contentKey = VantrelRand::randomBytes(algorithm->contentKeyBytes());
    // Holds what precedes the EncryptedContentInfo: the version and the set of RecipientInfos.
    DerWriter opening;
    opening.integer(0);
    if (!buildRecipientInfos(opening, contentKey, recipients, how.keyTransport, log)) {
        return log.fail("Failed to build PKCS7 enveloped.");
    }
    DataBuffer encrypted;
    if (!algorithm->bulkEncryptData(contentKey, content, encrypted, log)) {
        return log.fail("Symmetric encryption of data failed.");
    }
    log.LogDataLong("symmetricEncryptedDataSize", encrypted.size());

    DerWriter description;
    description.oid(cms::kData);
    algorithm->write(description);
    const bool inChunks = writesConstructedOctets();
    EnclosedContent message(encrypted, inChunks ? EnclosedContent::Form::Chunks : EnclosedContent::Form::Implicit);
    // Chunks are complete OCTET STRINGs and need a [0] element around them, whereas the implicit
    // form gets no further wrapper here.
    if (inChunks) message.enclose(asn::context(0));
    // The inner SEQUENCE has to be closed around the description and ciphertext before the outer
    // one takes in the version and recipients.
    message.enclose(asn::kSequence, description.bytes());
    message.enclose(asn::kSequence, opening.bytes());
    return message.finish(cms::kEnvelopedData);
}

// Expects exactly a version, a recipient identifier, an algorithm and the encrypted key. Anything
// after the key is refused as a wrong shape, and so is an element that is not a SEQUENCE. An empty
// key is refused as well, so a recipient that is returned has something to decrypt.
std::optional<RecipientInfo> RecipientInfo::read(const DerElement& element, LogBase& log) {
    constexpr std::string_view kWrongShape = "Expected 4 parts in RecipientInfo";
    DerReader in(element.content);
    in.integer();  // version
    if (element.tag != asn::kSequence || !in.hasMore()) return log.fail(kWrongShape);
    RecipientInfo recipient{CertIdentifier::read(in)};
    if (!in.ok()) return log.fail("Failed to load issuer/serial ASN.1");
    // An empty issuer marks a recipient named by subject key identifier;
    // findMatchingRecipientInfo() relies on the same sign.
    if (recipient.certificate.issuer.empty()) {
        log.LogData("subjectKeyIdentifier", recipient.certificate.subjectKeyIdentifier);
    } else {
        logIssuer(recipient.certificate, log);
    }
    recipient.keyEncryptionAlg = in.algorithm();
    if (!in.ok()) return log.fail("Failed to load the algorithm identifier XML.");

    DataBuffer joined;
    recipient.encryptedKey.assign(in.berOctetString(joined));
    if (!in.finished()) return log.fail(kWrongShape);
    log.LogDataLong("encryptedKeyNumBytes", recipient.encryptedKey.size());
    if (recipient.encryptedKey.empty()) return log.fail("The encrypted key is missing.");
    return recipient;
}

bool Pkcs7_EnvelopedData::load(DerReader in, LogBase& log) {
    LogContextExitor context(log, "Pkcs7_EnvelopedData");
    in.integer();  // version
    if (!in.ok()) return log.fail("Failed to find XML path to EncryptedContentInfo");
    in.optionalElement(asn::context(0));  // originatorInfo
    // The elements are only collected here, so the set's structure and the encrypted content are
    // checked before any single RecipientInfo is interpreted.
    std::vector<DerElement> elements;
    for (DerReader set = in.set(); set.hasMore();) elements.push_back(set.element());
    if (!in.ok()) return log.fail("Failed to find XML path to RecipientInfos");
    if (!loadEncryptedContent(in, log)) return false;

    log.LogDataLong("numRecipients", elements.size());
    for (const DerElement& element : elements) {
        LogContextExitor recipientContext(log, "RecipientInfo");
        if (auto recipient = RecipientInfo::read(element, log)) recipientInfos_.push_back(std::move(*recipient));
    }
    // Unreadable recipients are skipped, not fatal at once, but they still make the load fail.
    // With three elements of which one is bad, two are kept and logged, and the result is false.
    return recipientInfos_.size() == elements.size() || log.fail("Some RecipientInfos are not valid.");
}

bool Pkcs7_EnvelopedData::loadEncryptedContent(DerReader& in, LogBase& log) {
    DerReader info = in.sequence();
    if (!in.ok()) return log.fail("No EncryptedContentInfo found.");
    info.oid();
    const AsnAlgorithm algorithm = info.algorithm();
    if (!in.ok()) return log.fail("Invalid or unsupported AlgorithmIdentifier");
    contentEncryptionAlg_ = ContentEncryptionAlg::read(algorithm, log);
    // CMS lets a message leave out the encrypted content, but here it must be present, and nothing
    // may follow it.
    if (!info.hasMore()) return log.fail("EncryptedContentInfo not complete.");
    if (!encryptedContent_.readImplicit(info)) return log.fail("Unrecognized encrypted content ASN.1");
    return info.finished() || log.fail("EncryptedContentInfo not complete.");
}

void Pkcs7_EnvelopedData::logRecipientInfos(LogBase& log) const {
    for (const RecipientInfo& recipient : recipientInfos_) {
        LogContextExitor context(log, "recipient");
        if (recipient.certificate.subjectKeyIdentifier.empty()) {
            log.LogData("certSerialNumber", recipient.certificate.serialNumber);
            log.LogData("certIssuerCN", recipient.certificate.issuerCN);
        } else {
            log.LogData("subjectKeyIdentifier", recipient.certificate.subjectKeyIdentifier);
        }
    }
}

// A key for which isPrivateKey() holds is returned as soon as it is found, whatever came before
// it. If the first recipient has only an external key and the second has such a private key, the
// second wins. The first external key is used only after the whole list has been tried. The
// returned pointer leads into recipientInfos_, and both members are null when nothing was found.
auto Pkcs7_EnvelopedData::findMatchingPrivateKeyFromSysCerts(SystemCerts& sysCerts, LogBase& log) const -> Match {
    LogContextExitor context(log, "findMatchingPrivateKeyFromSysCerts");
    log.LogDataLong("numRecipientInfos", recipientInfos_.size());
    Match external;  // a card or token is troubled only when no key is at hand
    for (const RecipientInfo& recipient : recipientInfos_) {
        LogContextExitor recipientContext(log, "RecipientInfo");
        const Ref<Certificate> certificate = findKeyOf(recipient.certificate, sysCerts, log);
        const auto key = certificate ? certificate->privateKey() : nullptr;
        if (key && key->isPrivateKey()) return {&recipient, certificate};
        if (key && !external.recipient) external = {&recipient, certificate};
    }
    return external;
}

// Compares the serial number and the issuer's common name, not the full issuer name. The first
// match is taken, and the result points into recipientInfos_.
const RecipientInfo* Pkcs7_EnvelopedData::findMatchingRecipientInfo(const VantrelX509& certificate,
                                                                    LogBase& log) const {
    LogContextExitor context(log, "findMatchingRecipientInfo");
    const std::string serial(withoutSignByte(certificate.getSerialNumber()));
    const std::string issuerCN = certificate.issuerCN();
    log.LogData("NeedSerial", serial);
    log.LogData("NeedIssuerCN", issuerCN);
    log.LogDataLong("NumRecipientInfos", recipientInfos_.size());
    for (const RecipientInfo& recipient : recipientInfos_) {
        const CertIdentifier& named = recipient.certificate;
        // Recipients named by subject key identifier have no issuer to compare, so they cannot
        // match here.
        if (named.issuer.empty() || withoutSignByte(named.serialNumber) != serial) continue;
        if (named.issuerCN != issuerCN) continue;
        log.LogInfo("Found matching RecipientInfo");
        return &recipient;
    }
    return nullptr;
}

// Decrypts in two steps: RSA recovers the content key with the recipient's own transport settings,
// then that key decrypts the content shared by all recipients. The key must therefore be able to
// perform the private operation.
bool Pkcs7_EnvelopedData::decryptFor(const RecipientInfo& recipient, const _vnPublicKey& key, const std::string& route,
                                     DataBuffer& out, LogBase& log) const {
    const std::optional<RsaEncryption> transport = readKeyTransport(recipient.keyEncryptionAlg, log);
    if (!transport) return log.fail("Unsupported public key algorithm (" + route + ")");
    if (log.verbose()) log.LogInfo("Decrypting symmetric key...(" + route + ")");
    const std::optional<DataBuffer> contentKey = key.decrypt(recipient.encryptedKey, *transport, log);
    if (!contentKey) return log.fail("Failed to decrypt symmetric key.");
    if (log.verbose()) {
        log.LogInfo("Decrypting data using symmetric key (" + route + ")");
        log.LogDataLong("decryptedSymmetricKeyLen" + route, contentKey->size());
    }
    return contentEncryptionAlg_.symmetricDecrypt(*contentKey, encryptedContent_.bytes(), out, log);
}

Ref<Certificate> Pkcs7_EnvelopedData::unEnvelope_encrypted(SystemCerts& sysCerts, DataBuffer& out, LogBase& log) const {
    LogContextExitor context(log, "unEnvelope_encrypted");
    out.clear();
    const Match match = findMatchingPrivateKeyFromSysCerts(sysCerts, log);
    const auto key = match.certificate ? match.certificate->privateKey() : nullptr;
    // The search sets recipient and certificate together, so a key here implies that the recipient
    // is not null. The certificate returned is the one whose key opened the message.
    if (key) return decryptFor(*match.recipient, *key, "1", out, log) ? match.certificate : nullptr;
    log.LogError("No certificate with private key found.");
    if (log.verbose()) logRecipientInfos(log);
    return nullptr;
}

bool Pkcs7_EnvelopedData::unEnvelope2(const VantrelX509& certificate, const _vnPublicKey& key, DataBuffer& out,
                                      LogBase& log) const {
    LogContextExitor context(log, "unEnvelope2");
    out.clear();
    const RecipientInfo* recipient = findMatchingRecipientInfo(certificate, log);
    if (!recipient) {
        if (recipientInfos_.empty()) return log.fail("No matching RecipientInfo found.");
        // With no match the last recipient is tried, and decryption decides whether the key fits;
        // of three recipients that would be the third. This is also how a message opens here when
        // its only recipient is named by subject key identifier.
        log.LogInfo("Using the last RecipientInfo by default...");
        recipient = &recipientInfos_.back();
    }
    return decryptFor(*recipient, key, "3", out, log);
}

}  // namespace vantrel
