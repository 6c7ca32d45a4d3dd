// One certificate as a store lists it.
#pragma once

#include "pki/x509/certificate.h"

namespace vantrel {

/// Never changes, so stores and threads share it. To hand the certificate out, see createFromStoreEntry.
class StoreEntry {
public:
    /// Takes a certificate that nobody else holds.
    StoreEntry(Ref<Certificate> certificate, std::optional<KeyContainerInfo> key)
        : key(std::move(key)), thumbprint(certificate->getSha1Thumbprint()), certificate_(std::move(certificate)) {}

    const VantrelX509& fields() const { return *certificate_; }
    void appendPem(std::string& out) const;

    const std::optional<KeyContainerInfo> key;
    const std::string thumbprint;  ///< SHA-1, in upper-case hex

private:
    Ref<Certificate> certificate_;
};

/// Null stands for "not found".
using StoreEntryPtr = std::shared_ptr<const StoreEntry>;
using StoreEntries = std::vector<StoreEntryPtr>;

/// Appends what a file of PEM blocks, one DER certificate or a PKCS#7 holds. False when some or all of it is anything
/// else; the certificates that could be read are appended all the same.
[[nodiscard]] bool readStoreEntries(ByteView content, StoreEntries& entries, LogBase& log);

/// The form in which thumbprints are compared: no spaces, whole bytes, upper case.
std::string normalizedThumbprint(std::string_view hex);

}  // namespace vantrel
