#include "pki/x509/cert_repository.h"

#include "core/string_edit.h"
#include "core/unicode_text.h"

namespace vantrel {
namespace {

template <class Map>
typename Map::mapped_type valueOrEmpty(const Map& map, const std::string& key) {
    const auto entry = map.find(key);
    return entry == map.end() ? typename Map::mapped_type() : entry->second;
}

std::optional<std::string> constructSerialIssuerHashKey(const VantrelX509& certificate, LogBase& log) {
    if (certificate.serialBytes().empty()) return log.fail("Certificate has no serial number.");
    std::string issuer = certificate.issuerCN();
    if (issuer.empty()) {
        if (log.verbose()) log.LogInfo("using issuerDN because no issuerCN exists. (this is not an error)");
        issuer = certificate.getIssuerDN_noTags();
    }
    return certificate.getSerialNumber() + ':' + issuer;
}

void adoptPrivateKey(Certificate& cached, const Certificate& added, LogBase& log) {
    const auto key = added.privateKey();
    const auto held = cached.privateKey();
    if (!key || (held && (held->isPrivateKey() || !key->isPrivateKey()))) return;
    log.LogInfo("Adding the private key to the cached cert.");
    cached.setPrivateKey(*key);
}

}  // namespace

bool CertRepository::addCertificate(const Ref<Certificate>& certificate, LogBase& log) {
    if (!certificate) return log.fail("no pcert!");
    const std::optional<std::string> hashKey = constructSerialIssuerHashKey(*certificate, log);
    if (!hashKey) return false;

    const auto [entry, isNew] = byHashKey_.try_emplace(*hashKey, certificate);
    Ref<Certificate>& cached = entry->second;
    if (isNew) {
        if (log.verbose()) log.LogData("certHashEntryB", *hashKey);
        hashKeys_.push_back(*hashKey);
    } else if (cached->hasSameKeyAs(*certificate)) {
        adoptPrivateKey(*cached, *certificate, log);
    } else {
        log.LogError("Warning: Certificates found having the same issuer:serialNum but with a different public keys!");
        log.LogData("hashKey", *hashKey);
        cached = certificate;
        return true;
    }
    // A copy without the private key must not hide the one that has it.
    index(cached->hasPrivateKey() && !certificate->hasPrivateKey() ? cached : certificate, *hashKey, log);
    return true;
}

void CertRepository::index(const Ref<Certificate>& certificate, const std::string& hashKey, LogBase& log) {
    if (const std::string keyId = certificate->getSubjectKeyId(); !keyId.empty()) {
        if (log.verbose()) log.LogData("skiHashKey", "SubjectKeyId:" + keyId);
        const bool isNew = byKeyId_.insert_or_assign(keyId, certificate).second;
        if (!isNew && log.verbose()) log.LogInfo("The cert hash map already contains this skiHashKey...");
    }
    hashKeyOfSubject_.try_emplace(certificate->getSubjectDN_noTags(), hashKey);
    if (!certificate->isIssuerSelf()) issuerOfHashKey_.try_emplace(hashKey, certificate->getIssuerDN_noTags());
    if (const std::string address = certificate->getEmailAddress(); !address.empty()) {
        hashKeyOfEmail_.try_emplace(lowerUtf8(address), hashKey);
    }
}

CertList CertRepository::certificates() const {
    CertList all;
    for (const std::string& hashKey : hashKeys_) all.push_back(byHashKey_.at(hashKey));
    return all;
}

Ref<Certificate> CertRepository::findBySerial(std::string_view serialHex, std::string_view issuerCN,
                                              std::string_view issuerDN, LogBase& log) const {
    const auto findUnder = [&](std::string_view issuer) -> Ref<Certificate> {
        if (issuer.empty()) return nullptr;
        const std::string hashKey = upperAscii(serialHex).append(":").append(issuer);
        Ref<Certificate> found = valueOrEmpty(byHashKey_, hashKey);
        if (!found && hashKey.starts_with("00")) found = valueOrEmpty(byHashKey_, hashKey.substr(2));
        return found ? found : valueOrEmpty(byHashKey_, "00" + hashKey);
    };
    if (auto found = findUnder(issuerCN)) return found;
    if (auto found = findUnder(trimmed(issuerDN))) return found;
    const std::optional<std::string> commonName = DistinguishedName::getDnPart(issuerDN, "CN");
    if (!commonName) return nullptr;
    log.LogData("sbCN", trimmed(*commonName));
    return findUnder(trimmed(*commonName));
}

Ref<Certificate> CertRepository::findThrough(const Texts& hashKeys, const std::string& text) const {
    return valueOrEmpty(byHashKey_, valueOrEmpty(hashKeys, text));
}

Ref<Certificate> CertRepository::findBySubjectDN(const std::string& tagFreeDN) const {
    return findThrough(hashKeyOfSubject_, tagFreeDN);
}

Ref<Certificate> CertRepository::findByEmailAddr(std::string_view address) const {
    return findThrough(hashKeyOfEmail_, lowerUtf8(address));
}

Ref<Certificate> CertRepository::findBySubjectKeyId(const std::string& keyIdBase64) const {
    return valueOrEmpty(byKeyId_, keyIdBase64);
}

Ref<Certificate> CertRepository::findIssuer(const VantrelX509& certificate, LogBase& log) const {
    LogContextExitor context(log, "certReposFindIssuer");
    if (certificate.isIssuerSelf()) return nullptr;
    const std::string hashKey = constructSerialIssuerHashKey(certificate, log).value_or("");
    const std::string issuerDN = valueOrEmpty(issuerOfHashKey_, hashKey);
    if (issuerDN.empty()) {
        if (log.verbose()) log.LogError("Not found in the in-memory cert repository.");
        return nullptr;
    }
    if (log.verbose()) log.LogData("issuerN", issuerDN);
    Ref<Certificate> issuer = findBySubjectDN(issuerDN);
    if (!issuer && log.verbose()) log.LogError("Did not find issuer certificate.");
    return issuer;
}

}  // namespace vantrel
