#include "pki/store/key_provider.h"

namespace vantrel {

std::span<const KeyProvider* const> installedKeyProviders() {
    static const KeyProvider* const providers[] = {&keyFileProvider()};
    return providers;
}

const KeyProvider* openKeyProvider(std::string_view name, LogBase& log) {
    for (const KeyProvider* provider : installedKeyProviders()) {
        if (provider->name() == name) return provider;
    }
    log.LogData("storageProvider", name);
    return log.fail("There is no key storage provider of this name.");
}

void logKeyContainer(const KeyContainerInfo& container, LogBase& log) {
    log.LogData("keyName", container.keyName);
    log.LogData("storageProvider", container.storageProvider);
    log.LogDataLong("machineKeyset", int{container.machineKeyset});
    log.LogDataLong("silent", int{container.silent});
}

}  // namespace vantrel
