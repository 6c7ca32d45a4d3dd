// The searches of a CertStore.
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_store.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "frame/method_frame.h"
#include "pki/card/pkcs11_module.h"
#include "pki/store/store_keys.h"

namespace vantrel {
namespace {

StoreEntryPtr entryAt(const StoreEntries& entries, int index) {
    const auto position = static_cast<size_t>(index);
    return position < entries.size() ? entries[position] : nullptr;
}

/// Trims a search argument and logs it.
std::string_view argument(std::string_view tag, std::string_view value, LogBase& log) {
    log.LogData(tag, trimmed(value));
    return trimmed(value);
}

Ref<ClsCert> withOutcome(Ref<ClsCert> found, LogBase& log) {
    log.LogInfo(found ? "Success." : "Failed.");
    return found;
}

}  // namespace

int ClsCertStore::get_NumCertificates() const {
    return static_cast<int>(store_ ? store_->entries().size() : vault_.getNumCerts());
}

int ClsCertStore::get_NumEmailCerts() {
    if (!store_) return 0;
    MethodFrame call(*this, "NumEmailCerts");
    return static_cast<int>(store_->emailEntries().size());
}

Ref<ClsCert> ClsCertStore::wrap(const StoreEntryPtr& entry, LogBase& log) const {
    // A card's own certificate carries the key on the token.
    if (card_ && entry) {
        for (size_t i = 0; i < card_->numCerts(); ++i) {
            const Ref<Certificate> onCard = card_->certAt(i, log);
            if (onCard && onCard->getSha1Thumbprint() == entry->thumbprint) return ClsCert::createFromCert(onCard, log);
        }
    }
    const Ref<Certificate> certificate = createFromStoreEntry(entry, log);
    if (certificate && certificate->hasPrivateKey() && !AvoidWindowsPkAccess) exportStoredKey(*certificate, log);
    return ClsCert::createFromCert(certificate, log);
}

Ref<ClsCert> ClsCertStore::findBySubjectPart(Text part, Text value, LogBase& log) const {
    LogContextExitor context(log, "findCertBySubjectPart");
    log.LogData("part", part);
    log.LogData("value", value);
    Ref<ClsCert> found = store_ ? wrap(store_->findBySubjectPartAnyValidity(part, value, log), log) : nullptr;
    if (!found) found = ClsCert::createFromCert(vault_.findBySubjectPart(part, value, log), log);
    return withOutcome(found, log);
}

Ref<ClsCert> ClsCertStore::findByRfc822Name(Text name, LogBase& log) const {
    LogContextExitor context(log, "findCertByRfc822Name");
    log.LogData("rfc822Name", name);
    Ref<ClsCert> found;
    for (const bool expired : {false, true}) {
        if (store_ && !found) found = wrap(store_->findCertByRfc822Name(name, {.expired = expired}, log), log);
    }
    if (!found) found = ClsCert::createFromCert(vault_.findCertByEmailAddress(name, log), log);
    return withOutcome(found, log);
}

Ref<ClsCert> ClsCertStore::findInVaultBySubject(Text value) const {
    LogNull quiet;
    for (const Text part : {"CN", "E"}) {
        if (auto found = findBySubjectPart(part, value, quiet)) return found;
    }
    if (auto found = findByRfc822Name(value, quiet)) return found;
    for (const Text part : {"O", "OU", "L", "ST", "C"}) {
        if (auto found = findBySubjectPart(part, value, quiet)) return found;
    }
    return nullptr;
}

Ref<ClsCert> ClsCertStore::GetCertificate(int index) {
    MethodFrame call(*this, "GetCertificate");
    log().LogDataLong("index", index);
    if (!store_) return call.finish(ClsCert::createFromCert(vault_.getCert(static_cast<size_t>(index), log()), log()));
    log().LogDataLong("source", 1);
    return call.finish(wrap(entryAt(store_->entries(), index), log()));
}

Ref<ClsCert> ClsCertStore::GetEmailCert(int index) {
    MethodFrame call(*this, "GetEmailCert");
    if (!checkStoreIsOpen()) return nullptr;
    return call.finish(wrap(entryAt(store_->emailEntries(), index), log()));
}

Ref<ClsCert> ClsCertStore::FindCertBySerial(Text serialNumber) {
    MethodFrame call(*this, "FindCertBySerial");
    serialNumber = argument("serialNumber", serialNumber, log());
    const Ref<ClsCert> found = store_ ? wrap(store_->findCertBySerial(serialNumber), log()) : nullptr;
    return call.finish(found ? found : ClsCert::createFromCert(vault_.findBySerial(serialNumber, log()), log()));
}

Ref<ClsCert> ClsCertStore::FindCertBySha1Thumbprint(Text thumbprint) {
    MethodFrame call(*this, "FindCertBySha1Thumbprint");
    thumbprint = argument("thumbprint", thumbprint, log());
    const Ref<ClsCert> found = store_ ? wrap(store_->findCertBySha1Thumbprint(thumbprint), log()) : nullptr;
    return call.finish(found ? found : ClsCert::createFromCert(vault_.findByThumbprint(thumbprint, log()), log()));
}

Ref<ClsCert> ClsCertStore::FindCertByKeyContainer(Text name) {
    MethodFrame call(*this, "FindCertByKeyContainer");
    name = argument("keyContainerName", name, log());
    return call.finish(store_ ? wrap(store_->findCertByKeyContainer(name), log()) : nullptr);
}

Ref<ClsCert> ClsCertStore::FindCertByRfc822Name(Text name) {
    MethodFrame call(*this, "FindCertByRfc822Name");
    return call.finish(findByRfc822Name(trimmed(name), log()));
}

Ref<ClsCert> ClsCertStore::FindCertBySubjectCN(Text commonName) {
    MethodFrame call(*this, "FindCertBySubjectCN");
    return call.finish(findBySubjectPart("CN", argument("subjectCN", commonName, log()), log()));
}

Ref<ClsCert> ClsCertStore::FindCertBySubjectO(Text organization) {
    MethodFrame call(*this, "FindCertBySubjectO");
    return call.finish(findBySubjectPart("O", argument("subjectO", organization, log()), log()));
}

Ref<ClsCert> ClsCertStore::FindCertBySubjectE(Text address) {
    MethodFrame call(*this, "FindCertBySubjectE");
    address = argument("subjectE", address, log());
    if (auto found = findBySubjectPart("E", address, log())) return call.finish(found);
    log().LogInfo("Searching by RFC822 name...");
    return call.finish(findByRfc822Name(address, log()));
}

Ref<ClsCert> ClsCertStore::FindCertBySubject(Text subject) {
    MethodFrame call(*this, "FindCertBySubject");
    subject = argument("subject", subject, log());
    return call.finish(store_ ? wrap(store_->findCertBySubject(subject, log()), log()) : findInVaultBySubject(subject));
}

Ref<ClsCert> ClsCertStore::FindCertForEmail(Text address) {
    MethodFrame call(*this, "FindCertForEmail");
    const std::string lowered = lowerUtf8(argument("emailAddr", address, log()));
    Ref<ClsCert> found = store_ ? wrap(store_->findCertForSecureEmail(lowered, log()), log()) : nullptr;
    if (!found) found = findBySubjectPart("E", lowered, log());
    return call.finish(found ? found : findByRfc822Name(lowered, log()));
}

}  // namespace vantrel
