// Installing the content of a PFX: its keys in the key files, its certificates in the system stores.
#pragma once

#include <span>

#include "pki/x509/certificate.h"

namespace vantrel {

struct StoreImportOptions {
    /// Either of these two lets the keys be read out again.
    bool exportable = false;
    bool allowExport = false;
    /// Asks for a dialog at each use of a key. There is none, so the import fails.
    bool userProtected = false;
    /// The keys and stores are those of the machine.
    bool machineKeyset = false;
    bool allowOverwriteKey = false;
    /// Certificates for a store that is named "", "NONE" or "NOTHING" are left out.
    std::string_view leafStore;
    std::string_view intermediateStore;
    std::string_view rootStore;
};

/// Each key is stored under its friendly name, and is given one if need be. What went where is recorded in the log's
/// JSON report. After a failure, what was installed before it stays.
[[nodiscard]] bool importToSystemStores(const CertList& certificates, std::span<_vnPublicKey> keys,
                                        const StoreImportOptions& options, LogBase& log);

}  // namespace vantrel
