// Reading the token's certificates, and pairing each with its private key.
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "crypto/keys/public_key.h"
#include "crypto/pubkey/rsa/rsa_key.h"
#include "pki/card/card_cert_criteria.h"
#include "pki/card/pkcs11_key.h"
#include "pki/card/pkcs11_names.h"
#include "pki/card/pkcs11_objects.h"
#include "pki/card/pkcs11_search_types.h"
#include "pki/card/pkcs11_session.h"
#include "pki/x509/certificate.h"
#include "pki/x509/system_certs.h"

namespace vantrel {
namespace {

// A module that claims more than this for one attribute is not believed.
constexpr ck::Ulong kMaxCertificateSize = 1 << 20;
constexpr ck::Ulong kMaxSubjectSize = 1 << 16;
constexpr std::string_view kSpanishAuthenticationCa = "EC de Autentica";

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
        const _vnPublicKey* publicKey = certificate->getCertPublicKey(log);
        DataBuffer modulus = publicKey && publicKey->isRsa() ? publicKey->rsa()->n.toBytes() : DataBuffer();
        auto key = std::make_shared<Pkcs11Key>(session_, handle, static_cast<Pkcs11Key::Kind>(keyType), signatureSize,
                                               std::move(modulus));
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
        if (sameModulus(key.modulus.view(), modulus.view())) {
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
    log.LogData("sbPart", lowerAscii(trimmed(criterion)));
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
