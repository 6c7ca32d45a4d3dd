// Where the private keys of stored certificates live.
#pragma once

#include <span>

#include "pki/x509/certificate.h"

namespace vantrel {

class CertificateStore;

/// Callers choose providers by name, so the key files answer to the one that they know.
inline constexpr std::string_view kSoftwareKeyProvider = "Microsoft Software Key Storage Provider";

struct KeyImportOptions {
    bool overwrite = false;
    bool exportable = false;
};

/// Keeps named keys. All of it may be used from any thread.
class KeyProvider {
public:
    virtual ~KeyProvider() = default;

    virtual std::string_view name() const = 0;
    /// The key for use in place. Null when it is missing, or is not the one that the certificate is for.
    virtual std::shared_ptr<ExternalKey> openKey(const KeyContainerInfo& container, const VantrelX509& certificate,
                                                 LogBase& log) const = 0;
    /// Nothing for a key that may not leave the provider.
    virtual std::optional<_vnPublicKey> exportKey(const KeyContainerInfo& container, LogBase& log) const = 0;
    [[nodiscard]] virtual bool importKey(const KeyContainerInfo& container, const _vnPublicKey& key,
                                         KeyImportOptions options, LogBase& log) const = 0;
    /// The certificates on the provider's smart card. The PIN may be empty.
    virtual std::unique_ptr<CertificateStore> openCardStore(std::string_view pin, LogBase& log) const = 0;
};

/// One unencrypted PKCS#8 file for each key, in the per-user folder. File modes are their only protection.
const KeyProvider& keyFileProvider();

std::span<const KeyProvider* const> installedKeyProviders();
/// Null, with an error line, when there is none of that name.
const KeyProvider* openKeyProvider(std::string_view name, LogBase& log);

void logKeyContainer(const KeyContainerInfo& container, LogBase& log);

}  // namespace vantrel
