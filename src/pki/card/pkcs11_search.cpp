// Reading the token's certificates, and pairing each with its private key.
#include "core/log_base.h"
#include "crypto/keys/public_key.h"
#include "crypto/pubkey/rsa/rsa_key.h"
#include "pki/card/card_cert_criteria.h"
#include "pki/card/pkcs11_key.h"
#include "pki/card/pkcs11_names.h"
#include "pki/card/pkcs11_search_types.h"
#include "pki/card/pkcs11_session.h"
#include "pki/x509/certificate.h"
#include "pki/x509/system_certs.h"

namespace vantrel {
namespace {

constexpr ck::Ulong kMaxObjects = 512;
// A module that claims more than this for one attribute is not believed.
constexpr ck::Ulong kMaxCertificateSize = 1 << 20;
constexpr ck::Ulong kMaxSubjectSize = 1 << 16;
constexpr size_t kMaxModulusSize = 2048;
constexpr std::string_view kSpanishAuthenticationCa = "EC de Autentica";

/// A search template of three attributes: an object class, one more attribute, and "on the token".
class SearchTemplate {
public:
    SearchTemplate(ck::Ulong objectClass, ck::AttributeType second, ck::Ulong secondValue)
        : class_(objectClass), second_(secondValue) {
        attributes_[0] = {ck::kClass, &class_, sizeof class_};
        attributes_[1] = {second, &second_, sizeof second_};
        attributes_[2] = {ck::kToken, &onToken_, sizeof onToken_};
    }
    SearchTemplate(const SearchTemplate&) = delete;

    ck::Attribute* data() { return attributes_; }
    static constexpr ck::Ulong size() { return 3; }

private:
    ck::Ulong class_;
    ck::Ulong second_;
    ck::Bool onToken_ = ck::kTrue;
    ck::Attribute attributes_[3]{};
};

// One C_FindObjects of up to 512 handles. The search is ended on every path, so that the session stays usable.
std::optional<std::vector<ck::ObjectHandle>> findObjects(Pkcs11Session& session, SearchTemplate& wanted,
                                                         std::string_view finalFailure, LogBase& log) {
    const ck::FunctionList& calls = session.functions();
    if (!session.kept(calls.C_FindObjectsInit(session.handle(), wanted.data(), SearchTemplate::size()))) {
        logCallFailed("C_FindObjectsInit failed.", session.lastResult(), log);
        return std::nullopt;
    }
    std::vector<ck::ObjectHandle> handles(kMaxObjects);
    ck::Ulong count = 0;
    const ck::Rv found = calls.C_FindObjects(session.handle(), handles.data(), kMaxObjects, &count);
    const ck::Rv ended = calls.C_FindObjectsFinal(session.handle());
    if (!session.kept(found)) {
        logCallFailed("C_FindObjects failed.", found, log);
        return std::nullopt;
    }
    if (!session.kept(ended)) {
        logCallFailed(finalFailure, ended, log);
        return std::nullopt;
    }
    handles.resize(std::min(count, kMaxObjects));
    return handles;
}

enum class Read { Value, Absent, Unsized, Failed };

// The attribute's value, asking for its length first. Absent is CKR_ATTRIBUTE_TYPE_INVALID; Unsized, that the length
// could not be had.
Read readAttribute(Pkcs11Session& session, ck::ObjectHandle object, ck::AttributeType type, ck::Ulong maxSize,
                   DataBuffer& value, std::string_view failure, LogBase& log) {
    const ck::FunctionList& calls = session.functions();
    ck::Attribute attribute{type, nullptr, 0};
    const ck::Rv sized = calls.C_GetAttributeValue(session.handle(), object, &attribute, 1);
    session.kept(sized);
    if (sized == ck::kAttributeTypeInvalid) return Read::Absent;
    if (sized != ck::kOk) {
        logCallFailed("C_GetAttributeValue failed.", sized, log);
        return Read::Unsized;
    }
    if (attribute.valueLen > maxSize) {
        log.LogDataLong("allocFail", attribute.valueLen);
        return Read::Failed;
    }
    value.resize(attribute.valueLen);
    if (value.empty()) return Read::Value;
    attribute.value = value.data();
    if (!session.kept(calls.C_GetAttributeValue(session.handle(), object, &attribute, 1)) ||
        attribute.valueLen > value.size()) {
        logCallFailed(failure, session.lastResult(), log);
        value.clear();
        return Read::Failed;
    }
    value.resize(attribute.valueLen);
    return Read::Value;
}

std::optional<Pkcs11PrivateKey> readPrivateKey(Pkcs11Session& session, ck::ObjectHandle handle, LogBase& log) {
    LogContextExitor context(log, "getKey");
    Pkcs11PrivateKey key{handle};
    const Read subject = readAttribute(session, handle, ck::kSubject, kMaxSubjectSize, key.subject,
                                       "C_GetAttributeValue failed for CKA_SUBJECT", log);
    if (subject == Read::Absent) log.LogError("No CKA_SUBJECT attribute is available.");
    if (subject == Read::Unsized) return std::nullopt;
    log.LogDataLong("pubkeySubjectDerSize", key.subject.size());
    const Read modulus = readAttribute(session, handle, ck::kModulus, kMaxModulusSize, key.modulus,
                                       "C_GetAttributeValue failed for CKA_MODULUS", log);
    if (modulus == Read::Absent) log.LogError("No CKA_MODULUS attribute is available.");
    if (modulus == Read::Value) log.LogDataLong("rsa_modulus_len_in_bits", key.modulus.size() * 8);
    return key;
}

bool sameModulus(ByteView keyModulus, const DataBuffer& certModulus) {
    if (keyModulus.empty()) return false;
    // Tokens may keep the modulus with the leading zero of an INTEGER.
    while (keyModulus.size() > certModulus.size() && keyModulus[0] == 0) keyModulus = keyModulus.subspan(1);
    return equalBytes(keyModulus, certModulus.view());
}

}  // namespace

bool Pkcs11Module::findAllCerts(LogBase& log) {
    LogContextExitor context(log, "findAllCerts");
    // Certificates handed out from the last reading keep their keys.
    certificates_.clear();
    certificatesLoaded_ = false;
    ScopedVerbosity verbose(log, true);
    if (!ensureLoaded(log) || !needSession(log)) return false;
    if (!readCertificates(log)) return false;
    linkCertificates(log);
    certificatesLoaded_ = true;
    return true;
}

bool Pkcs11Module::readCertificates(LogBase& log) {
    const auto held = session_->hold();
    SearchTemplate wanted(ck::kCertificateClass, ck::kCertificateType, ck::kX509Certificate);
    const auto handles = findObjects(*session_, wanted, "C_FindObjectsFinal failed.", log);
    if (!handles) return false;
    log.LogDataLong("numCerts", handles->size());
    for (const ck::ObjectHandle handle : *handles) {
        LogContextExitor one(log, "getCert");
        DataBuffer der;
        if (readAttribute(*session_, handle, ck::kValue, kMaxCertificateSize, der, "C_GetAttributeValue failed. (2)",
                          log) != Read::Value) {
            if (session_->lastResult() == ck::kAttributeTypeInvalid) log.LogError("C_GetAttributeValue failed.");
            return false;
        }
        log.LogDataLong("certDerSize", der.size());
        Ref<Certificate> certificate = Certificate::certCreateFromDer(der.view(), log);
        if (!certificate) return log.fail("Error loading certificate object from DER.");
        if (certSink_) (void)certSink_->addCertificate(certificate, log);
        certificates_.push_back(std::move(certificate));
    }
    return true;
}

void Pkcs11Module::linkCertificates(LogBase& log) {
    LogContextExitor context(log, "linkCertsToPkcs11Session");
    for (const Ref<Certificate>& certificate : certificates_) {
        int keyType = 0;
        size_t signatureSize = 0;
        const uint64_t handle = findPrivateKeyHandle(*certificate, keyType, signatureSize, log);
        log.LogDataBool("hasPrivateKey", handle != 0);
        log.LogDataLong("expectedSignatureSize", signatureSize);
        if (handle == 0) continue;
        auto key = std::make_shared<Pkcs11Key>(session_, handle, static_cast<Pkcs11Key::Kind>(keyType), signatureSize);
        (void)certificate->setExternalKey(std::move(key), log);
    }
}

bool Pkcs11Module::cacheRsaPrivateKeys(LogBase& log) {
    LogContextExitor context(log, "cacheRsaPrivateKeys");
    if (privateKeysCached_) return true;
    if (!ensureLoaded(log) || !needSession(log)) return false;
    if (!session_->userLoggedIn) return log.fail("The PKCS11 session must be logged-in to get private keys.");
    const auto held = session_->hold();
    SearchTemplate wanted(ck::kPrivateKeyClass, ck::kKeyType, ck::kRsaKey);
    const auto handles = findObjects(*session_, wanted, "C_FindObjects failed. (1)", log);
    if (!handles) return false;
    log.LogDataLong("numKeys", handles->size());
    for (const ck::ObjectHandle handle : *handles) {
        if (auto key = readPrivateKey(*session_, handle, log)) privateKeys_.push_back(std::move(*key));
    }
    privateKeysCached_ = true;
    return true;
}

// By modulus first: a key found by its subject or as the only one is taken only when its modulus cannot be read,
// since a key of another modulus would make signatures that nothing verifies.
uint64_t Pkcs11Module::findPrivateKeyHandle(const Certificate& certificate, int& keyType, size_t& signatureSize,
                                            LogBase& log) {
    LogContextExitor context(log, "findPrivKeyHandle");
    log.LogDataLong("totalNumCerts", certificates_.size());
    if (!session_->userLoggedIn) {
        log.LogError("The PKCS11 session must be logged-in to get private keys.");
        return 0;
    }
    const _vnPublicKey* publicKey = certificate.getCertPublicKey(log);
    const size_t bytes = publicKey ? (static_cast<size_t>(publicKey->getBitLength()) + 7) / 8 : 0;
    if (publicKey && publicKey->isEcc()) {
        keyType = static_cast<int>(Pkcs11Key::Kind::Ecc);
        signatureSize = 2 * bytes;
        return 0;
    }
    if (!publicKey || !publicKey->isRsa()) {
        log.LogError("Only EC and RSA keys are supported on PKCS11.");
        log.LogDataLong("certKeyType", publicKey ? static_cast<int>(publicKey->getKeyType()) : 0);
        return 0;
    }
    keyType = static_cast<int>(Pkcs11Key::Kind::Rsa);
    signatureSize = bytes;
    if (!cacheRsaPrivateKeys(log)) return 0;
    log.LogDataLong("numRsaKeys", privateKeys_.size());
    const DataBuffer modulus = publicKey->rsa()->n.toBytes();
    for (const Pkcs11PrivateKey& key : privateKeys_) {
        if (sameModulus(key.modulus.view(), modulus)) {
            log.LogInfo("Found it by RSA modulus");
            return key.handle;
        }
    }
    for (const Pkcs11PrivateKey& key : privateKeys_) {
        if (key.modulus.empty() && !key.subject.empty() && equalBytes(key.subject.view(), certificate.subjectDer())) {
            log.LogInfo("Found it by Subject DER");
            return key.handle;
        }
    }
    if (certificates_.size() == 1 && privateKeys_.size() == 1 && privateKeys_[0].modulus.empty()) {
        log.LogInfo("Using only possible private key");
        return privateKeys_[0].handle;
    }
    log.LogInfo("No matching RSA private key found.");
    return 0;
}

Ref<Certificate> Pkcs11Module::findCert(std::string_view criterion, std::string_view value, LogBase& log) {
    LogContextExitor context(log, "findCert");
    if (!certificatesLoaded_ && !findAllCerts(log)) return nullptr;
    const CardCertCriterion wanted = parseCardCertCriterion(criterion, true);
    log.LogData("sbPart", criterion);
    log.LogData("sbPartValue", value);
    if (certificates_.empty()) return log.fail("Not found.");
    Ref<Certificate> candidate;
    for (const Ref<Certificate>& certificate : certificates_) {
        if (wanted != CardCertCriterion::PrivateKey) {
            if (cardCertMatches(*certificate, wanted, value, log)) return certificate;
            continue;
        }
        if (!certificate->hasPrivateKey()) continue;
        // Spanish identity cards hold an authentication certificate first and the signing one second.
        if (candidate || !certificate->issuerCN().starts_with(kSpanishAuthenticationCa)) {
            log.LogData("chosenCertDN", certificate->getSubjectDN(log));
            return certificate;
        }
        log.LogData("candidateCert", certificate->getSubjectDN(log));
        candidate = certificate;
    }
    if (!candidate) return log.fail("Not found.");
    log.LogInfo("The candidate certificate was chosen.");
    return candidate;
}

Ref<Certificate> Pkcs11Module::certAt(size_t index, LogBase& log) const {
    if (index >= certificates_.size()) return log.fail("Error loading certificate object from DER.");
    return certificates_[index];
}

}  // namespace vantrel
