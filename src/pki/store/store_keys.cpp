#include "pki/store/store_keys.h"

#include "pki/store/key_provider.h"
#include "pki/store/system_stores.h"

namespace vantrel {
namespace {

constexpr std::string_view kBit4idProvider = "Bit4id Key Storage Provider";

void applyForcedProvider(KeyContainerInfo& container, LogBase& log) {
    if (container.storageProvider == kBit4idProvider || !log.hasUncommonOption("ForceBit4id")) return;
    log.LogInfo("Forcing the use of the Bit4id Key Storage Provider...");
    log.LogData("notUsing", container.storageProvider);
    container.storageProvider = kBit4idProvider;
}

}  // namespace

Ref<Certificate> createFromStoreEntry(const StoreEntryPtr& entry, LogBase& log) {
    if (!entry) return nullptr;
    Ref<Certificate> certificate = Certificate::createFromX509(entry->fields());
    if (entry->key) {
        certificate->setKeyContainer(*entry->key);
        reachPrivateKey(*certificate, log);
    }
    return certificate;
}

std::optional<KeyContainerInfo> getKeyProviderInfo(Certificate& certificate, LogBase& log) {
    std::optional<KeyContainerInfo> container = certificate.keyContainer();
    if (!container) {
        const StoreEntryPtr entry = SystemStores::findWithKey(certificate, log);
        if (!entry) {
            if (log.verbose()) log.LogError("No key provider info is available.");
            return std::nullopt;
        }
        container = entry->key;
        certificate.setKeyContainer(*container);
    }
    applyForcedProvider(*container, log);
    return container;
}

std::shared_ptr<const _vnPublicKey> reachPrivateKey(Certificate& certificate, LogBase& log) {
    if (auto key = certificate.privateKey()) return key;
    const std::optional<KeyContainerInfo> container = getKeyProviderInfo(certificate, log);
    if (!container) return nullptr;
    LogContextExitor context(log, "acquirePrivateKey");
    const KeyProvider* provider = openKeyProvider(container->storageProvider, log);
    std::shared_ptr<ExternalKey> key = provider ? provider->openKey(*container, certificate, log) : nullptr;
    return key && certificate.setExternalKey(std::move(key), log) ? certificate.privateKey() : nullptr;
}

std::shared_ptr<const _vnPublicKey> exportStoredKey(Certificate& certificate, LogBase& log) {
    auto key = reachPrivateKey(certificate, log);
    const std::optional<KeyContainerInfo> container = certificate.keyContainer();
    if (!key || key->isPrivateKey() || !container) return key;

    const KeyProvider* provider = openKeyProvider(container->storageProvider, log);
    std::optional<_vnPublicKey> exported = provider ? provider->exportKey(*container, log) : std::nullopt;
    // The container may have been given another key in the meantime.
    if (!exported || !certificate.isForKey(*exported)) return key;
    exported->bagAttributes.friendlyName = container->keyName;
    exported->bagAttributes.cspName = container->storageProvider;
    certificate.setPrivateKey(std::move(*exported));
    return certificate.privateKey();
}

}  // namespace vantrel
