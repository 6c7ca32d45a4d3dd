#include "pki/x509/certificate.h"

namespace vantrel {

std::shared_ptr<const _vnPublicKey> Certificate::privateKey() const {
    const std::lock_guard lock(lock_);
    return privateKey_;
}

void Certificate::setPrivateKey(_vnPublicKey key) {
    const std::lock_guard lock(lock_);
    privateKey_ = key.canSign() ? std::make_shared<const _vnPublicKey>(std::move(key)) : nullptr;
}

bool Certificate::setPrivateKeyFromDer(ByteView der, LogBase& log) {
    _vnPublicKey key;
    const bool loaded = key.loadAnyDer(der, log) && key.isPrivateKey();
    setPrivateKey(std::move(key));
    return loaded;
}

bool Certificate::setPrivateKeyPem(std::string_view pem, LogBase& log) {
    _vnPublicKey key;
    const bool loaded = !pem.empty() && key.loadPem(KeyWanted::Private, pem, log) && key.isPrivateKey();
    setPrivateKey(std::move(key));
    return loaded;
}

bool Certificate::setExternalKey(std::shared_ptr<ExternalKey> key, LogBase& log) {
    const _vnPublicKey* publicKey = getCertPublicKey(log);
    if (!publicKey) return false;
    _vnPublicKey pair = *publicKey;
    if (key) key->useCardPin(cardSettings().pin.getUtf8());
    pair.attachExternalKey(std::move(key));
    setPrivateKey(std::move(pair));
    return true;
}

std::optional<DataBuffer> Certificate::getPrivateKeyDer(LogBase& log) const {
    const auto key = privateKey();
    if (!key || !key->isPrivateKey()) return std::nullopt;
    return key->toPrivKeyDer(KeyForm::Traditional, log);
}

SafeBagAttributes Certificate::bagAttributes() const {
    const std::lock_guard lock(lock_);
    return bagAttributes_;
}

void Certificate::setBagAttributes(SafeBagAttributes attributes) {
    const std::lock_guard lock(lock_);
    bagAttributes_ = std::move(attributes);
}

CardSettings Certificate::cardSettings() const {
    const std::lock_guard lock(lock_);
    return cardSettings_;
}

void Certificate::setCardSettings(const CardSettings& settings) {
    const std::lock_guard lock(lock_);
    cardSettings_ = settings;
    // A card key logs in with the PIN of its certificate, as it is when the key signs.
    if (privateKey_ && privateKey_->externalKey()) privateKey_->externalKey()->useCardPin(settings.pin.getUtf8());
}

std::optional<KeyContainerInfo> Certificate::keyContainer() const {
    const std::lock_guard lock(lock_);
    return keyContainer_;
}

void Certificate::setKeyContainer(KeyContainerInfo container) {
    const std::lock_guard lock(lock_);
    keyContainer_ = std::move(container);
}

}  // namespace vantrel
