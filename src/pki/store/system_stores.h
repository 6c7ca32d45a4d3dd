// Searches across the system stores of the user and of the machine: the last source of every certificate finder.
#pragma once

#include "pki/store/store_entry.h"
#include "pki/x509/system_store_searches.h"

/// Each search visits the stores that suit it, the user's before the machine's, and gives the first match or null.
/// A store that cannot be opened is passed over.
namespace vantrel::SystemStores {

/// An entry of this very certificate that names a key.
StoreEntryPtr findWithKey(const VantrelX509& certificate, LogBase& log);

/// Whether a "ROOT" store has a certificate with this one's public key.
bool isFoundInAnyTrustedCaRootsStore(const VantrelX509& certificate, LogBase& log);
/// The same, for the trust decision of certificate verification.
const SystemRootStores& rootStores();

/// The searches of the certificate finders. Each found entry becomes a certificate with createFromStoreEntry.
const SystemStoreSearches& searches();

}  // namespace vantrel::SystemStores
