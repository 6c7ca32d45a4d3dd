/*
 * Keeps the certificates and keys of one container and ties keys to the certificates they belong
 * to. After a load, populateWithKeys goes through the keys and assigns them by public key and by
 * local key ID. A key added later comes with its chain, and addUnshroudedKey gives key and leaf
 * the same local key ID so that they can be paired again. numLoadedCerts_ marks how much of the
 * front of certificates_ came from the last load. The attribute methods work on a copy and write
 * it back.
 */
#include "pki/pkcs/pkcs12.h"

#include <algorithm>

#include "core/item_at.h"
#include "core/log_base.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

void logCertLocalKeyIds(const CertList& certificates, LogBase& log) {
    for (const Ref<Certificate>& certificate : certificates) {
        LogContextExitor context(log, "cert");
        log.LogData("CN", certificate->subjectCN());
        log.LogDataHex("localKeyId", certificate->bagAttributes().localKeyId);
    }
}

// A certificate can carry a key that was assigned by local key ID alone and does not match its
// public key. Such a key does not count here, so populateWithKeys may replace it.
bool holdsItsOwnKey(const Certificate& certificate) {
    const auto key = certificate.privateKey();
    return key && certificate.isForKey(*key);
}

// The ID is the 16-byte MD5 of the public key's DER, so the same key gets the same ID. If the DER
// cannot be made, the ID stays as it was.
void generateLocalKeyId(_vnPublicKey& key, LogBase& log) {
    if (const auto der = key.toPubKeyDer(KeyForm::Traditional, log)) {
        _vnHash::doHash(*der, HashId::Md5, key.bagAttributes.localKeyId);
    }
}

}  // namespace

void Pkcs12::clearAll() {
    certificates_.clear();
    privateKeys_.clear();
    // Must go back to zero with the list: certAlreadyPresent takes that many items from the front
    // and would otherwise reach past the end.
    numLoadedCerts_ = 0;
}

Ref<Certificate> Pkcs12::findCertByLocalKeyId(ByteView localKeyId) const {
    // Without this, a key that has no ID would equal the first certificate that has none either,
    // and be assigned to it.
    if (localKeyId.empty()) return nullptr;
    const auto found = std::ranges::find_if(
        certificates_, [&](const auto& one) { return equalBytes(one->bagAttributes().localKeyId, localKeyId); });
    return found == certificates_.end() ? nullptr : *found;
}

void Pkcs12::populateWithKeys(LogBase& log) {
    LogContextExitor context(log, "populateWithKeys");
    log.LogDataLong("numPrivateKeys", privateKeys_.size());
    if (log.verbose() && !privateKeys_.empty()) logCertLocalKeyIds(certificates_, log);
    for (const _vnPublicKey& key : privateKeys_) {
        LogContextExitor keyContext(log, "privateKey");
        key.logKeyType(log);
        if (log.verbose()) log.LogDataHex("privateKeyLocalKeyId", key.bagAttributes.localKeyId);
        // Looked up by public key first, which is proof of ownership; the ID below is just a
        // label. A key may pass both tests and is then set twice on the same certificate.
        const auto owner = std::ranges::find_if(certificates_, [&](const auto& one) { return one->isForKey(key); });
        if (owner != certificates_.end()) {
            (*owner)->setPrivateKey(key);
            log.LogInfo("Assigned private key to certificate based on public key bytes.");
        }
        // Keys that came from different files can share an ID, which must not cost a certificate its own key.
        const Ref<Certificate> named = findCertByLocalKeyId(key.bagAttributes.localKeyId);
        // Example: K1 and K2 both have ID 01, as does certificate C, which is for K1. With K1
        // first, C holds its own key and K2 is turned away. With K2 first, C takes K2 by ID, and
        // K1 then replaces it by public key. The result is the same in either order.
        if (named && (named->isForKey(key) || !holdsItsOwnKey(*named))) {
            named->setPrivateKey(key);
            log.LogInfo("Assigned private key to certificate based on matching local key ID.");
        }
    }
}

Ref<Certificate> Pkcs12::getPrimaryCert() const {
    for (const Ref<Certificate>& certificate : certificates_) {
        if (certificate->hasPrivateKey()) return certificate;
    }
    return certificates_.empty() ? nullptr : certificates_.front();
}

bool Pkcs12::addUnshroudedKey(_vnPublicKey key, const CertList& chain, LogBase& log) {
    LogContextExitor context(log, "addUnshroudedKey");
    if (chain.empty()) return log.fail("Certificate chain is empty.");
    // Has to come before the merge, which copies this ID to the leaf certificate.
    if (key.bagAttributes.localKeyId.empty()) generateLocalKeyId(key, log);
    // Reads the key, so it has to come before the key is moved into the list below.
    mergeAdditionalCerts(key, chain, log);
    if (std::ranges::count(privateKeys_, key.getKeyMatchString(), &_vnPublicKey::getKeyMatchString) == 0) {
        privateKeys_.push_back(std::move(key));
    }
    return true;
}

// The chain must not be empty, which addUnshroudedKey checks: front() and subspan(1) both need a
// first element.
void Pkcs12::mergeAdditionalCerts(const _vnPublicKey& key, const CertList& chain, LogBase& log) {
    // A copy, since whoever else holds the certificate is not to get the key through it.
    const Ref<Certificate> leaf = Certificate::createFromX509(*chain.front());
    SafeBagAttributes attributes = chain.front()->bagAttributes();
    // The other attributes of the original certificate are kept, but its ID gives way to the
    // key's, since the shared ID is what links the two in a file.
    attributes.localKeyId = key.bagAttributes.localKeyId;
    leaf->setBagAttributes(std::move(attributes));
    if (leaf->isForKey(key)) leaf->setPrivateKey(key);
    certificates_.push_back(leaf);

    for (const Ref<Certificate>& issuer : std::span(chain).subspan(1)) {
        if (!certAlreadyPresent(*issuer, log)) certificates_.push_back(issuer);
    }
}

// Compares subject names and not bytes, so another certificate with the same subject counts as
// present.
bool Pkcs12::certAlreadyPresent(const Certificate& certificate, LogBase& log) const {
    const std::string subject = certificate.getSubjectDN(log);
    // first() needs a count within the list. That holds because the count is taken from the list's
    // size after a load and goes to zero when the list is cleared.
    return std::ranges::any_of(std::span(certificates_).first(numLoadedCerts_),
                               [&](const auto& loaded) { return loaded->getSubjectDN(log) == subject; });
}

void Pkcs12::addCertificate(const Ref<Certificate>& certificate) {
    const auto isSame = [&](const auto& one) { return equalBytes(one->der(), certificate->der()); };
    // Equality is by DER, so when the certificate is here already, the attributes of the stored
    // one stay as they are.
    if (std::ranges::none_of(certificates_, isSame)) certificates_.push_back(certificate);
}

// Returns a copy, so a caller that changes it has to store it back. A bad index is logged and
// gives nullopt.
std::optional<SafeBagAttributes> Pkcs12::attributesAt(bool forPrivateKey, int index, LogBase& log) const {
    if (forPrivateKey) {
        if (const auto* key = itemAt(privateKeys_, index)) return key->bagAttributes;
    } else if (const auto* certificate = itemAt(certificates_, index)) {
        return (*certificate)->bagAttributes();
    }
    log.LogError(forPrivateKey ? "No private key at the given index." : "No certificate at the given index.");
    log.LogDataLong("index", index);
    return std::nullopt;
}

std::optional<std::string> Pkcs12::getSafeBagAttribute(bool forPrivateKey, int index, std::string_view name,
                                                       LogBase& log) const {
    const auto attributes = attributesAt(forPrivateKey, index, log);
    return attributes ? attributes->getAttr(name) : std::nullopt;
}

bool Pkcs12::setSafeBagAttribute(bool forPrivateKey, int index, std::string_view name, std::string_view value,
                                 std::string_view encoding, LogBase& log) {
    auto attributes = attributesAt(forPrivateKey, index, log);
    // A failed setAttr ends here with just the copy touched, so the stored attributes are
    // unchanged.
    if (!attributes || !attributes->setAttr(name, value, encoding, log)) return false;
    // attributesAt has found an item at this index in the same list, so the index can be used
    // directly.
    const auto position = static_cast<size_t>(index);
    if (forPrivateKey) {
        privateKeys_[position].bagAttributes = std::move(*attributes);
    } else {
        certificates_[position]->setBagAttributes(std::move(*attributes));
    }
    return true;
}

}  // namespace vantrel
