// Finding the certificates of a card's containers: by container, by attribute, as a list, and as the container map.
#include <set>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "json/json_object.h"
#include "pki/card/card_cert_criteria.h"
#include "pki/card/container_map.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"
#include "pki/card/minidriver_key.h"
#include "pki/x509/certificate.h"

namespace vantrel {
namespace {

enum class WantedKey { Exchange, Signature, Either };

WantedKey wantedKeyOf(std::string_view keySpec) {
    const std::string spec = lowerUtf8(trimmed(keySpec));
    if (spec == "kex") return WantedKey::Exchange;
    return spec == "sig" ? WantedKey::Signature : WantedKey::Either;
}

std::string_view missingValueMessage(CardCertCriterion criterion) {
    switch (criterion) {
        case CardCertCriterion::SubjectDnWithTags: return "Cert has no subject DN";
        case CardCertCriterion::SubjectDn: return "Cert has no subject DN.";
        case CardCertCriterion::IssuerCn: return "Cert has no serial number or issuer has no CN.";
        case CardCertCriterion::Serial: return "Cert has no serial number.";
        default: return "Cert has no CN subject part.";
    }
}

std::string_view appendingTag(CardCertCriterion criterion) {
    switch (criterion) {
        case CardCertCriterion::SubjectDnWithTags:
        case CardCertCriterion::SubjectDn: return "appendingSubjectDN";
        case CardCertCriterion::IssuerCn: return "appendingSerialIssuer";
        case CardCertCriterion::Serial: return "appendingSerial";
        default: return "appendingSubjectCN";
    }
}

}  // namespace

Ref<Certificate> Minidriver::linkedCopy(const Certificate& found, int index, bool exchangeKey, LogBase& log) {
    // The copy, not the cached certificate, holds the card: the cache is the card's own, and must not keep it alive.
    Ref<Certificate> copy = Certificate::createFromX509(found);
    if (!copy) return nullptr;
    auto key = std::make_shared<MinidriverKey>(Ref<Minidriver>(this), index, exchangeKey);
    if (!copy->setExternalKey(std::move(key), log)) return nullptr;
    return copy;
}

Ref<Certificate> Minidriver::certOfFile(int index, bool exchangeKey, LogBase& log) {
    return getCertFromFile(certFileName(index, exchangeKey), log);
}

Ref<Certificate> Minidriver::getCert(int index, std::string_view keySpec, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "getCert");
    if (!ensureContainerMap(log)) return nullptr;
    const WantedKey wanted = wantedKeyOf(keySpec);
    ContainerMap map(containerMap_);
    log.LogDataLong("keyContainerIndex", index);
    log.LogData("keySpec", keySpec);
    log.LogDataLong("numCmapFileRecords", map.size());

    const auto tryKey = [&](size_t i, bool exchangeKey) -> Ref<Certificate> {
        Ref<Certificate> found = certOfFile(static_cast<int>(i), exchangeKey, log);
        return found ? linkedCopy(*found, static_cast<int>(i), exchangeKey, log) : nullptr;
    };
    if (index < 0) {
        for (size_t i = 0; i < map.size() && i <= kMaxContainerIndex; ++i) {
            const ContainerRecord record = map.record(i);
            const bool hasSignature = record.signatureKeyBits() != 0;
            const bool hasExchange = record.exchangeKeyBits() != 0;
            if (!record.isValid() || (!hasSignature && !hasExchange)) continue;
            Ref<Certificate> found;
            if (wanted == WantedKey::Exchange)
                found = hasExchange ? tryKey(i, true) : nullptr;
            else if (wanted == WantedKey::Signature)
                found = hasSignature ? tryKey(i, false) : nullptr;
            else if (!(found = tryKey(i, false)))
                found = tryKey(i, true);
            if (found) return found;
        }
        return log.fail("No key container with certificate found.");
    }
    if (static_cast<size_t>(index) >= map.size() || index > kMaxContainerIndex) {
        log.LogError("keyContainerIndex out of range");
        log.LogDataLong("keyContainerIndex", index);
        log.LogDataLong("numKeyContainers", map.size());
        return nullptr;
    }
    const ContainerRecord record = map.record(static_cast<size_t>(index));
    if (!record.isValid()) return log.fail("cmapfile flag indicates this is not a valid container.");
    if (record.signatureKeyBits() == 0 && record.exchangeKeyBits() == 0) {
        return log.fail("No keys in the specified key container.");
    }
    if (wanted != WantedKey::Either) {
        const bool exchange = wanted == WantedKey::Exchange;
        if ((exchange ? record.exchangeKeyBits() : record.signatureKeyBits()) == 0) {
            return log.fail(exchange ? "No key-exchange key in this container."
                                     : "No signature key in this container.");
        }
        Ref<Certificate> found = tryKey(static_cast<size_t>(index), exchange);
        if (found) return found;
        log.LogError(exchange ? "unable to read the kxc certificate file" : "unable to read the ksc certificate file");
        log.LogData("certFilename", certFileName(index, exchange));
        return nullptr;
    }
    Ref<Certificate> found = tryKey(static_cast<size_t>(index), false);
    if (!found) found = tryKey(static_cast<size_t>(index), true);
    return found ? found : log.fail("No certificates at this container index.");
}

Ref<Certificate> Minidriver::findCert(std::string_view part, std::string_view value, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "findCert");
    std::set<std::string> files;
    const bool listed = enumMscpCertFiles(files, log);
    if (!ensureContainerMap(log)) return nullptr;
    ContainerMap map(containerMap_);
    log.LogDataLong("numContainerMapRecords", map.size());
    const CardCertCriterion criterion = parseCardCertCriterion(part, false);
    for (size_t i = 0; i < map.size() && i <= kMaxContainerIndex; ++i) {
        if (!map.record(i).isValid()) continue;
        for (const bool exchangeKey : {true, false}) {
            const std::string fileName = certFileName(static_cast<int>(i), exchangeKey);
            if (listed && !files.contains(fileName)) continue;
            LogContextExitor step(log, "getCardCertificateIfMatch");
            log.LogData("sbPart", part);
            log.LogData("sbPartValue", value);
            log.LogData("filename", fileName);
            Ref<Certificate> found = getCertFromFile(fileName, log);
            if (!found) {
                log.LogError("Failed to get card certificate.");
                continue;
            }
            if (log.verbose()) log.LogData("SubjectDN", found->getSubjectDN(log));
            if (cardCertMatches(*found, criterion, value, log)) {
                return linkedCopy(*found, static_cast<int>(i), exchangeKey, log);
            }
        }
    }
    return nullptr;
}

bool Minidriver::listCerts(std::string_view part, std::vector<std::string>& out, LogBase& log) {
    const std::lock_guard lock(lock_);
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    out.clear();
    uint32_t code = 0;
    if (containerMap_.empty() && !readCmapFile(code, log)) {
        // A card without a container map has no certificates.
        return code == card_result::kFileNotFound;
    }
    ContainerMap map(containerMap_);
    log.LogDataLong("numContainerMapRecords", map.size());
    CardCertCriterion criterion = parseCardCertCriterion(part, false);
    if (criterion == CardCertCriterion::PolicyOid) criterion = CardCertCriterion::SubjectCn;
    for (size_t i = 0; i < map.size() && i <= kMaxContainerIndex; ++i) {
        if (!map.record(i).isValid()) continue;
        for (const bool exchangeKey : {true, false}) {
            (void)addCertToList(certFileName(static_cast<int>(i), exchangeKey), criterion, out, log);
        }
    }
    return true;
}

Ref<Certificate> Minidriver::rereadCertFile(const std::string& fileName, LogBase& log) {
    DataBuffer der;
    if (!getCertFileUncompressed(fileName, der, log)) return log.fail("Failed to get cert file.");
    if (!cacheCertFile(fileName, der.view(), log)) return log.fail("Failed to cache cert data.");
    const auto cached = certFileCache_.find(fileName);
    if (cached == certFileCache_.end()) return log.fail("Failed to get cached cert data.");
    return cached->second;
}

bool Minidriver::addCertToList(const std::string& fileName, CardCertCriterion criterion, std::vector<std::string>& out,
                               LogBase& log) {
    LogContextExitor context(log, "addCertToStringTable");
    const Ref<Certificate> certificate = rereadCertFile(fileName, log);
    if (!certificate) return false;
    const std::optional<std::string> text = cardCertCriterionText(*certificate, criterion, log);
    if (!text) {
        log.LogError(missingValueMessage(criterion));
        return true;
    }
    log.LogData(appendingTag(criterion), *text);
    out.push_back(*text);
    return true;
}

bool Minidriver::certFileMatches(const Certificate& cert, const std::string& fileName, LogBase& log) {
    LogContextExitor context(log, "certFileMatches");
    log.LogData("filename", fileName);
    const Ref<Certificate> onCard = getCertFromFile(fileName, log);
    if (!onCard) return false;
    const std::string wantedIssuer = cert.issuerCN();
    const std::string foundIssuer = onCard->issuerCN();
    if (log.verbose()) {
        log.LogData("lookingForIssuerCN", wantedIssuer);
        log.LogData("foundIssuerCN", foundIssuer);
    }
    if (foundIssuer.empty() || foundIssuer != wantedIssuer) {
        if (log.verbose()) log.LogInfo("IssuerCN does not match");
        return false;
    }
    const std::string wantedSerial = cert.getSerialNumber();
    const std::string foundSerial = onCard->getSerialNumber();
    if (log.verbose()) {
        log.LogData("lookingForSerial", wantedSerial);
        log.LogData("foundSerial", foundSerial);
    }
    if (foundSerial.empty() || foundSerial != wantedSerial) {
        if (log.verbose()) log.LogInfo("Serial number does not match");
        return false;
    }
    if (log.verbose()) log.LogInfo("Found the matching certificate.");
    return true;
}

bool Minidriver::deleteCert(const Certificate& cert, bool deleteKeys, LogBase& log) {
    const std::lock_guard lock(lock_);
    LogContextExitor context(log, "deleteCert");
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    std::set<std::string> files;
    if (!enumMscpCertFiles(files, log) || !ensureContainerMap(log)) return false;
    ContainerMap map(containerMap_);
    bool ok = true;
    bool mapChanged = false;
    for (size_t i = 0; i < map.size() && i <= kMaxContainerIndex; ++i) {
        ContainerRecord record = map.record(i);
        if (!record.isValid()) continue;
        bool lostCertificate = false;
        for (const bool exchangeKey : {true, false}) {
            const std::string fileName = certFileName(static_cast<int>(i), exchangeKey);
            if (!files.contains(fileName) || !certFileMatches(cert, fileName, log)) continue;
            // The container's other key keeps its record, unless the keys go too.
            const bool otherRemains = exchangeKey ? record.signatureKeyBits() != 0 : record.exchangeKeyBits() != 0;
            if (deleteKeys || !otherRemains)
                record.clear();
            else if (exchangeKey)
                record.setExchangeKeyBits(0);
            else
                record.setSignatureKeyBits(0);
            mapChanged = true;
            ok = cardDeleteFile(std::string(kCertDirectory), fileName, log) && ok;
            certFileCache_.erase(fileName);
            lostCertificate = true;
        }
        if (deleteKeys && lostCertificate) ok = deleteKeyContainer(static_cast<int>(i), log) && ok;
    }
    if (mapChanged &&
        !cardWriteFile(std::string(kCertDirectory), std::string(kContainerMapFile), containerMap_.view(), log)) {
        log.LogError("Failed to update cmapfile.");
        ok = false;
    }
    return ok;
}

bool Minidriver::getCspContainerMap(JsonObject& json, LogBase& log) {
    const std::lock_guard lock(lock_);
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    json.resetToEmpty();
    if (!ensureContainerMap(log)) return false;
    ContainerMap map(containerMap_);
    log.LogDataLong("numContainerMapRecords", map.size());
    int element = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        const ContainerRecord record = map.record(i);
        if (!record.isValid()) continue;
        json.i = element++;
        json.updateInt("containers[i].index", static_cast<int64_t>(i));
        json.updateString("containers[i].guid", record.name());
        json.updateBool("containers[i].default", record.isDefault());
        json.updateInt("containers[i].sigKeySizeBits", record.signatureKeyBits());
        json.updateInt("containers[i].kexKeySizeBits", record.exchangeKeyBits());
        // Past the last index that a module can be given, no file belongs to the record.
        for (const bool exchangeKey : {true, false}) {
            if (i > kMaxContainerIndex) break;
            (void)addCertToContainerMap(certFileName(static_cast<int>(i), exchangeKey), exchangeKey, json, log);
        }
    }
    return true;
}

bool Minidriver::addCertToContainerMap(const std::string& fileName, bool exchangeKey, JsonObject& json, LogBase& log) {
    LogContextExitor context(log, "addCertToCspContainerMap");
    const Ref<Certificate> certificate = rereadCertFile(fileName, log);
    if (!certificate) return false;
    const std::string prefix = exchangeKey ? "containers[i].kexCert." : "containers[i].sigCert.";
    if (const std::string serial = certificate->getSerialNumber(); !serial.empty()) {
        json.updateString(prefix + "serialNum", serial);
    }
    if (const std::string issuer = certificate->issuerCN(); !issuer.empty())
        json.updateString(prefix + "issuerCN", issuer);
    if (const std::string subject = certificate->subjectCN(); !subject.empty()) {
        json.updateString(prefix + "subjectCN", subject);
    }
    return true;
}

}  // namespace vantrel
